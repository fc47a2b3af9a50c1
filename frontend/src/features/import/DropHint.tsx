/** Over the whole window while files are dragged over it: where they go when dropped. */
export function DropHint() {
  return (
    <div className="drop-hint" aria-hidden="true">
      <p className="drop-hint-text">Drop pictures to open them as screenshots</p>
    </div>
  );
}
