import { useEffect } from 'react';

/** Animation frames the page is changed on once placed: about a second at 60 Hz. */
export const REPAINT_FRAMES = 60;

/**
 * Changes the page imperceptibly on each animation frame for a while once `placed` turns true.
 * WebKitGTK (2.50, GTK 3, Wayland) showed nothing new in the window made for a monitor at that
 * show: its page had its layout and drew its dimming within 0.2 s and ran animation frames, but
 * the window got no new frame until the pointer entered it (15 s in every run of the sway rig).
 * Changed on successive frames, one gets through (1.0-1.3 s there).
 */
export function useRepaintWhenPlaced(placed: boolean) {
  useEffect(() => {
    if (!placed) return undefined;
    const { style } = document.body;
    let frame = 0;
    let request = 0;
    const change = () => {
      frame += 1;
      if (frame >= REPAINT_FRAMES) {
        style.opacity = '';
        return;
      }
      style.opacity = frame % 2 ? '0.999' : '1';
      request = requestAnimationFrame(change);
    };
    request = requestAnimationFrame(change);
    return () => {
      cancelAnimationFrame(request);
      style.opacity = '';
    };
  }, [placed]);
}
