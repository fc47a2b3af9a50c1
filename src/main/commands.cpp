#include "main/commands.h"

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app_directory/app_directory.h"
#include "app_directory/page_pictures.h"
#include "app_directory/result_versions.h"
#include "app_directory/results.h"
#include "app_directory/screenshot_files.h"
#include "app_directory/screenshot_index.h"
#include "core/log.h"
#include "fidelity/score_markup.h"
#include "fidelity/screenshot_reading.h"
#include "main/api_key.h"
#include "main/autostart.h"
#include "main/background_setting.h"
#include "main/export_result.h"
#include "main/generate_questions.h"
#include "main/generation_arguments.h"
#include "main/picture_sources.h"
#include "markup/preview_document.h"
#include "markup/stack.h"
#include "openai/generate_markup.h"
#include "openai/generation_registry.h"
#include "openai/list_models.h"
#include "openai/local_services.h"
#include "openai/openai.h"
#include "openai/request_bodies.h"
#include "overlay/overlay.h"
#include "overlay/overlay_monitors.h"
#include "platform/clipboard.h"
#include "platform/preview.h"
#include "platform/render.h"
#include "platform/shell.h"
#include "screenshot/import_command.h"
#include "screenshot/import_picture.h"
#include "screenshot/screenshot_command.h"
#include "settings/capture_settings.h"
#include "settings/generation_settings.h"
#include "settings/preview_settings.h"
#include "settings/service_settings.h"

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

// "Capture window" from the page: the overlay, for a click on a window.
Result<Work> bind_capture_window(const ArgReader&, AppHandle app) {
  return Work{[app]() -> Result<json> {
    if (auto opened = overlay::open_overlay_for(app, overlay::OverlayPurpose::Window); !opened) return opened.error();
    return json(nullptr);
  }};
}

Result<Work> bind_get_overlay_layout(const ArgReader&, AppHandle app) {
  return Work{[app] { return overlay::shown_overlay_layout(app); }};
}

Result<Work> bind_get_screenshot_files(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> { return app_directory::screenshot_index().files_json(); }};
}

Result<Work> bind_get_screenshot_shortcut(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> { return json(std::string(overlay::SHORTCUT_LABEL)); }};
}

Result<Work> bind_get_shortcut_binding(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> { return overlay::shortcut_binding_json(); }};
}

Result<bool> flag(const ArgReader& args, std::string_view key) {
  auto value = args.member(key);
  if (!value) return value.error();
  if (!(*value)->is_boolean()) return args.invalid(key, "expected a boolean");
  return (*value)->get<bool>();
}

