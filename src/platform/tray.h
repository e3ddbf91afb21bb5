// The notification-area icon with its context menu. The menu is plain data:
// the implementation draws it (a GTK menu, a Win32 popup menu) and reports
// clicks by entry id. Events arrive on the UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/host.h"

namespace velutrin::platform {

struct TrayImage {
  std::uint32_t width{0};
  std::uint32_t height{0};
  std::vector<std::uint8_t> rgba;  // rows top to bottom, not premultiplied
  friend bool operator==(const TrayImage&, const TrayImage&) = default;
};

struct TrayMenuItem {
  enum class Kind : std::uint8_t { entry, check, separator };
  Kind kind{Kind::entry};
  std::string id;
  std::string label;  // a tab separates the shortcut text
  bool enabled{true};
  bool checked{false};
  std::optional<std::size_t> icon;  // index into the menu's icons
  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

struct TrayMenu {
  std::vector<TrayMenuItem> items;
  // The entries' pictures; an empty image is left out of the menu.
  std::vector<TrayImage> icons;
  friend bool operator==(const TrayMenu&, const TrayMenu&) = default;
};

struct TrayIconEvent {
  enum class Kind : std::uint8_t { click, double_click, enter, move, leave };
  enum class Button : std::uint8_t { left, right, middle };
  Kind kind{Kind::click};
  Button button{Button::left};
  bool released{true};
};

struct TraySpec {
  std::string id;
  TrayImage image;
  TrayMenu menu;
  std::function<void(const std::string& entry_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;
};

class Tray {
 public:
  virtual ~Tray() = default;
  // Puts the icon into the notification area; at the tray's end it goes.
  virtual Status create(TraySpec spec) = 0;
  [[nodiscard]] virtual bool exists() const = 0;
  // Replaces the menu. From a thread other than the UI thread the rebuild is
  // handed to the UI thread: the status then says whether it was handed
  // over (the rebuild itself cannot fail), not that the menu changed yet.
  virtual Status set_menu(TrayMenu menu) = 0;
};

// The system's tray for the windows of `host` (its UI thread).
std::unique_ptr<Tray> make_native_tray(Host& host);

}  // namespace velutrin::platform
