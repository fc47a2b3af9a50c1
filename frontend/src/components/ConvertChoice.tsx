import type { StackInfo } from '../contract';

interface Props {
  stacks: readonly StackInfo[];
  /** The stack the code on screen is written in: not offered. */
  current: string;
  disabled: boolean;
  onConvert: (id: string) => void;
}

/** "Convert to...": asks for the code on screen in another stack. */
export function ConvertChoice({ stacks, current, disabled, onConvert }: Props) {
  return (
    <select
      className="stack-select convert-choice"
      aria-label="Convert to another stack"
      value=""
      disabled={disabled}
      onChange={(event) => {
        if (event.target.value !== '') onConvert(event.target.value);
      }}
    >
      <option value="">Convert to...</option>
      {stacks
        .filter((stack) => stack.id !== current)
        .map((stack) => (
          <option key={stack.id} value={stack.id}>
            {stack.label}
          </option>
        ))}
    </select>
  );
}