Result<Work> bind_get_desktop_settings(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> {
    return json{{"keepRunningInBackground", keep_running_in_background()},
                {"startAtLogin", start_at_login()},
                {"adjustBeforeCapturing", settings::adjust_before_capturing()},
                {"loadRemoteInPreview", settings::load_remote_in_preview()},
                {"sendScreenshotText", settings::send_screenshot_text()}};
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

Result<Work> bind_set_adjust_before_capturing(const ArgReader& args, AppHandle) {
  auto enabled = flag(args, "enabled");
  if (!enabled) return enabled.error();
  return Work{[enabled = *enabled]() -> Result<json> {
    if (auto stored = settings::store_adjust_before_capturing(enabled); !stored) return stored.error();
    return json(nullptr);
  }};
}

Result<Work> bind_set_send_screenshot_text(const ArgReader& args, AppHandle) {
  auto enabled = flag(args, "enabled");
  if (!enabled) return enabled.error();
  return Work{[enabled = *enabled]() -> Result<json> {
    if (auto stored = settings::store_send_screenshot_text(enabled); !stored) return stored.error();
    return json(nullptr);
  }};
}

Result<Work> bind_set_load_remote_in_preview(const ArgReader& args, AppHandle) {
  auto enabled = flag(args, "enabled");
  if (!enabled) return enabled.error();
  return Work{[enabled = *enabled]() -> Result<json> {
    if (auto stored = settings::store_load_remote_in_preview(enabled); !stored) return stored.error();
    return json(nullptr);
  }};
}

// The page's Capture button after another process asked for the last region again.
Result<Work> bind_capture_last_region(const ArgReader&, AppHandle app) {
  return Work{[app] { return screenshot::capture_last_region(app); }};
}

// "Capture screen" from the page: the monitor under the pointer, after 0, 3 or 5 seconds (the
// delay waits on the capture worker, as a capture does).
Result<Work> bind_capture_screen(const ArgReader& args, AppHandle app) {
  const json* delay = args.optional_member("delaySeconds");
  const double seconds = delay == nullptr || delay->is_null() ? 0.0 : delay->is_number() ? delay->get<double>() : -1.0;
  if (seconds != 0.0 && seconds != 3.0 && seconds != 5.0)
    return args.invalid("delaySeconds", "the delay must be 0, 3 or 5 seconds");
  return Work{[app, seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(static_cast<int>(seconds)));
    return screenshot::capture_monitor_under_pointer(app);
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

Result<Work> bind_load_api_key(const ArgReader&, AppHandle) {
  return Work{[] { return load_api_key(); }};
}

Result<Work> bind_store_api_key(const ArgReader& args, AppHandle) {
  auto api_key = args.text("apiKey");
  if (!api_key) return api_key.error();
  return Work{[api_key = *api_key] { return store_api_key(api_key); }};
}

// The picture's longer side: 512 or 2048 pixels, 2048 when the page gives none.
Result<int> image_size_argument(const ArgReader& args) {
  const json* size = args.optional_member("imageSize");
  if (size == nullptr || size->is_null()) return settings::DEFAULT_IMAGE_SIZE;
  // Compared as a double: a number far beyond an int must not be cast first.
  const double value = size->is_number() ? size->get<double>() : 0.0;
  if (value != 512.0 && value != 2048.0) return args.invalid("imageSize", "the image size must be 512 or 2048");
  return static_cast<int>(value);
}

// A text argument that may be absent or null.
Result<std::optional<std::string>> optional_text(const ArgReader& args, std::string_view key) {
  const json* value = args.optional_member(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return args.invalid(key, "expected a string");
  return std::optional<std::string>(value->get<std::string>());
}

// The optional `stack` argument: the output stack's id; none (a page or peer from before stacks)
// means the default stack.
Result<const markup::Stack*> stack_argument(const ArgReader& args) {
  auto id = optional_text(args, "stack");
  if (!id) return id.error();
  if (!id->has_value()) return &markup::default_stack();
  auto stack = markup::stack_by_id(**id);
  if (!stack) return args.invalid("stack", stack.error().message);
  return stack;
}

// The optional `convertMarkup` (with `convertFrom`, its stack's id): a conversion of that code.
Result<std::optional<openai::Conversion>> conversion_argument(const ArgReader& args) {
  auto markup = optional_text(args, "convertMarkup");
  if (!markup) return markup.error();
  if (!markup->has_value()) return std::optional<openai::Conversion>();
  auto from = optional_text(args, "convertFrom");
  if (!from) return from.error();
  const markup::Stack* stack = &markup::default_stack();
  if (from->has_value()) {
    auto found = markup::stack_by_id(**from);
    if (!found) return args.invalid("convertFrom", found.error().message);
    stack = *found;
  }
  return std::optional<openai::Conversion>(openai::Conversion{std::move(**markup), stack});
}

// The optional `editMarkup` with its `instruction`: an edit of that code by the user's words.
Result<std::optional<openai::EditInstruction>> edit_argument(const ArgReader& args) {
  auto markup = optional_text(args, "editMarkup");
  if (!markup) return markup.error();
  if (!markup->has_value()) return std::optional<openai::EditInstruction>();
  auto instruction = optional_text(args, "instruction");
  if (!instruction) return instruction.error();
  if (!instruction->has_value() || (*instruction)->find_first_not_of(" \t\r\n") == std::string::npos) {
    return args.invalid("instruction", "an edit needs the change to make");
  }
  return std::optional<openai::EditInstruction>(openai::EditInstruction{std::move(**markup), std::move(**instruction)});
}

// "morePictures": one page's other screenshots, in order, each a file of the screenshot folder (what
// is sent to the service is what the list shows); "picturesAre": "widths" (the default) or "parts".
Result<std::optional<openai::OnePage>> one_page_argument(const ArgReader& args) {
  const json* more = args.optional_member("morePictures");
  if (more == nullptr || more->is_null()) return std::optional<openai::OnePage>();
  const auto folder = app_directory::screenshot_directory();
  if (!more->is_array() || more->empty() || more->size() > 15)
    return args.invalid("morePictures", "expected one to fifteen screenshots");
  openai::OnePage page;
  for (const json& path : *more) {
    if (!path.is_string() || !folder || std::filesystem::path(path.get<std::string>()).parent_path() != *folder)
      return args.invalid("morePictures", "each picture must be a screenshot of the list");
    page.more_paths.push_back(path.get<std::string>());
  }
  auto arrangement = optional_text(args, "picturesAre");
  if (!arrangement) return arrangement.error();
  const std::string kind = arrangement->value_or("widths");
  if (kind != "widths" && kind != "parts") return args.invalid("picturesAre", "expected \"widths\" or \"parts\"");
  page.parts = kind == "parts";
  return std::optional<openai::OnePage>(std::move(page));
}

// The widths the words name: each screenshot's in CSS pixels, the first's first.
Result<void> measure_one_page(const std::string& first, openai::OnePage& page) {
  std::vector<std::string> all{first};
  all.insert(all.end(), page.more_paths.begin(), page.more_paths.end());
  for (const std::string& path : all) {
    auto size = fidelity::screenshot_size(path);
    if (!size) return with_context("Failed to read screenshot: ", size.error());
    page.widths.push_back(size->css_width);
  }
  return {};
}

// Each piece of a generation's text goes to every page, tagged with the generation's id.
std::function<void(std::string_view)> delta_emitter(AppHandle app, const std::string& generation_id) {
  return [app, generation_id](std::string_view piece) {
    (void)platform::emit_to_all(app, "generation_delta",
                                {{"generationId", generation_id}, {"text", std::string(piece)}});
  };
}

// The text lines OCR read in the screenshot, a line each (read once and kept; see
// fidelity/screenshot_reading.h): the generation's text hint. Empty when nothing could be read.
std::string screenshot_text_hint(const std::string& file_path) {
  auto lines = fidelity::screenshot_text_lines(file_path);
  if (!lines) {
    nw::log::program_logger().warn("no text read from the screenshot for the prompt: {}", lines.error().message);
    return "";
  }
  std::string hint;
  for (const std::string& line : *lines) hint.append(hint.empty() ? "" : "\n").append(line);
  return hint;
}

// A result made from several screenshots names them all; a new one from its screenshot alone (not
// a refinement, an edit, a conversion or a variant of it) is of that screenshot again.
void keep_what_the_result_is_of(const std::string& file_path, const openai::GenerationOptions& options, bool refined) {
  if (options.one_page) {
    std::vector<std::string> all{file_path};
    all.insert(all.end(), options.one_page->more_paths.begin(), options.one_page->more_paths.end());
    if (auto kept = app_directory::keep_page_pictures(all, options.one_page->parts); !kept)
      nw::log::program_logger().warn("the screenshots of one page were not kept: {}", kept.error().message);
  } else if (!refined && !options.edit && !options.conversion && options.variant == 0) {
    app_directory::forget_page_pictures(file_path);
  }
}

Result<Work> bind_generate_markup(const ArgReader& args, AppHandle app) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  auto api_key = args.text("apiKey");
  if (!api_key) return api_key.error();
  auto prompt = args.text("prompt");
  if (!prompt) return prompt.error();
  auto generation_id = args.text("generationId");
  if (!generation_id) return generation_id.error();
  auto image_size = image_size_argument(args);
  if (!image_size) return image_size.error();
  auto refine_markup = optional_text(args, "refineMarkup");
  if (!refine_markup) return refine_markup.error();
  auto edit = edit_argument(args);
  if (!edit) return edit.error();
  // Registered here, on the main thread, so that a stop sent right after this call always finds it.
  auto ticket = std::make_shared<openai::GenerationTicket>(*generation_id);
  auto stack = stack_argument(args);
  if (!stack) return stack.error();
  auto conversion = conversion_argument(args);
  if (!conversion) return conversion.error();
  auto one_page = one_page_argument(args);
  if (!one_page) return one_page.error();
  openai::GenerationOptions options;
  options.one_page = std::move(*one_page);
  options.image_size = *image_size;
  options.stack = *stack;
  options.conversion = std::move(*conversion);
  options.edit = std::move(*edit);
  if (auto read = read_generation_arguments(args, options); !read) return read.error();
  return Work{[ticket, options, emit = delta_emitter(app, *generation_id), file_path = *file_path, api_key = *api_key,
               prompt = *prompt, refine_markup = *refine_markup]() mutable -> Result<json> {
    // "Send the text read from the screenshot".
    if (!options.edit && settings::send_screenshot_text()) options.text_hint = screenshot_text_hint(file_path);
    if (refine_markup) {
      // The page as the current markup draws it, rendered here so that the picture is of this markup.
      auto critique = fidelity::critique(file_path, *refine_markup, *options.stack);
      if (!critique) return with_context("The page could not be rendered for refining: ", critique.error());
      options.refinement =
          openai::Refinement{*refine_markup, std::move(critique->render_png), std::move(critique->differences)};
    }
    if (options.one_page) {
      if (auto measured = measure_one_page(file_path, *options.one_page); !measured) return measured.error();
    }
    auto answer = openai::generate_markup(file_path, api_key, prompt, options, ticket->cancellation(), emit);
    if (answer) keep_what_the_result_is_of(file_path, options, refine_markup.has_value());
    return answer;
  }};
}

Result<Work> bind_stop_generation(const ArgReader& args, AppHandle) {
  auto generation_id = args.text("generationId");
  if (!generation_id) return generation_id.error();
  return Work{[generation_id = *generation_id]() -> Result<json> {
    openai::stop_generation(generation_id);
    return json(nullptr);
  }};
}

Result<Work> bind_load_service_settings(const ArgReader&, AppHandle) {
  return Work{[] { return settings::load_service_settings(); }};
}

Result<Work> bind_store_service_settings(const ArgReader& args, AppHandle) {
  auto value = args.member("settings");
  if (!value) return value.error();
  if (!(*value)->is_object()) return args.invalid("settings", "the settings must be an object");
  return Work{[value = **value] { return settings::store_service_settings(value); }};
}

Result<Work> bind_list_models(const ArgReader& args, AppHandle) {
  auto base_url = args.text("baseUrl");
  if (!base_url) return base_url.error();
  auto api_key = args.text("apiKey");
  if (!api_key) return api_key.error();
  return Work{[base_url = *base_url, api_key = *api_key] { return openai::list_models(base_url, api_key); }};
}

Result<Work> bind_find_local_services(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<nlohmann::json> { return openai::find_local_services(openai::local_service_ports()); }};
}

Result<Work> bind_load_result(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  return Work{[file_path = *file_path] { return app_directory::load_result(file_path); }};
}

Result<Work> bind_store_result(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  auto markup = args.text("markup");
  if (!markup) return markup.error();
  return Work{[file_path = *file_path, markup = *markup] { return app_directory::store_result(file_path, markup); }};
}

Result<Work> bind_get_result_files(const ArgReader&, AppHandle) {
  return Work{[] { return app_directory::result_files_json(); }};
}

Result<Work> bind_copy_text(const ArgReader& args, AppHandle app) {
  auto text = args.text("text");
  if (!text) return text.error();
  return Work{[app, text = *text]() -> Result<json> {
    if (auto copied = platform::copy_to_clipboard(app, text); !copied) return copied.error();
    return json(nullptr);
  }};
}

Result<Work> bind_export_result(const ArgReader& args, AppHandle app) {
  auto markup = args.text("markup");
  if (!markup) return markup.error();
  auto suggested_name = args.text("suggestedName");
  if (!suggested_name) return suggested_name.error();
  auto stack = stack_argument(args);
  if (!stack) return stack.error();
  auto title = optional_text(args, "title");
  if (!title) return title.error();
  auto screenshot = optional_text(args, "filePath");
  if (!screenshot) return screenshot.error();
  return Work{[app, markup = *markup, suggested_name = *suggested_name, stack = *stack, title = title->value_or(""),
               screenshot = screenshot->value_or("")] {
    return export_result(app, markup, *stack, suggested_name, title, screenshot);
  }};
}

Result<Work> bind_open_pictures(const ArgReader&, AppHandle app) {
  return Work{[app] { return screenshot::open_and_import(app); }};
}

Result<Work> bind_import_pictures(const ArgReader& args, AppHandle app) {
  auto value = args.member("paths");
  if (!value) return value.error();
  std::vector<std::filesystem::path> files;
  if (!(*value)->is_array()) return args.invalid("paths", "expected a list of file paths");
  for (const json& path : **value) {
    if (!path.is_string()) return args.invalid("paths", "expected a list of file paths");
    files.emplace_back(path.get<std::string>());
  }
  return Work{[app, files = std::move(files)]() -> Result<json> { return screenshot::import_pictures(app, files); }};
}

// A pasted or dropped picture's bytes, in Base64.
Result<Work> bind_import_picture_data(const ArgReader& args, AppHandle app) {
  auto name = args.text("name");
  if (!name) return name.error();
  auto data = args.text("data");
  if (!data) return data.error();
  if (data->size() / 4 * 3 > screenshot::MAX_IMPORT_BYTES + 3) {
    return Work{[name = *name, size = data->size()]() -> Result<json> {
      return json{
          {"imported", json::array()},
          {"failed",
           {{{"file", name},
             {"message", name + ": the picture is " + std::to_string(size / 4 * 3 >> 20) + " MiB, more than the " +
                             std::to_string(screenshot::MAX_IMPORT_BYTES >> 20) + " MiB a picture may have"}}}}};
    }};
  }
  return Work{[app, name = *name, data = *data]() -> Result<json> {
    gsize length = 0;
    g_autofree guchar* bytes = g_base64_decode(data.c_str(), &length);
    return screenshot::import_picture_data(app, std::string(reinterpret_cast<const char*>(bytes), length), name);
  }};
}

// Ctrl+V outside a text field: an image on the clipboard, else the pictures of a file list.
// JSON null when the clipboard holds neither.
Result<Work> bind_paste_pictures(const ArgReader&, AppHandle app) {
  return Work{[app]() -> Result<json> {
    auto found = platform::read_clipboard_pictures(app);
    if (!found) return found.error();
    if (found->png) return screenshot::import_picture_data(app, *found->png, "the pasted picture");
    if (!found->files.empty() || !found->addresses.empty()) {
      return screenshot::import_pictures(app, found->files, found->addresses);
    }
    return json(nullptr);
  }};
}

// A screenshot of the folder, no other file: the page names it by its listed path.
Result<Work> bind_copy_image(const ArgReader& args, AppHandle app) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  const std::filesystem::path file(*file_path);
  const auto folder = app_directory::screenshot_directory();
  if (!folder || file.parent_path() != *folder || file.extension() != ".png") {
    return args.invalid("filePath", "not a screenshot of the screenshot folder");
  }
  return Work{[app, file]() -> Result<json> {
    if (auto copied = platform::copy_image_to_clipboard(app, file); !copied) return copied.error();
    return json(nullptr);
  }};
}

// Main thread: the kept listing reads the entries that changed at once.
void relist(const std::vector<std::filesystem::path>& changed) {
  platform::run_on_main<bool>([&changed] {
    for (const auto& path : changed) app_directory::screenshot_index().refresh_entry(path.filename().string());
    return true;
  });
}

Result<Work> bind_delete_screenshot(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  return Work{[path = std::filesystem::path(*file_path)]() -> Result<json> {
    auto token = app_directory::put_screenshot_aside(path);
    if (!token) return token.error();
    relist({path});
    return json{{"token", *token}};
  }};
}

Result<Work> bind_undo_delete(const ArgReader& args, AppHandle) {
  auto token = args.text("token");
  if (!token) return token.error();
  return Work{[token = *token]() -> Result<json> {
    auto back = app_directory::bring_screenshot_back(token);
    if (!back) return back.error();
    relist({*back});
    return json(back->string());
  }};
}

// The undo time has passed: the files put aside go for good.
Result<Work> bind_forget_deleted(const ArgReader& args, AppHandle) {
  auto token = args.text("token");
  if (!token) return token.error();
  return Work{[token = *token]() -> Result<json> {
    if (auto removed = app_directory::remove_put_aside(token); !removed) return removed.error();
    return json(nullptr);
  }};
}

Result<Work> bind_rename_screenshot(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  auto name = args.text("name");
  if (!name) return name.error();
  return Work{[path = std::filesystem::path(*file_path), name = *name]() -> Result<json> {
    auto renamed = app_directory::rename_screenshot(path, name);
    if (!renamed) return renamed.error();
    relist({path, *renamed});
    return json(renamed->string());
  }};
}

// The desktop's file manager on the screenshot folder.
Result<Work> bind_show_in_file_manager(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> {
    const auto folder = app_directory::screenshot_directory();
    if (!folder) return fail(ErrorKind::Io, "no screenshot folder");
    g_autofree char* uri = g_filename_to_uri(folder->c_str(), nullptr, nullptr);
    if (uri == nullptr) return fail(ErrorKind::Io, "the screenshot folder has no address");
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
      return fail(ErrorKind::Other, std::string("no file manager could be started: ") + error->message);
    }
    return json(nullptr);
  }};
}

