import type { ScoreBox } from '../contract';

/** The outline stands this far outside its box: boxes read from letters hug them, and a line drawn on them hides their edges. */
export const OUTLINE_MARGIN_PX = 3;

/** A box drawn over a picture shown at its CSS size; `render` marks where the render has it. */
export function RegionOutline({ box, render = false }: { box: ScoreBox; render?: boolean }) {
  const m = OUTLINE_MARGIN_PX;
  return (
    <div
      className={render ? 'compare-outline compare-outline-render' : 'compare-outline'}
      data-testid={render ? 'render-outline' : 'screenshot-outline'}
      style={{ left: `${box.x - m}px`, top: `${box.y - m}px`, width: `${box.w + 2 * m}px`, height: `${box.h + 2 * m}px` }}
    />
  );
}
