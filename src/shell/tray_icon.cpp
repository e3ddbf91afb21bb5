#include "shell/tray_icon.h"

#include "shell/tray_menu.h"

namespace velutrin::shell {

TrayIcon::TrayIcon(platform::Tray& tray, platform::TrayImage image, TrayPorts ports)
    : tray_(tray), image_(std::move(image)), ports_(std::move(ports)) {}

Status TrayIcon::create() {
  platform::TraySpec spec;
  spec.id = std::string(tray_id);
  spec.image = image_;
  const auto served = served_shortcuts();
  spec.menu = menu(served);
  spec.on_menu = [this](const std::string& id) { on_menu_event(id); };
  spec.on_icon = [this](const platform::TrayIconEvent& event) { on_icon_event(event); };
  if (auto created = tray_.create(std::move(spec)); !created) return created;
  // A registration pass that ended while the icon was being made found no
  // icon to refresh; one that ends from now on finds it.
  if (served_shortcuts() != served) return refresh_tray_menu();
  return ok();
}

Status TrayIcon::refresh_tray_menu() {
  if (!tray_.exists()) return fail("tray icon not found");
  return tray_.set_menu(menu(served_shortcuts()));
}

input::ServedShortcuts TrayIcon::served_shortcuts() const {
  return ports_.served_shortcuts ? ports_.served_shortcuts() : input::ServedShortcuts{};
}

platform::TrayMenu TrayIcon::menu(const input::ServedShortcuts& served) const {
  TrayShortcuts shortcuts = ports_.shortcuts;
  shortcuts.served = served;
  return build_tray_menu(ports_.load_settings(), std::move(shortcuts), ports_.served_system);
}

void TrayIcon::on_menu_event(const std::string& entry_id) {
  const auto request = tray_request_for(entry_id);
  if (!request) return;
  switch (request->kind) {
    case TrayRequest::Kind::quit:
      // Exit works even when the executable cannot be started again.
      if (ports_.launch_ui_executable) (void)ports_.launch_ui_executable("--quit-app");
      if (ports_.quit_application) ports_.quit_application();
      return;
    case TrayRequest::Kind::launch:
      if (ports_.launch_ui_executable) (void)ports_.launch_ui_executable(request->argument);
      return;
    case TrayRequest::Kind::open_website:
      if (ports_.open_in_browser && !ports_.website.empty()) (void)ports_.open_in_browser(ports_.website);
      return;
    case TrayRequest::Kind::toggle_touchpad:
      if (!ports_.toggle_touchpad || touchpad_toggle_running_.exchange(true)) return;
      ports_.toggle_touchpad([this] {
        touchpad_toggle_running_.store(false);
        (void)refresh_tray_menu();
      });
      return;
  }
}

void TrayIcon::on_icon_event(const platform::TrayIconEvent& event) {
  if (opens_editor(event) && ports_.spawn_open_window_thread) ports_.spawn_open_window_thread("main");
}

}  // namespace velutrin::shell