Result<Work> bind_score_markup(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  auto markup = args.text("markup");
  if (!markup) return markup.error();
  auto stack = stack_argument(args);
  if (!stack) return stack.error();
  return Work{[file_path = *file_path, markup = *markup, stack = *stack]() -> Result<json> {
    auto scored = fidelity::score_markup(file_path, markup_with_crops(markup, file_path), *stack);
    // The score of the saved result is kept with it, for the list of versions.
    if (scored) (void)app_directory::record_current_score(file_path, markup, (*scored)["score"].get<double>());
    return scored;
  }};
}

// The screenshots a result was made from, with each one's size in CSS pixels; null for one.
Result<Work> bind_get_page_pictures(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  return Work{[file_path = *file_path]() -> Result<json> {
    auto kept = app_directory::page_pictures(file_path);
    if (!kept || kept->is_null()) return kept;
    json pictures = json::array();
    for (const json& path : (*kept)["screenshots"]) {
      auto size = fidelity::screenshot_size(path.get<std::string>());
      if (!size) continue;
      pictures.push_back({{"filePath", path}, {"width", size->css_width}, {"height", size->css_height}});
    }
    if (pictures.size() < 2) return json(nullptr);
    return json{{"arrangement", (*kept)["arrangement"]}, {"pictures", std::move(pictures)}};
  }};
}

