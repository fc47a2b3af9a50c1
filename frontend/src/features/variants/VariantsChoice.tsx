import { useState } from 'react';
import { loadVariantCount, storeVariantCount } from './variantsState';

/** How many variants a setting row or the preview panel asks for (1-4); `persist`: it is the "Variants" setting. */
export function VariantsChoice({ id, value, onChange }: { id: string; value: number; onChange: (value: number) => void }) {
  return (
    <select id={id} className="input" aria-label="Variants" value={value} onChange={(event) => onChange(Number(event.target.value))}>
      {[1, 2, 3, 4].map((n) => (
        <option key={n} value={n}>
          {n === 1 ? '1 answer' : `${n} variants`}
        </option>
      ))}
    </select>
  );
}

/** The settings panel's row: the "Variants" setting. */
export function VariantsSetting() {
  const [value, setValue] = useState(loadVariantCount);
  return (
    <div className="form-row">
      <label htmlFor="variants-setting">Variants</label>
      <VariantsChoice
        id="variants-setting"
        value={value}
        onChange={(next) => {
          setValue(next);
          storeVariantCount(next);
        }}
      />
    </div>
  );
}
