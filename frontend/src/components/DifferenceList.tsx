import type { ScoreDifference } from '../contract';

interface Props {
  differences: ScoreDifference[];
  /** The one outlined in the pictures, or null. */
  selected: number | null;
  onSelect: (index: number | null) => void;
}

/** What differs between the screenshot and the render; choosing one outlines it, again clears it. */
export function DifferenceList({ differences, selected, onSelect }: Props) {
  if (differences.length === 0) return <p className="difference-none">No differences found</p>;
  return (
    <ul className="difference-list" aria-label="Differences from the screenshot">
      {differences.map((difference, index) => (
        // The list is replaced whole with each score; its order is its identity.
        <li key={index}>
          <button
            type="button"
            className="difference-item"
            aria-pressed={selected === index}
            onClick={() => onSelect(selected === index ? null : index)}
          >
            {difference.text}
          </button>
        </li>
      ))}
    </ul>
  );
}