Result<Work> bind_list_result_versions(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  return Work{[file_path = *file_path] { return app_directory::list_result_versions(file_path); }};
}

Result<Work> bind_add_result_version(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  auto markup = args.text("markup");
  if (!markup) return markup.error();
  std::optional<double> score;
  if (const json* value = args.optional_member("score"); value != nullptr && !value->is_null()) {
    if (!value->is_number() || value->get<double>() < 0 || value->get<double>() > 100)
      return args.invalid("score", "the score must be a number from 0 to 100");
    score = value->get<double>();
  }
  auto origin = app_directory::VersionOrigin::Answer;
  if (const json* value = args.optional_member("edited"); value != nullptr && !value->is_null()) {
    if (!value->is_boolean()) return args.invalid("edited", "expected a boolean");
    if (value->get<bool>()) origin = app_directory::VersionOrigin::Edit;
  }
  auto stack = stack_argument(args);
  if (!stack) return stack.error();
  auto label = optional_text(args, "label");
  if (!label) return label.error();
  auto place = app_directory::VersionPlace::Current;
  if (const json* value = args.optional_member("current"); value != nullptr && !value->is_null()) {
    if (!value->is_boolean()) return args.invalid("current", "expected a boolean");
    if (!value->get<bool>()) place = app_directory::VersionPlace::Aside;
  }
  auto description = optional_text(args, "description");
  if (!description) return description.error();
  return Work{[file_path = *file_path, markup = *markup, score, origin, stack = *stack, label = label->value_or(""),
               place, description = description->value_or("")] {
    return app_directory::add_result_version(file_path, markup, score, origin, stack->id, label, place, description);
  }};
}

