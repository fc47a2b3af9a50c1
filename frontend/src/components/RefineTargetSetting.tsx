import { useState } from 'react';
import { loadRefineTarget, storeRefineTarget } from '../features/screenshot/refineLoop';

/** The settings panel's row: the score at which "Refine until best" stops; kept as it is typed. */
export function RefineTargetSetting() {
  const [value, setValue] = useState(() => String(loadRefineTarget()));
  return (
    <div className="form-row">
      <label htmlFor="refine-target">Refine target</label>
      <input
        id="refine-target"
        className="input"
        type="number"
        value={value}
        onChange={(event) => {
          setValue(event.target.value);
          const typed = Number(event.target.value);
          if (event.target.value !== '' && Number.isFinite(typed)) storeRefineTarget(typed);
        }}
      />
      <span className="form-hint">% match at which "Refine until best" stops (it also stops after 5 rounds or when a round gains less than a point twice)</span>
    </div>
  );
}
