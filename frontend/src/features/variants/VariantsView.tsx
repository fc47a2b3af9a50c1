import { MarkupPreview } from '../../components/MarkupPreview';
import { useDocumentKeydown } from '../../keys';
import { useWorkCommands } from '../screenshot/workContext';
import { allEnded, bestVariant, tabOrder, type Variant, type VariantsState } from './variantsState';

function tabLabel(variant: Variant, best: boolean): string {
  const state =
    variant.status === 'failed' ? (variant.stopped ? ' \u00b7 stopped' : ' \u00b7 failed') : variant.score !== null ? ` \u00b7 ${Math.round(variant.score)}%` : variant.status === 'scoring' ? ' \u00b7 scoring' : ' \u00b7 writing';
  return `Variant ${variant.number} \u00b7 ${variant.model}${state}${best ? ' \u2605 best' : ''}`;
}

/** The variants in tabs (Alt+1..4), the best marked and first once all have ended; choosing one keeps it. */
export function VariantsView({ variants }: { variants: VariantsState }) {
  const commands = useWorkCommands();
  const tabs = tabOrder(variants);
  const best = allEnded(variants) ? bestVariant(variants) : null;
  const shown = variants.items.find((item) => item.id === variants.shown) ?? tabs[0];
  useDocumentKeydown((event) => {
    const index = Number(event.key) - 1;
    if (!event.altKey || !(index >= 0 && index < tabs.length)) return;
    event.preventDefault();
    commands.showVariant(tabs[index].id);
  });
  return (
    <div className="variants-view">
      <div className="variants-tabs" role="tablist" aria-label="Variants">
        {tabs.map((variant, index) => (
          <button
            key={variant.id}
            type="button"
            role="tab"
            aria-selected={variant.id === shown.id}
            className={`btn btn-small${variant.id === best ? ' variant-best' : ''}`}
            title={`Alt+${index + 1}`}
            onClick={() => commands.showVariant(variant.id)}
          >
            {tabLabel(variant, variant.id === best)}
          </button>
        ))}
        {allEnded(variants) ? (
          <button type="button" className="btn btn-warning btn-small" onClick={commands.closeVariants}>
            Close
          </button>
        ) : (
          <button type="button" className="btn btn-warning btn-small" onClick={commands.stop}>
            Stop
          </button>
        )}
      </div>
      <div className="variants-shown" role="tabpanel">
        {shown.status === 'failed' ? (
          <div className="variant-failure" role="alert">
            <p>{shown.error}</p>
            {shown.advice && <p className="variant-failure-advice">{shown.advice}</p>}
          </div>
        ) : (
          <>
            <div className="variant-actions">
              <button type="button" className="btn btn-blue" disabled={shown.status !== 'done'} onClick={() => commands.chooseVariant(shown.id)}>
                Keep variant {shown.number}
              </button>
              {shown.usage && (
                <span className="variant-tokens">
                  {shown.usage.prompt.toLocaleString('en-US')} prompt + {shown.usage.completion.toLocaleString('en-US')} completion tokens
                </span>
              )}
            </div>
            {shown.notice && (
              <p className="variant-notice" role="status">
                {shown.notice}
              </p>
            )}
            {shown.markup !== '' && <MarkupPreview markup={shown.markup} stack={variants.stack} screenshotPath={variants.filePath} />}
          </>
        )}
      </div>
    </div>
  );
}
