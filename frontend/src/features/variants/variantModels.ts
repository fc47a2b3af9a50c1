// Which model each variant asks: the settings' model, then the "Models for variants" in turn, so
// that N variants ask N models when that many are listed, and the model alone when none are.

/** The most models listed beside the settings' model (four variants at most). */
export const MAX_VARIANT_MODELS = 3;

/** The model variant `number` (from 1) asks. */
export function modelForVariant(model: string, variantModels: readonly string[], number: number): string {
  const models = [model, ...variantModels];
  return models[(number - 1) % models.length];
}

/** The list as stored: names trimmed, empty rows dropped, at most MAX_VARIANT_MODELS. */
export function cleanVariantModels(variantModels: readonly string[]): string[] {
  return variantModels
    .map((name) => name.trim())
    .filter((name) => name !== '')
    .slice(0, MAX_VARIANT_MODELS);
}
