#include "markup/export_project.h"

#include <nlohmann/json.hpp>

#include "markup/escaping.h"

namespace nw::markup {
namespace {

using nlohmann::ordered_json;

// The versions the exported project installs, exact so that its build does today what it did
// when this program was built.
constexpr const char* kVite = "5.4.21";
constexpr const char* kTailwind = "3.4.17";
constexpr const char* kPostcss = "8.4.49";
constexpr const char* kAutoprefixer = "10.4.20";

struct Framework {
  ordered_json dependencies;
  ordered_json plugin;  // {package: version}
  std::string plugin_import;
  std::string plugin_call;
  std::string component_file;
  std::string entry_file;
  std::string entry;
};

Framework framework_of(const Stack& stack) {
  if (stack.id == "react-tailwind") {
    return {{{"react", "18.3.1"}, {"react-dom", "18.3.1"}},
            {{"@vitejs/plugin-react", "4.7.0"}},
            "import react from '@vitejs/plugin-react';",
            "react()",
            "src/App.jsx",
            "src/main.jsx",
            "import React from 'react';\nimport { createRoot } from 'react-dom/client';\nimport App from './App.jsx';\n"
            "import './index.css';\n\ncreateRoot(document.getElementById('root')).render(<App />);\n"};
  }
  if (stack.id == "vue-tailwind") {
    return {{{"vue", "3.5.13"}},
            {{"@vitejs/plugin-vue", "5.2.4"}},
            "import vue from '@vitejs/plugin-vue';",
            "vue()",
            "src/App.vue",
            "src/main.js",
            "import { createApp } from 'vue';\nimport App from './App.vue';\nimport './index.css';\n\n"
            "createApp(App).mount('#root');\n"};
  }
  // "svelte-tailwind"
  return {{{"svelte", "4.2.19"}},
          {{"@sveltejs/vite-plugin-svelte", "3.1.2"}},
          "import { svelte } from '@sveltejs/vite-plugin-svelte';",
          "svelte()",
          "src/App.svelte",
          "src/main.js",
          "import App from './App.svelte';\nimport './index.css';\n\n"
          "new App({ target: document.getElementById('root') });\n"};
}

std::string package_json(const Framework& framework, std::string_view name) {
  ordered_json dev = {
      {"vite", kVite}, {"tailwindcss", kTailwind}, {"postcss", kPostcss}, {"autoprefixer", kAutoprefixer}};
  dev.update(framework.plugin);
  const ordered_json package = {{"name", package_name(name)},
                                {"private", true},
                                {"version", "0.0.0"},
                                {"type", "module"},
                                {"scripts", {{"dev", "vite"}, {"build", "vite build"}, {"preview", "vite preview"}}},
                                {"dependencies", framework.dependencies},
                                {"devDependencies", dev}};
  return package.dump(2) + "\n";
}

std::string index_html(const Framework& framework, std::string_view title) {
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"UTF-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">\n<title>" +
         html_text(title) +
         "</title>\n"
         "</head>\n<body>\n<div id=\"root\"></div>\n<script type=\"module\" src=\"/" +
         framework.entry_file + "\"></script>\n</body>\n</html>\n";
}

}  // namespace

std::string package_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    const bool allowed = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') || lower == '-' ||
                         lower == '.' || lower == '_';
    out += allowed ? lower : '-';
  }
  while (!out.empty() && (out.front() == '.' || out.front() == '_' || out.front() == '-')) out.erase(0, 1);
  if (out.size() > 200) out.resize(200);
  return out.empty() ? "notewick-export" : out;
}

std::vector<ProjectFile> vite_project(const Stack& stack, std::string_view markup, std::string_view name,
                                      std::string_view title) {
  if (stack.export_layout != ExportLayout::ViteProject) return {};
  const Framework framework = framework_of(stack);
  return {
      {"package.json", package_json(framework, name)},
      {"index.html", index_html(framework, title)},
      // Relative asset paths: the built page also opens from disk.
      {"vite.config.js", framework.plugin_import +
                             "\nimport { defineConfig } from 'vite';\n\n"
                             "export default defineConfig({ base: './', plugins: [" +
                             framework.plugin_call + "] });\n"},
      {"tailwind.config.js",
       "/** @type {import('tailwindcss').Config} */\nexport default {\n"
       "  content: ['./index.html', './src/**/*.{js,jsx,vue,svelte}'],\n  theme: { extend: {} },\n  plugins: "
       "[],\n};\n"},
      {"postcss.config.js", "export default { plugins: { tailwindcss: {}, autoprefixer: {} } };\n"},
      {"src/index.css", "@tailwind base;\n@tailwind components;\n@tailwind utilities;\n"},
      {framework.entry_file, framework.entry},
      {framework.component_file, std::string(markup)},
  };
}

}  // namespace nw::markup
