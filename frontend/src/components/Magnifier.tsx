import { useEffect, useRef, useState } from 'react';
import { Command, invoke } from '../contract';
import type { PixelSample, Point, Rect } from '../selection';

/** CSS pixels per sampled pixel. */
export const MAGNIFIER_ZOOM = 8;
const GAP = 20;
const OFF_SCREEN = '#202028';

/**
 * The pixels the back end samples around `at` (`overlay_pixels`): one request at a time, the
 * latest point asked for next, so a fast drag never queues requests behind the pointer.
 */
function usePixelSample(at: Point): PixelSample | null {
  const [sample, setSample] = useState<PixelSample | null>(null);
  const wanted = useRef(at);
  const asking = useRef(false);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  useEffect(() => {
    wanted.current = at;
    if (asking.current) return;
    const ask = (point: Point) => {
      asking.current = true;
      invoke(Command.overlay_pixels, { x: point[0], y: point[1] })
        .then((answer) => {
          if (alive.current) setSample(answer);
        })
        .catch(() => undefined)
        .finally(() => {
          asking.current = false;
          if (alive.current && wanted.current !== point) ask(wanted.current);
        });
    };
    ask(at);
  }, [at]);
  return sample;
}

/** Beside the pointer, below and right of it unless that leaves the monitor. */
function placeBeside(at: Point, monitor: Rect, size: { width: number; height: number }) {
  let left = at[0] + GAP;
  let top = at[1] + GAP;
  if (left + size.width > monitor.x + monitor.width) left = at[0] - GAP - size.width;
  if (top + size.height > monitor.y + monitor.height) top = at[1] - GAP - size.height;
  return { left: Math.max(monitor.x, left), top: Math.max(monitor.y, top) };
}

/** A magnified square of the screen around `at`, with the position of the pixel under it in device pixels. */
export function Magnifier({ at, monitor }: { at: Point; monitor: Rect }) {
  const sample = usePixelSample(at);
  const canvas = useRef<HTMLCanvasElement>(null);
  const side = (sample?.size ?? 15) * MAGNIFIER_ZOOM;

  useEffect(() => {
    const context = canvas.current?.getContext('2d');
    if (!context || !sample) return;
    sample.pixels.forEach((pixel, index) => {
      context.fillStyle = pixel < 0 ? OFF_SCREEN : `#${pixel.toString(16).padStart(6, '0')}`;
      context.fillRect((index % sample.size) * MAGNIFIER_ZOOM, Math.floor(index / sample.size) * MAGNIFIER_ZOOM, MAGNIFIER_ZOOM, MAGNIFIER_ZOOM);
    });
  }, [sample]);

  return (
    <div className="magnifier" data-testid="magnifier" style={placeBeside(at, monitor, { width: side + 2, height: side + 24 })}>
      <canvas ref={canvas} width={side} height={side} data-testid="magnifier-pixels" />
      <div className="magnifier-centre" style={{ left: (side - MAGNIFIER_ZOOM) / 2, top: (side - MAGNIFIER_ZOOM) / 2 }} />
      <div className="magnifier-position" data-testid="magnifier-position">
        {sample ? `${sample.x}, ${sample.y}` : ' '}
      </div>
    </div>
  );
}
