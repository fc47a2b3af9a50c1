#include "main/commands.h"

#include <optional>
#include <string_view>

#include "app_directory/app_directory.h"
#include "main/api_key.h"
#include "main/autostart.h"
#include "main/background_setting.h"
#include "main/generate_questions.h"
#include "openai/openai.h"
#include "overlay/overlay.h"
#include "platform/shell.h"
#include "screenshot/screenshot_command.h"

namespace nw::main {

namespace {

using nlohmann::json;
using platform::AppHandle;
using platform::Pool;

Result<Work> bind_screenshot(const ArgReader& args, AppHandle app) {
  auto value = args.member("coords");
  if (!value) return value.error();
  auto coords = screenshot::decode_selection_coords(**value);
  if (!coords) return args.invalid("coords", coords.error().message);
  return Work{[app, coords = *coords] { return screenshot::screenshot(app, coords); }};
}

Result<Work> bind_stop_screenshot(const ArgReader&, AppHandle app) {
  return Work{[app] { return overlay::stop_screenshot(app); }};
}

Result<Work> bind_get_screenshot_files(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> {
    return app_directory::screenshot_files_json();
  }};
}

Result<Work> bind_get_screenshot_shortcut(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> { return json(std::string(overlay::SHORTCUT_LABEL)); }};
}

Result<Work> bind_get_shortcut_display_text(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> {
    auto text = overlay::shortcut_display_text();
    if (!text) return text.error();
    return json(*text);
  }};
}

Result<bool> flag(const ArgReader& args, std::string_view key) {
  auto value = args.member(key);
  if (!value) return value.error();
  if (!(*value)->is_boolean()) return args.invalid(key, "expected a boolean");
  return (*value)->get<bool>();
}

Result<Work> bind_get_desktop_settings(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> {
    return json{{"keepRunningInBackground", keep_running_in_background()}, {"startAtLogin", start_at_login()}};
  }};
}

Result<Work> bind_set_keep_running(const ArgReader& args, AppHandle app) {
  auto enabled = flag(args, "enabled");
  if (!enabled) return enabled.error();
  return Work{[app, enabled = *enabled]() -> Result<json> {
    if (auto stored = store_keep_running_in_background(enabled); !stored) return stored.error();
    platform::set_keep_running(app, enabled);
    return json(nullptr);
  }};
}

Result<Work> bind_set_start_at_login(const ArgReader& args, AppHandle) {
  auto enabled = flag(args, "enabled");
  if (!enabled) return enabled.error();
  return Work{[enabled = *enabled]() -> Result<json> {
    if (auto written = set_start_at_login(enabled, running_program()); !written) return written.error();
    return json(nullptr);
  }};
}

Result<Work> bind_image_to_notes(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  auto api_key = args.text("apiKey");
  if (!api_key) return api_key.error();
  auto prompt = args.text("prompt");
  if (!prompt) return prompt.error();
  return Work{[file_path = *file_path, api_key = *api_key, prompt = *prompt] {
    return openai::image_to_notes(file_path, api_key, prompt);
  }};
}

Result<Work> bind_generate_questions(const ArgReader& args, AppHandle) {
  auto api_key = args.text("apiKey");
  if (!api_key) return api_key.error();
  auto model = args.text("model");
  if (!model) return model.error();
  auto prompt = args.text("prompt");
  if (!prompt) return prompt.error();
  auto text = args.text("text");
  if (!text) return text.error();
  return Work{[api_key = *api_key, model = *model, prompt = *prompt, text = *text] {
    return generate_questions_from_text(api_key, model, prompt, text);
  }};
}

Result<Work> bind_load_api_key(const ArgReader&, AppHandle) { return Work{[] { return load_api_key(); }}; }

Result<Work> bind_store_api_key(const ArgReader& args, AppHandle) {
  auto api_key = args.text("apiKey");
  if (!api_key) return api_key.error();
  return Work{[api_key = *api_key] { return store_api_key(api_key); }};
}

const Command kCommands[] = {
    {"screenshot", Kind::Async, bind_screenshot, Pool::Capture},
    {"stop_screenshot", Kind::Sync, bind_stop_screenshot},
    {"get_screenshot_files", Kind::Sync, bind_get_screenshot_files},
    {"get_screenshot_shortcut", Kind::Async, bind_get_screenshot_shortcut},
    {"image_to_notes", Kind::Async, bind_image_to_notes, Pool::Network},
    {"generate_questions_from_text", Kind::Async, bind_generate_questions, Pool::Network},
    {"load_api_key", Kind::Async, bind_load_api_key, Pool::Secrets},
    {"store_api_key", Kind::Async, bind_store_api_key, Pool::Secrets},
    {"get_shortcut_display_text", Kind::Sync, bind_get_shortcut_display_text},
    {"get_desktop_settings", Kind::Async, bind_get_desktop_settings, Pool::Files},
    {"set_keep_running_in_background", Kind::Async, bind_set_keep_running, Pool::Files},
    {"set_start_at_login", Kind::Async, bind_set_start_at_login, Pool::Files},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace nw::main