Result<Work> bind_restore_result_version(const ArgReader& args, AppHandle) {
  auto file_path = args.text("filePath");
  if (!file_path) return file_path.error();
  auto id = args.member("id");
  if (!id) return id.error();
  if (!(*id)->is_number_integer()) return args.invalid("id", "expected a version number");
  return Work{[file_path = *file_path, id = (*id)->get<int64_t>()] {
    return app_directory::restore_result_version(file_path, id);
  }};
}

// A page coordinate in CSS pixels, rounded; anything beyond a screen's reach is refused.
Result<int> pixels(const ArgReader& args, std::string_view key) {
  auto value = args.member(key);
  if (!value) return value.error();
  // Compared as a double: a number far beyond an int must not be cast first.
  const double number = (*value)->is_number() ? (*value)->get<double>() : std::nan("");
  if (!(number >= -32768.0 && number <= 32768.0)) return args.invalid(key, "expected a number of pixels");
  return static_cast<int>(std::lround(number));
}

// The magnifier's pixels around a point of the overlay (its page's points).
Result<Work> bind_overlay_pixels(const ArgReader& args, AppHandle app) {
  auto x = pixels(args, "x");
  if (!x) return x.error();
  auto y = pixels(args, "y");
  if (!y) return y.error();
  return Work{[app, x = *x, y = *y] { return overlay::sample_under(app, x, y); }};
}

