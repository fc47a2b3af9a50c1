import { act, renderHook } from '@testing-library/react';
import { render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Notice } from '../../src/components/Notice';
import { DEFAULT_PROMPT, isPastDefaultPrompt } from '../../src/defaultPrompt';
import { localTime } from '../../src/features/screenshot/components/VersionList';
import { FLASH_MS, useNotice } from '../../src/hooks/useNotice';

afterEach(() => vi.useRealTimers());

describe('notices', () => {
  it.each([
    ['error', 'alert'],
    ['success', 'status'],
    ['info', 'status'],
  ] as const)('a %s notice looks its own and is announced as %s', (tone, role) => {
    render(<Notice notice={{ text: 'x', tone, advice: null }} onDismiss={() => undefined} />);
    const shown = screen.getByRole(role);
    expect(shown.className).toContain(`notice-${tone}`);
  });

  it('a flash goes by itself; a failure shown meanwhile stays', () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useNotice(() => undefined));
    act(() => result.current.flash('Copied'));
    expect(result.current.notice?.tone).toBe('success');
    act(() => vi.advanceTimersByTime(FLASH_MS));
    expect(result.current.notice).toBeNull();

    act(() => result.current.flash('Copied'));
    act(() => result.current.showFailure('The code could not be copied: ', new Error('no clipboard'), ''));
    act(() => vi.advanceTimersByTime(FLASH_MS * 2));
    expect(result.current.notice?.tone).toBe('error');
  });

  it('a success of the same action clears a failure but not another notice', () => {
    const { result } = renderHook(() => useNotice(() => undefined));
    act(() => result.current.showFailure('The settings could not be saved: ', new Error('disk full'), ''));
    act(() => result.current.clearFailure());
    expect(result.current.notice).toBeNull();
    act(() => result.current.show('Stopped'));
    act(() => result.current.clearFailure());
    expect(result.current.notice?.text).toBe('Stopped');
  });
});

describe('times and the prompt', () => {
  it('a kept time shows in local time; one that does not read stays as it is', () => {
    const when = '2026-12-31T23:30:00Z';
    expect(localTime(when)).toBe(new Date(when).toLocaleString());
    expect(localTime(when)).not.toContain('T23:30');
    expect(localTime('yesterday')).toBe('yesterday');
  });

  it.each([
    [DEFAULT_PROMPT, true],
    [DEFAULT_PROMPT + ' ', false],
    ['Mine', false],
  ])('a stored %j reads as the shipped default: %s', (stored, expected) => {
    expect(isPastDefaultPrompt(stored)).toBe(expected);
  });
});
