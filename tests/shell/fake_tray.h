// The tray as a recorded menu model: tests read the menu it was given and
// click its entries and its icon.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "platform/tray.h"

namespace velutrin::testing {

class FakeTray final : public platform::Tray {
 public:
  Status create(platform::TraySpec spec) override {
    if (refuse_create) return fail("the notification area is not available");
    spec_ = std::move(spec);
    return ok();
  }
  [[nodiscard]] bool exists() const override { return spec_.has_value(); }
  Status set_menu(platform::TrayMenu menu) override {
    spec_->menu = std::move(menu);
    ++menu_sets;
    return ok();
  }

  [[nodiscard]] const platform::TraySpec& spec() const { return *spec_; }
  // The entry with that id; a missing one fails the test with an exception.
  [[nodiscard]] const platform::TrayMenuItem& item(std::string_view id) const {
    for (const auto& item : spec_->menu.items) {
      if (item.id == id) return item;
    }
    throw std::out_of_range("no tray menu entry " + std::string(id));
  }
  void click(const std::string& id) { spec_->on_menu(id); }
  void icon(platform::TrayIconEvent event) { spec_->on_icon(event); }

  bool refuse_create{false};
  int menu_sets{0};

 private:
  std::optional<platform::TraySpec> spec_;
};

}  // namespace velutrin::testing