// A selection on one monitor's overlay window, for the others to show (null: none).
Result<Work> bind_share_overlay_selection(const ArgReader& args, AppHandle app) {
  auto monitor = args.member("monitor");
  if (!monitor) return monitor.error();
  if (!(*monitor)->is_number_integer() || (*monitor)->get<int64_t>() < 0 || (*monitor)->get<int64_t>() > 64)
    return args.invalid("monitor", "expected a monitor's number");
  auto rect = args.member("rect");
  if (!rect) return rect.error();
  std::optional<platform::CaptureRect> selection;
  if (!(*rect)->is_null()) {
    const ArgReader fields("share_overlay_selection", **rect);
    if (!(*rect)->is_object()) return args.invalid("rect", "expected a rectangle or null");
    int values[4] = {};
    const std::string_view keys[4] = {"x", "y", "width", "height"};
    for (size_t i = 0; i < 4; ++i) {
      auto value = pixels(fields, keys[i]);
      if (!value) return value.error();
      values[i] = *value;
    }
    if (values[2] < 0 || values[3] < 0) return args.invalid("rect", "expected a rectangle or null");
    selection = platform::CaptureRect{values[0], values[1], uint32_t(values[2]), uint32_t(values[3])};
  }
  return Work{[app, number = int((*monitor)->get<int64_t>()), selection] {
    return overlay::share_selection(app, number, selection);
  }};
}

