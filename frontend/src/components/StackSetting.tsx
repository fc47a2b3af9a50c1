import type { StackInfo } from '../contract';
import { StackSelect } from './StackSelect';

/** The settings panel's row: the stack new code is asked in. */
export function StackSetting({ stacks, value, onChange }: { stacks: readonly StackInfo[]; value: string; onChange: (id: string) => void }) {
  return (
    <div className="form-row">
      <label htmlFor="output-stack">Output stack</label>
      <StackSelect id="output-stack" stacks={stacks} value={value} onChange={onChange} label="Output stack" className="input" />
    </div>
  );
}
