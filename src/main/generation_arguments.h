#pragma once
// The optional arguments of `generate_markup` that shape the request: the reply shape, and a
// variant's temperature, seed and model. The output cap comes from the settings.
#include "core/result.h"
#include "main/dispatcher.h"
#include "openai/generate_markup.h"

namespace nw::main {

// Fills `options.shape` ("replyShape": "json", "fenced", "schema" or "parts"), `options.sampling`
// ("temperature": 0 to 2, "seed": a whole number; both may be absent or null), `options.variant`
// ("variant": 1 to 1000), `options.model` ("model": a name; absent: the settings' model) and the
// output cap.
Result<void> read_generation_arguments(const ArgReader& args, openai::GenerationOptions& options);

}  // namespace nw::main
