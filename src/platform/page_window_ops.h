// The page-side framework operations a page may ask of its own window
// ({"kind":"window","op":...}), checked against the per-label grants. Hosts
// that carry page messages call perform_page_window_op for each one.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "common/full_path.h"
#include "platform/host.h"
#include "platform/page_protocol.h"

namespace velutrin::platform {

// The operations hosts know. Anything else is refused like an ungranted one.
inline constexpr std::string_view page_window_operations[] = {
    "is_visible", "is_focused", "inner_size", "title",      "show",          "hide",
    "minimize",   "unminimize", "set_focus",  "center",     "set_always_on_top",
    "set_shadow", "set_background_color",     "save_file",  "start_dragging",
};

inline bool is_granted(const PageGrants& grants, std::string_view label, std::string_view op) {
  const auto found = grants.find(label);
  if (found == grants.end()) return false;
  return std::find(found->second.begin(), found->second.end(), op) != found->second.end();
}

// Window state a host knows without the OS (focus, title), for the queries.
struct PageWindowFacts {
  bool focused{false};
  std::string title;
};

// The page's save-dialog options ({title, defaultPath, filters: [{name,
// extensions}]}) as the host's request, owned by the page's own window. A
// default path with a folder starts the dialog in that folder; the first
// filter's first extension is added to a name typed without one.
inline SaveFileRequest save_file_request_from_page(const page_protocol::Json& args, std::string_view label) {
  SaveFileRequest request;
  request.owner_label = std::string(label);
  if (const auto found = args.find("title"); found != args.end() && found->is_string()) {
    request.title = found->get<std::string>();
  }
  if (const auto found = args.find("defaultPath"); found != args.end() && found->is_string()) {
    const auto path = found->get<std::string>();
    const auto separator = path.find_last_of("/\\");
    if (separator == std::string::npos) {
      request.default_name = path;
    } else {
      // A root ("/", "C:\", "\\server\share\", "\\?\C:\") keeps its
      // separator: without it, it names the drive's current folder or its
      // volume, not its root folder.
      const auto windows_root = windows_full_path_root_size(std::string_view(path));
      const bool root = separator == 0 || (windows_root && *windows_root == separator + 1);
      request.default_folder = path.substr(0, root ? separator + 1 : separator);
      request.default_name = path.substr(separator + 1);
    }
  }
  if (const auto filters = args.find("filters"); filters != args.end() && filters->is_array()) {
    for (const auto& filter : *filters) {
      const auto name = filter.find("name");
      const auto extensions = filter.find("extensions");
      if (!filter.is_object() || name == filter.end() || !name->is_string() || extensions == filter.end() ||
          !extensions->is_array()) {
        continue;
      }
      std::string patterns;
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) continue;
        auto text = extension.get<std::string>();
        // Only a plain extension: a pattern character would widen the filter.
        if (text.empty() || text.find_first_of("*?;/\\") != std::string::npos) continue;
        if (request.default_extension.empty()) request.default_extension = text;
        if (!patterns.empty()) patterns += ';';
        patterns += "*." + text;
      }
      if (!patterns.empty()) request.filters.emplace_back(name->get<std::string>(), std::move(patterns));
    }
  }
  return request;
}

// Returns the JSON value of the answer, or the error text for the page.
inline Result<std::string> perform_page_window_op(Host& host, const PageGrants& grants, std::string_view label,
                                                  std::string_view op, const page_protocol::Json& args,
                                                  const PageWindowFacts& facts) {
  using page_protocol::Json;
  if (!is_granted(grants, label, op)) return fail(operation_refused_text("window." + std::string(op), label));
  const auto done = [](const Status& status) -> Result<std::string> {
    if (!status) return fail(status.error());
    return std::string("null");
  };
  const auto flag = [&args](const char* key) -> std::optional<bool> {
    const auto found = args.find(key);
    if (found == args.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
  };
  if (op == "is_visible") {
    const auto visible = host.is_visible(label);
    if (!visible) return fail(visible.error());
    return std::string(*visible ? "true" : "false");
  }
  if (op == "is_focused") return std::string(facts.focused ? "true" : "false");
  if (op == "title") return page_protocol::quoted(facts.title);
  if (op == "inner_size") {
    const auto size = host.inner_size(label);
    if (!size) return fail(size.error());
    return Json{{"width", size->width}, {"height", size->height}}.dump();
  }
  if (op == "show") return done(host.show(label));
  if (op == "hide") return done(host.hide(label));
  if (op == "minimize") return done(host.minimize(label));
  if (op == "unminimize") return done(host.unminimize(label));
  if (op == "set_focus") return done(host.set_focus(label));
  if (op == "center") return done(host.center(label));
  if (op == "start_dragging") return done(host.start_dragging(label));
  if (op == "set_always_on_top") {
    const auto on_top = flag("alwaysOnTop");
    if (!on_top) return fail("invalid args `alwaysOnTop` for window.set_always_on_top: expected a boolean");
    return done(host.set_always_on_top(label, *on_top));
  }
  if (op == "set_shadow") {
    const auto shadow = flag("shadow");
    if (!shadow) return fail("invalid args `shadow` for window.set_shadow: expected a boolean");
    return done(host.set_shadow(label, *shadow));
  }
  if (op == "save_file") {
    const auto chosen = host.save_file_dialog(save_file_request_from_page(args, label));
    if (!chosen) return fail(chosen.error());
    return *chosen ? page_protocol::quoted(**chosen) : std::string("null");
  }
  return fail(operation_refused_text("window." + std::string(op), label));
}

}  // namespace velutrin::platform