Result<Work> bind_place_preview(const ArgReader& args, AppHandle app) {
  platform::PreviewArea area;
  const std::pair<std::string_view, int*> fields[] = {
      {"x", &area.x}, {"y", &area.y}, {"width", &area.width}, {"height", &area.height}};
  for (auto [key, field] : fields) {
    auto value = pixels(args, key);
    if (!value) return value.error();
    *field = *value;
  }
  auto visible = flag(args, "visible");
  if (!visible) return visible.error();
  area.visible = *visible;
  if (const json* viewport = args.optional_member("viewportWidth"); viewport != nullptr && !viewport->is_null()) {
    auto width = pixels(args, "viewportWidth");
    if (!width) return width.error();
    if (*width < 1) return args.invalid("viewportWidth", "expected a width in pixels");
    area.viewport_width = *width;
  }
  return Work{[app, area]() -> Result<json> {
    if (auto placed = platform::place_preview(app, area); !placed) return placed.error();
    return json(nullptr);
  }};
}

// The page opened or closed its results: the renderer keeps its warm view and the preview its
// web process while they are open.
Result<Work> bind_set_results_open(const ArgReader& args, AppHandle app) {
  auto open = flag(args, "open");
  if (!open) return open.error();
  return Work{[app, open = *open]() -> Result<json> {
    platform::run_on_main<void>([open] { platform::set_results_open(open); });
    platform::keep_preview_for_results(app, open);
    return json(nullptr);
  }};
}

Result<Work> bind_load_preview(const ArgReader& args, AppHandle app) {
  auto markup = args.text("markup");
  if (!markup) return markup.error();
  auto stack = stack_argument(args);
  if (!stack) return stack.error();
  auto screenshot = optional_text(args, "filePath");
  if (!screenshot) return screenshot.error();
  return Work{[app, markup = markup_with_crops(*markup, screenshot->value_or("")), stack = *stack]() -> Result<json> {
    const auto remote =
        settings::load_remote_in_preview() ? markup::RemoteLoads::Allowed : markup::RemoteLoads::Blocked;
    if (auto loaded = platform::load_preview(app, markup, *stack, remote); !loaded) return loaded.error();
    return json(nullptr);
  }};
}

// The output stacks, default first, as the page shows and uses them.
Result<Work> bind_list_stacks(const ArgReader&, AppHandle) {
  return Work{[]() -> Result<json> {
    json list = json::array();
    for (const markup::Stack& stack : markup::stacks()) {
      list.push_back({{"id", stack.id},
                      {"label", stack.label},
                      {"fileSuffix", stack.file_suffix},
                      {"editorLanguage", stack.editor_language},
                      {"component", stack.document == markup::DocumentKind::Component}});
    }
    return list;
  }};
}

Result<Work> bind_evaluate_in_preview(const ArgReader& args, AppHandle app) {
  auto script = args.text("script");
  if (!script) return script.error();
  return Work{[app, script = *script] { return platform::evaluate_in_preview(app, script); }};
}

