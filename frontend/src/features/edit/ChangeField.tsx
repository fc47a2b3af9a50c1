import { useState } from 'react';

interface Props {
  disabled: boolean;
  onSend: (instruction: string) => void;
}

/** Under the results: what to change in the code, in the user's words; Enter sends it. */
export function ChangeField({ disabled, onSend }: Props) {
  const [instruction, setInstruction] = useState('');
  return (
    <form
      className="change-field"
      onSubmit={(event) => {
        event.preventDefault();
        if (disabled || instruction.trim() === '') return;
        onSend(instruction);
        setInstruction('');
      }}
    >
      <input
        className="input change-input"
        type="text"
        placeholder="Change..."
        aria-label="Change..."
        value={instruction}
        disabled={disabled}
        onChange={(event) => setInstruction(event.target.value)}
      />
    </form>
  );
}
