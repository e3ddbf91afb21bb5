#include "platform/system_info.h"

#include <windows.h>

#include <memory>

#include "platform/system_info.h"

namespace velutrin::platform {

static_assert(kDisplayDevicePrimaryDevice == DISPLAY_DEVICE_PRIMARY_DEVICE);
static_assert(kVerNtWorkstation == VER_NT_WORKSTATION);

namespace {

// RtlGetVersion reports the real version; GetVersionExW lies to programs
// without a compatibility manifest.
using RtlGetVersionFunction = LONG(WINAPI*)(PRTL_OSVERSIONINFOEXW);

class WindowsSystemInfo final : public SystemInfo {
 public:
  std::optional<DisplayAdapter> display_adapter(std::uint32_t index) const override {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (!EnumDisplayDevicesW(nullptr, index, &device, 0)) return std::nullopt;
    DisplayAdapter adapter;
    const std::wstring_view name(device.DeviceName);
    adapter.device_name.assign(name.begin(), name.end());
    adapter.state_flags = device.StateFlags;
    return adapter;
  }

  std::optional<DisplayMode> current_display_mode(const DisplayAdapter& adapter) const override {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    const std::wstring name(adapter.device_name.begin(), adapter.device_name.end());
    if (!EnumDisplaySettingsW(name.c_str(), ENUM_CURRENT_SETTINGS, &mode)) return std::nullopt;
    return DisplayMode{mode.dmPelsWidth, mode.dmPelsHeight};
  }

  std::optional<std::u16string> ui_language_locale_name() const override {
    wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
    static_assert(LOCALE_NAME_MAX_LENGTH == 85);
    const int units = LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), buffer,
                                       LOCALE_NAME_MAX_LENGTH, 0);
    if (units < 2) return std::nullopt;
    return std::u16string(buffer, buffer + units - 1);
  }

  std::optional<OsVersion> os_version() const override {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) return std::nullopt;
    const auto rtl_get_version = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtl_get_version == nullptr) return std::nullopt;
    RTL_OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (rtl_get_version(&info) != 0) return std::nullopt;
    return OsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.wProductType};
  }
};

}  // namespace

std::unique_ptr<SystemInfo> make_system_info() { return std::make_unique<WindowsSystemInfo>(); }

}  // namespace velutrin::platform
