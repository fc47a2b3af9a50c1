import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DesktopSettings } from '../../src/components/DesktopSettings';
import * as bridge from './fakeBridge';

vi.mock('../../src/bridge', () => import('./fakeBridge'));

beforeEach(() => bridge.reset());

const box = (name: string) => screen.getByRole('checkbox', { name }) as HTMLInputElement;

describe('desktop settings', () => {
  it('shows the stored values, then sends each change as it is made', async () => {
    bridge.handle('get_desktop_settings', () => ({ keepRunningInBackground: false, startAtLogin: true }));
    render(<DesktopSettings />);
    expect(box('Keep running in the background').disabled).toBe(true); // until the values arrive
    await waitFor(() => expect(box('Start at login').checked).toBe(true));
    expect(box('Keep running in the background').checked).toBe(false);

    fireEvent.click(box('Keep running in the background'));
    fireEvent.click(box('Start at login'));
    expect(bridge.callsOf('set_keep_running_in_background')).toEqual([{ enabled: true }]);
    expect(bridge.callsOf('set_start_at_login')).toEqual([{ enabled: false }]);
    expect(box('Keep running in the background').checked).toBe(true);
    expect(box('Start at login').checked).toBe(false);
  });

  it('a refused change goes back and is written to the console', async () => {
    bridge.handle('get_desktop_settings', () => ({ keepRunningInBackground: false, startAtLogin: false }));
    bridge.handle('set_start_at_login', () => {
      throw 'cannot write /home/u/.config/autostart/io.notewick.Notewick.desktop: Permission denied';
    });
    const console_error = vi.spyOn(console, 'error').mockImplementation(() => {});
    render(<DesktopSettings />);
    await waitFor(() => expect(box('Start at login').disabled).toBe(false));
    fireEvent.click(box('Start at login'));
    await waitFor(() => expect(box('Start at login').checked).toBe(false));
    expect(console_error).toHaveBeenCalledWith(expect.stringContaining('Permission denied'));
    console_error.mockRestore();
  });
});
