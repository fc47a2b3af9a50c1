import { MAX_VARIANT_MODELS } from '../features/variants/variantModels';
import { ModelCombo } from './ModelCombo';

interface Props {
  /** The models listed, in the order variants 2, 3 and 4 ask them. */
  value: string[];
  /** The service's models to pick from. */
  models: string[];
  onChange: (value: string[]) => void;
}

/** The settings panel's row "Models for variants": up to three more models, each picked like the model. */
export function VariantModelsSetting({ value, models, onChange }: Props) {
  const change = (index: number, name: string) => onChange(value.map((old, at) => (at === index ? name : old)));
  return (
    <div className="form-row">
      <span className="form-row-title" id="variant-models-title">
        Models for variants
      </span>
      <div className="variant-models" role="group" aria-labelledby="variant-models-title">
        {value.map((name, index) => (
          // The position is the row's identity: the rows only grow at the end or lose one.
          <div className="variant-model-row" key={index}>
            <ModelCombo id={`variant-model-${index + 2}`} label={`Model for variant ${index + 2}`} value={name} models={models} readOnly={false} onChange={(next) => change(index, next)} />
            <button type="button" className="btn btn-small" aria-label={`Remove the model for variant ${index + 2}`} onClick={() => onChange(value.filter((_, at) => at !== index))}>
              Remove
            </button>
          </div>
        ))}
        {value.length < MAX_VARIANT_MODELS && (
          <button type="button" className="btn btn-small" onClick={() => onChange([...value, ''])}>
            Add a model
          </button>
        )}
      </div>
      <span className="form-hint">
        {value.length === 0
          ? 'Every variant asks the model above; add models to have variants 2 to 4 ask them in turn.'
          : 'Variant 1 asks the model above, the next ones these in turn.'}
      </span>
    </div>
  );
}
