import { useState } from 'react';

/** Under the list while two screenshots or more are chosen: what they are, and "Generate one page". */
export function OnePageBar({ count, onGenerate, onClear }: { count: number; onGenerate: (parts: boolean) => void; onClear: () => void }) {
  const [parts, setParts] = useState(false);
  return (
    <div className="one-page-bar" role="group" aria-label="Screenshots chosen together">
      <span>{count} chosen</span>
      <select aria-label="What the screenshots are" value={parts ? 'parts' : 'widths'} onChange={(event) => setParts(event.target.value === 'parts')}>
        <option value="widths">Same page, {count} widths</option>
        <option value="parts">Parts, top to bottom</option>
      </select>
      <button type="button" className="btn btn-blue btn-small" onClick={() => onGenerate(parts)}>
        Generate one page
      </button>
      <button type="button" className="btn btn-small" onClick={onClear}>
        Clear
      </button>
    </div>
  );
}
