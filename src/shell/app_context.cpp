#include "shell/app_context.h"

#include <charconv>
#include <cmath>

#include "common/build_settings.h"
#include "shell/window_labels.h"

#ifndef VELUTRIN_PACKAGE_AUTHORS
#define VELUTRIN_PACKAGE_AUTHORS "Velutrin developers"
#endif
#ifndef VELUTRIN_PACKAGE_DESCRIPTION
#define VELUTRIN_PACKAGE_DESCRIPTION "Typing assistant for the Windows tray"
#endif

namespace velutrin::shell {
namespace {

Result<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [next, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || next != end || (text.size() > 1 && text.front() == '0')) {
    return fail("not a version number: " + std::string(text));
  }
  return value;
}

// http://host:port/path of the development page server.
Result<DevelopmentServer> parse_dev_url(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (!url.starts_with(scheme)) return fail("development server address without http scheme");
  url.remove_prefix(scheme.size());
  const auto slash = url.find('/');
  const std::string_view authority = url.substr(0, slash);
  const std::string path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  const auto colon = authority.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return fail("development server address without port");
  const auto port = parse_number(authority.substr(colon + 1));
  if (!port || *port == 0 || *port > 65535) return fail("development server port does not parse");
  return DevelopmentServer{std::string(authority.substr(0, colon)), static_cast<std::uint16_t>(*port), path};
}

platform::WindowSpec table_window(std::string_view label, std::string_view title, platform::LogicalSize size,
                                  std::optional<platform::LogicalSize> min_size, bool resizable) {
  platform::WindowSpec spec;
  spec.label = std::string(label);
  spec.entry = "index.html";
  spec.title = std::string(title);
  spec.size = size;
  spec.min_size = min_size;
  spec.resizable = resizable;
  spec.visible = false;
  spec.focused = true;
  spec.decorations = false;
  spec.centered = true;
  return spec;
}

std::vector<platform::WindowSpec> window_table() {
  std::vector<platform::WindowSpec> table;
  table.push_back(table_window(labels::main, "Editor", {740, 540}, platform::LogicalSize{420, 500}, true));
  table.push_back(table_window(labels::settings, "Velutrin Settings", {940, 700}, platform::LogicalSize{900, 700}, true));
  auto history = table_window(labels::history, "Clipboard History", {1120, 700}, std::nullopt, true);
  history.always_on_top = true;
  table.push_back(history);
  table.push_back(table_window(labels::onboarding, "Welcome to Velutrin", {480, 520}, std::nullopt, false));
  auto indicator = table_window(labels::capture_indicator, "Velutrin", {56, 56}, std::nullopt, false);
  indicator.transparent = true;
  indicator.always_on_top = true;
  indicator.skip_taskbar = true;
  indicator.shadow = false;
  table.push_back(indicator);
  auto editor = table_window(labels::screenshot_editor, "Screenshot", {720, 560}, platform::LogicalSize{480, 400}, true);
  editor.always_on_top = true;
  table.push_back(editor);
  return table;
}

std::string update_endpoint(std::string_view host) {
  return "https://" + std::string(host) +
         "/api/updates/index.php?current_version={{current_version}}&target={{target}}&arch={{arch}}";
}

// The product mark: a rounded green square with a light ring, 32 x 32 RGBA.
std::vector<std::uint8_t> default_icon() {
  constexpr int side = static_cast<int>(default_icon_side);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side * side * 4), 0);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x - 15.5;
      const double dy = y - 15.5;
      const double distance = std::sqrt(dx * dx + dy * dy);
      const auto at = static_cast<std::size_t>((y * side + x) * 4);
      const bool inside = std::abs(dx) < 15 && std::abs(dy) < 15 && distance < 19.5;
      if (!inside) continue;
      const bool ring = distance > 8 && distance < 11;
      pixels[at] = ring ? 240 : 16;
      pixels[at + 1] = ring ? 253 : 185;
      pixels[at + 2] = ring ? 244 : 129;
      pixels[at + 3] = 255;
    }
  }
  return pixels;
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  const auto tail = text.find_first_of("-+");
  const std::string_view core = text.substr(0, tail);
  const auto first = core.find('.');
  const auto second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) return fail("version does not parse: " + std::string(text));
  const auto major = parse_number(core.substr(0, first));
  const auto minor = parse_number(core.substr(first + 1, second - first - 1));
  const auto patch = parse_number(core.substr(second + 1));
  if (!major || !minor || !patch) return fail("version does not parse: " + std::string(text));
  return SemanticVersion{*major, *minor, *patch};
}

platform::PageGrants page_grants() {
  // The screenshot pages drop and restore always-on-top and take the focus
  // around the save dialog; they may read their window's state. Every window
  // the user moves by its title bar (or, for the editor and the history, by
  // any empty spot) may ask for the move: the windows have no frame of their
  // own. The overlay covers the screen and never moves; the orbs and the
  // bridge have no page to drag. Every other page only receives events,
  // which needs no grant here.
  const std::vector<std::string> screenshot_operations{"is_visible", "is_focused", "inner_size", "title",
                                                       "set_always_on_top", "set_focus", "save_file"};
  platform::PageGrants grants{{std::string(labels::screenshot_overlay), screenshot_operations}};
  auto editor_operations = screenshot_operations;
  editor_operations.emplace_back("start_dragging");
  grants.emplace(std::string(labels::screenshot_editor), std::move(editor_operations));
  for (const auto label : {labels::main, labels::settings, labels::history, labels::onboarding, labels::voice_prompt,
                           labels::voice_install_notice, labels::update_notice, labels::voice_help,
                           labels::text_correction_help}) {
    grants.emplace(std::string(label), std::vector<std::string>{"start_dragging"});
  }
  return grants;
}

Identity app_identity() { return {"Velutrin", std::string(build::version), "com.velutrin"}; }

Result<AppContext> build_app_context(AssetStore assets) {
  const auto version = parse_semantic_version(build::version);
  if (!version) return fail(version.error());
  auto dev_server = parse_dev_url("http://127.0.0.1:1420/");
  if (!dev_server) return fail(dev_server.error());
  AppContext context;
  context.identity = app_identity();
  context.package = {"Velutrin", *version, "velutrin", VELUTRIN_PACKAGE_AUTHORS, VELUTRIN_PACKAGE_DESCRIPTION};
  context.dev_server = std::move(*dev_server);
  context.built_pages_folder = "../dist";
  context.windows = window_table();
  context.updater = {{update_endpoint(build::mirror_primary_host), update_endpoint(build::mirror_secondary_host)},
                     std::string(build::update_public_key),
                     "passive"};
  context.website = "https://" + std::string(build::site_host) + "/";
  context.grants = page_grants();
  context.default_icon_rgba = default_icon();
  context.assets = assets;
  return context;
}

}  // namespace velutrin::shell
