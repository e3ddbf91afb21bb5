#include "platform/sim/system_info_sim.h"

namespace velutrin::sim {

SimSystemInfo::SimSystemInfo()
    : displays_{Display{{u"\\\\.\\DISPLAY1", platform::kDisplayDevicePrimaryDevice | 0x1U}, platform::DisplayMode{1920, 1080}}},
      locale_(u"en-US"),
      version_(platform::OsVersion{10, 0, 22631, platform::kVerNtWorkstation}) {}

void SimSystemInfo::set_displays(std::vector<Display> displays) {
  const std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
}

void SimSystemInfo::set_ui_language_locale_name(std::optional<std::u16string> name) {
  const std::lock_guard lock(mutex_);
  locale_ = std::move(name);
}

void SimSystemInfo::set_os_version(std::optional<platform::OsVersion> version) {
  const std::lock_guard lock(mutex_);
  version_ = version;
}

std::optional<platform::DisplayAdapter> SimSystemInfo::display_adapter(std::uint32_t index) const {
  const std::lock_guard lock(mutex_);
  if (index >= displays_.size()) return std::nullopt;
  return displays_[index].adapter;
}

std::optional<platform::DisplayMode> SimSystemInfo::current_display_mode(const platform::DisplayAdapter& adapter) const {
  const std::lock_guard lock(mutex_);
  for (const auto& display : displays_) {
    if (display.adapter.device_name == adapter.device_name) return display.mode;
  }
  return std::nullopt;
}

std::optional<std::u16string> SimSystemInfo::ui_language_locale_name() const {
  const std::lock_guard lock(mutex_);
  return locale_;
}

std::optional<platform::OsVersion> SimSystemInfo::os_version() const {
  const std::lock_guard lock(mutex_);
  return version_;
}

}  // namespace velutrin::sim
