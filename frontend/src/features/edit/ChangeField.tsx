import { useState } from 'react';

interface Props {
  disabled: boolean;
  /** Resolves to whether the change was made. */
  onSend: (instruction: string) => Promise<boolean>;
}

/**
 * Under the results: what to change in the code, in the user's words; Enter sends it. The words
 * stay in the field while the change runs, and after it unless it was made, so that a stopped or
 * failed change can be sent again or reworded.
 */
export function ChangeField({ disabled, onSend }: Props) {
  const [instruction, setInstruction] = useState('');
  return (
    <form
      className="change-field"
      onSubmit={(event) => {
        event.preventDefault();
        if (disabled || instruction.trim() === '') return;
        const sent = instruction;
        void onSend(sent).then((made) => {
          // Words typed since (the field is free again) are the user's next ones: they stay.
          if (made) setInstruction((now) => (now === sent ? '' : now));
        });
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
