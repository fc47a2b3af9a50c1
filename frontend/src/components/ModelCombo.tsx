import { useState, type KeyboardEvent } from 'react';

interface Props {
  /** The field's id; its list's id follows from it. */
  id?: string;
  /** The id of the note under the field, if any. */
  noteId?: string;
  /** Names the field when no label points at it. */
  label?: string;
  value: string;
  models: string[];
  readOnly: boolean;
  onChange: (model: string) => void;
}

/** The model: typed freely, or picked from the service's list, which the typed text filters. */
export function ModelCombo({ id = 'service-model', noteId, label, value, models, readOnly, onChange }: Props) {
  const listId = `${id}s`;
  const [open, setOpen] = useState(false);
  const [filter, setFilter] = useState('');
  const [active, setActive] = useState(0);
  const shown = models.filter((id) => id.toLowerCase().includes(filter.toLowerCase()));
  const pick = (id: string) => {
    onChange(id);
    setOpen(false);
  };
  const keyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      if (!open) setFilter('');
      setOpen(true);
      setActive((index) => (open ? Math.min(index + 1, shown.length - 1) : 0));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setActive((index) => Math.max(index - 1, 0));
    } else if (event.key === 'Enter' && open && shown[active]) {
      event.preventDefault();
      pick(shown[active]);
    } else if (event.key === 'Escape' && open) {
      // Closes the list only; the settings stay.
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    }
  };
  return (
    <div className="model-combo">
      <input
        id={id}
        role="combobox"
        aria-label={label}
        aria-expanded={open}
        aria-controls={listId}
        aria-autocomplete="list"
        autoComplete="off"
        spellCheck={false}
        className="input"
        value={value}
        readOnly={readOnly}
        aria-describedby={noteId}
        onChange={(event) => {
          onChange(event.target.value);
          setFilter(event.target.value);
          setActive(0);
          setOpen(true);
        }}
        onKeyDown={keyDown}
        onBlur={() => setOpen(false)}
      />
      <button
        type="button"
        className="btn model-combo-toggle"
        aria-label="Show the service's models"
        disabled={readOnly || models.length === 0}
        // Keeps the focus in the field, so its blur does not close the list this opens.
        onMouseDown={(event) => event.preventDefault()}
        onClick={() => {
          setFilter('');
          setActive(0);
          setOpen(!open);
        }}
      >
        ▾
      </button>
      {open && !readOnly && shown.length > 0 && (
        <ul id={listId} role="listbox" className="model-combo-list">
          {shown.map((id, index) => (
            <li
              key={id}
              role="option"
              aria-selected={index === active}
              className={index === active ? 'active' : undefined}
              onMouseDown={(event) => {
                event.preventDefault();
                pick(id);
              }}
            >
              {id}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
