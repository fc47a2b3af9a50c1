import type { ScoreBox } from '../contract';

/** A box drawn over a picture shown at its CSS size; `render` marks where the render has it. */
export function RegionOutline({ box, render = false }: { box: ScoreBox; render?: boolean }) {
  return (
    <div
      className={render ? 'compare-outline compare-outline-render' : 'compare-outline'}
      data-testid={render ? 'render-outline' : 'screenshot-outline'}
      style={{ left: `${box.x}px`, top: `${box.y}px`, width: `${box.w}px`, height: `${box.h}px` }}
    />
  );
}
