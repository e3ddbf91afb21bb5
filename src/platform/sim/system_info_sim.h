// The simulated session's system description: tests set what it answers.
// Starts as a Windows 11 workstation with one 1920x1080 primary display, the
// en-US interface language.
#pragma once

#include <mutex>
#include <vector>

#include "platform/system_info.h"

namespace velutrin::sim {

class SimSystemInfo final : public platform::SystemInfo {
 public:
  struct Display {
    platform::DisplayAdapter adapter;
    std::optional<platform::DisplayMode> mode;
  };

  SimSystemInfo();

  void set_displays(std::vector<Display> displays);
  void set_ui_language_locale_name(std::optional<std::u16string> name);
  void set_os_version(std::optional<platform::OsVersion> version);

  [[nodiscard]] std::optional<platform::DisplayAdapter> display_adapter(std::uint32_t index) const override;
  [[nodiscard]] std::optional<platform::DisplayMode> current_display_mode(
      const platform::DisplayAdapter& adapter) const override;
  [[nodiscard]] std::optional<std::u16string> ui_language_locale_name() const override;
  [[nodiscard]] std::optional<platform::OsVersion> os_version() const override;

 private:
  mutable std::mutex mutex_;
  std::vector<Display> displays_;
  std::optional<std::u16string> locale_;
  std::optional<platform::OsVersion> version_;
};

}  // namespace velutrin::sim
