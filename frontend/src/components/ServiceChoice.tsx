import type { LocalService } from '../contract';
import { firstVisionModel, SERVICE_PRESETS, serviceAt } from '../servicePresets';

interface Props {
  baseUrl: string;
  local: LocalService[];
  searching: boolean;
  disabled: boolean;
  onChoose: (change: { baseUrl: string; model: string }) => void;
}

const OTHER = 'other';

/** The service by name: a preset, a server found on this machine, or "Other address" (typed below). */
export function ServiceChoice({ baseUrl, local, searching, disabled, onChoose }: Props) {
  const chosen = serviceAt(baseUrl, local);
  const choose = (value: string) => {
    if (value === OTHER) return;
    const [group, index] = value.split(':');
    const number = Number(index);
    if (group === 'preset') {
      const preset = SERVICE_PRESETS[number];
      if (preset) onChoose({ baseUrl: preset.baseUrl, model: preset.model });
    } else {
      const service = local[number];
      if (service) onChoose({ baseUrl: service.baseUrl, model: firstVisionModel(service.models) });
    }
  };
  const value = chosen
    ? SERVICE_PRESETS.includes(chosen as (typeof SERVICE_PRESETS)[number])
      ? `preset:${SERVICE_PRESETS.indexOf(chosen as (typeof SERVICE_PRESETS)[number])}`
      : `local:${local.indexOf(chosen as LocalService)}`
    : OTHER;
  return (
    <div className="form-row">
      <label htmlFor="service-choice">Service</label>
      <select id="service-choice" className="input" value={value} disabled={disabled} onChange={(event) => choose(event.target.value)}>
        {local.length > 0 && (
          <optgroup label="On this computer">
            {local.map((service, index) => (
              <option key={service.baseUrl} value={`local:${index}`}>
                {`${service.name} (${new URL(service.baseUrl).host})`}
              </option>
            ))}
          </optgroup>
        )}
        <optgroup label="Online">
          {SERVICE_PRESETS.map((preset, index) => (
            <option key={preset.name} value={`preset:${index}`}>
              {preset.name}
            </option>
          ))}
        </optgroup>
        <option value={OTHER}>Other address</option>
      </select>
      <span className="field-note" role="status" id="service-choice-note">
        {searching ? 'Looking for model servers on this computer…' : local.length === 0 ? 'No model server found on this computer.' : ''}
      </span>
    </div>
  );
}