const Command kCommands[] = {
    {"screenshot", Kind::Async, bind_screenshot, Pool::Capture},
    {"stop_screenshot", Kind::Sync, bind_stop_screenshot},
    {"get_overlay_layout", Kind::Sync, bind_get_overlay_layout},
    {"capture_window", Kind::Sync, bind_capture_window},
    {"overlay_pixels", Kind::Sync, bind_overlay_pixels},
    {"share_overlay_selection", Kind::Sync, bind_share_overlay_selection},
    {"get_screenshot_files", Kind::Sync, bind_get_screenshot_files},
    {"get_screenshot_shortcut", Kind::Async, bind_get_screenshot_shortcut},
    {"image_to_notes", Kind::Async, bind_image_to_notes, Pool::Network},
    {"generate_questions_from_text", Kind::Async, bind_generate_questions, Pool::Network},
    {"load_api_key", Kind::Async, bind_load_api_key, Pool::Secrets},
    {"store_api_key", Kind::Async, bind_store_api_key, Pool::Secrets},
    {"generate_markup", Kind::Async, bind_generate_markup, Pool::Network},
    {"stop_generation", Kind::Sync, bind_stop_generation},
    {"load_service_settings", Kind::Async, bind_load_service_settings, Pool::Files},
    {"store_service_settings", Kind::Async, bind_store_service_settings, Pool::Files},
    {"list_models", Kind::Async, bind_list_models, Pool::Network},
    {"find_local_services", Kind::Async, bind_find_local_services, Pool::Network},
    {"load_result", Kind::Async, bind_load_result, Pool::Files},
    {"store_result", Kind::Async, bind_store_result, Pool::Files},
    {"get_result_files", Kind::Async, bind_get_result_files, Pool::Files},
    {"list_result_versions", Kind::Async, bind_list_result_versions, Pool::Files},
    {"get_page_pictures", Kind::Async, bind_get_page_pictures, Pool::Files},
    {"add_result_version", Kind::Async, bind_add_result_version, Pool::Files},
    {"restore_result_version", Kind::Async, bind_restore_result_version, Pool::Files},
    {"copy_text", Kind::Sync, bind_copy_text},
    // Waits on a Files worker for the dialog to close; the main loop keeps running meanwhile.
    {"export_result", Kind::Async, bind_export_result, Pool::Files},
    // Waits on a Files worker for the dialog, then reads and converts the pictures chosen.
    {"open_pictures", Kind::Async, bind_open_pictures, Pool::Files},
    {"import_pictures", Kind::Async, bind_import_pictures, Pool::Files},
    {"import_picture_data", Kind::Async, bind_import_picture_data, Pool::Files},
    // Waits on a Files worker for the clipboard's owner to answer.
    {"paste_pictures", Kind::Async, bind_paste_pictures, Pool::Files},
    {"copy_image", Kind::Async, bind_copy_image, Pool::Files},
    {"delete_screenshot", Kind::Async, bind_delete_screenshot, Pool::Files},
    {"undo_delete", Kind::Async, bind_undo_delete, Pool::Files},
    {"forget_deleted", Kind::Async, bind_forget_deleted, Pool::Files},
    {"rename_screenshot", Kind::Async, bind_rename_screenshot, Pool::Files},
    {"show_in_file_manager", Kind::Async, bind_show_in_file_manager, Pool::Files},
    {"get_shortcut_binding", Kind::Sync, bind_get_shortcut_binding},
    {"get_desktop_settings", Kind::Async, bind_get_desktop_settings, Pool::Files},
    {"set_keep_running_in_background", Kind::Async, bind_set_keep_running, Pool::Files},
    {"set_adjust_before_capturing", Kind::Async, bind_set_adjust_before_capturing, Pool::Files},
    {"set_start_at_login", Kind::Async, bind_set_start_at_login, Pool::Files},
    {"set_load_remote_in_preview", Kind::Async, bind_set_load_remote_in_preview, Pool::Files},
    {"capture_last_region", Kind::Async, bind_capture_last_region, Pool::Capture},
    {"capture_screen", Kind::Async, bind_capture_screen, Pool::Capture},
    {"set_send_screenshot_text", Kind::Async, bind_set_send_screenshot_text, Pool::Files},
    // Waits on a Files worker for the off-screen render (bounded by its time limit).
    {"score_markup", Kind::Async, bind_score_markup, Pool::Files},
    {"list_stacks", Kind::Sync, bind_list_stacks},
    {"place_preview", Kind::Sync, bind_place_preview},
    {"load_preview", Kind::Sync, bind_load_preview},
    {"set_results_open", Kind::Sync, bind_set_results_open},
    // Test builds only (others refuse it); waits on a Files worker for the preview's answer.
    {"evaluate_in_preview", Kind::Async, bind_evaluate_in_preview, Pool::Files},
};

}  // namespace

std::span<const Command> command_table() { return kCommands; }

}  // namespace nw::main
