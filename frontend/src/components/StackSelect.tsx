import type { StackInfo } from '../contract';

interface Props {
  stacks: readonly StackInfo[];
  value: string;
  onChange: (id: string) => void;
  label: string;
  className?: string;
  id?: string;
}

/** A choice of output stack, by label. */
export function StackSelect({ stacks, value, onChange, label, className, id }: Props) {
  return (
    <select id={id} className={className ?? 'stack-select'} aria-label={label} value={value} onChange={(event) => onChange(event.target.value)}>
      {stacks.map((stack) => (
        <option key={stack.id} value={stack.id}>
          {stack.label}
        </option>
      ))}
    </select>
  );
}
