import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { App } from '../../src/App';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

beforeEach(() => bridge.reset());

describe('window routing', () => {
  it.each([
    ['overlay', 'overlay'],
    [null, 'main'],
    ['', 'main'],
    ['main', 'main'],
    ['Overlay', 'main'],
    ['overlay ', 'main'],
  ])('window_id %j shows the %s view', (windowId, expected) => {
    render(<App windowId={windowId} />);
    const shown = document.getElementById('container') ? 'overlay' : document.querySelector('.main-view') ? 'main' : 'none';
    expect(shown).toBe(expected);
  });
});
