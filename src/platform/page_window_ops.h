// The page-side framework operations a page may ask of its own window
// ({"kind":"window","op":...}), checked against the per-label grants. Hosts
// that carry page messages call perform_page_window_op for each one.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/page_protocol.h"

namespace velutrin::platform {

// The operations hosts know. Anything else is refused like an ungranted one.
inline constexpr std::string_view page_window_operations[] = {
    "is_visible", "is_focused", "inner_size", "title",      "show",          "hide",
    "minimize",   "unminimize", "set_focus",  "center",     "set_always_on_top",
    "set_shadow", "set_background_color",     "save_file",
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
    SaveFileRequest request;
    if (const auto found = args.find("defaultPath"); found != args.end() && found->is_string()) {
      request.default_name = found->get<std::string>();
    }
    if (const auto found = args.find("title"); found != args.end() && found->is_string()) {
      request.title = found->get<std::string>();
    }
    const auto chosen = host.save_file_dialog(request);
    if (!chosen) return fail(chosen.error());
    return *chosen ? page_protocol::quoted(**chosen) : std::string("null");
  }
  return fail(operation_refused_text("window." + std::string(op), label));
}

}  // namespace velutrin::platform
