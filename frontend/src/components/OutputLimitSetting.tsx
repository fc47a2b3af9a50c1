/** The bounds the back end accepts for the output limit (settings/service_settings.h). */
export const OUTPUT_LIMIT_MIN = 16;
export const OUTPUT_LIMIT_MAX = 32768;

/** A typed limit brought inside the bounds the back end accepts, so that Save never fails on it. */
export function clampedOutputLimit(value: number): number {
  if (!Number.isFinite(value)) return 16384;
  return Math.min(OUTPUT_LIMIT_MAX, Math.max(OUTPUT_LIMIT_MIN, Math.round(value)));
}

/** The settings panel's row: the most tokens one answer (and each continuation of it) may write. */
export function OutputLimitSetting({ value, onChange }: { value: number; onChange: (value: number) => void }) {
  return (
    <div className="form-row">
      <label htmlFor="output-limit">Output limit</label>
      <input
        id="output-limit"
        className="input"
        type="number"
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <span className="form-hint">tokens per answer; an answer cut there is continued up to 3 times</span>
    </div>
  );
}
