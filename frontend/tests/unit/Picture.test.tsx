import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { CompareView } from '../../src/components/CompareView';
import { ROW_HEIGHT, ScreenshotList } from '../../src/components/ScreenshotList';
import { ScreenshotImage } from '../../src/components/ScreenshotImage';
import type { Fidelity } from '../../src/hooks/useFidelity';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

// A picture that leaves the page must drop its source: the web view holds a removed element's
// decoded picture until the script engine collects the element, so over a long session every
// screenshot and thumbnail ever shown would stay in memory for a while.

const shots = Array.from({ length: 500 }, (_, i) => `/shots/2024-01-01_${String(500 - i).padStart(5, '0')}.png`);
const scored: Fidelity = {
  status: 'scored',
  reply: { score: 80, render: 'data:image/png;base64,cmVuZGVy', diff: 'data:image/png;base64,ZGlmZg==', width: 240, height: 160 },
};

interface Case {
  name: string;
  /** Renders the pictures that will leave; answers how to make them leave. */
  show: () => () => void;
}

const cases: Case[] = [
  {
    name: 'thumbnails of rows scrolled out of the list',
    show: () => {
      render(<ScreenshotList screenshots={shots} withResult={new Set()} onSelect={() => {}} />);
      return () => {
        const scroller = document.querySelector('.screenshot-list') as HTMLDivElement;
        scroller.scrollTop = ROW_HEIGHT * 400;
        fireEvent.scroll(scroller);
        act(() => vi.advanceTimersByTime(500)); // the list rests
      };
    },
  },
  {
    name: 'the screenshot of a panel that closes',
    show: () => {
      const view = render(<ScreenshotImage path="/shots/a.png" />);
      return () => view.unmount();
    },
  },
  {
    name: 'the render and difference map when the comparison goes back to the screenshot',
    show: () => {
      render(<CompareView screenshotPath="/shots/a.png" fidelity={scored} />);
      fireEvent.click(screen.getByRole('button', { name: 'Side by side' }));
      return () => fireEvent.click(screen.getByRole('button', { name: 'Screenshot' }));
    },
  },
];

describe('pictures leaving the page', () => {
  it.each(cases)('$name let go of their source', ({ show }) => {
    vi.useFakeTimers();
    try {
      const leave = show();
      const before = screen.getAllByRole('img');
      expect(before.every((img) => (img.getAttribute('src') ?? '') !== '')).toBe(true);
      act(leave);
      const gone = before.filter((img) => !img.isConnected);
      expect(gone.length).toBeGreaterThan(0);
      expect(gone.map((img) => img.getAttribute('src'))).toEqual(gone.map(() => null));
      // Pictures still on the page keep theirs.
      const staying = screen.queryAllByRole('img');
      expect(staying.every((img) => (img.getAttribute('src') ?? '') !== '')).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
