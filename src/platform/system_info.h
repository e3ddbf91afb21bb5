// What the system says about itself: display adapters and their modes, the
// user's interface language and the Windows version record. Mirrors
// EnumDisplayDevicesW / EnumDisplaySettingsW, GetUserDefaultUILanguage +
// LCIDToLocaleName and RtlGetVersion.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velutrin::platform {

// DISPLAY_DEVICE_PRIMARY_DEVICE
inline constexpr std::uint32_t kDisplayDevicePrimaryDevice = 0x00000004;
// VER_NT_WORKSTATION (the other product types are servers and domain controllers)
inline constexpr std::uint8_t kVerNtWorkstation = 1;
// Display adapters are enumerated by index; Windows has no fixed upper bound.
inline constexpr std::uint32_t kMaxDisplayAdapterIndex = 64;

struct DisplayAdapter {
  std::u16string device_name;
  std::uint32_t state_flags{0};
};

struct DisplayMode {
  std::uint32_t width{0};
  std::uint32_t height{0};
};

struct OsVersion {
  std::uint32_t major{0};
  std::uint32_t minor{0};
  std::uint32_t build{0};
  std::uint8_t product_type{kVerNtWorkstation};
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // The adapter at `index`, or nothing when the enumeration ends there.
  [[nodiscard]] virtual std::optional<DisplayAdapter> display_adapter(std::uint32_t index) const = 0;
  // The adapter's current mode (ENUM_CURRENT_SETTINGS), or nothing on failure.
  [[nodiscard]] virtual std::optional<DisplayMode> current_display_mode(const DisplayAdapter& adapter) const = 0;
  // The locale name of the user's default UI language as UTF-16 units without
  // the terminating zero; nothing when the conversion gave fewer than 2 units
  // (terminator included).
  [[nodiscard]] virtual std::optional<std::u16string> ui_language_locale_name() const = 0;
  [[nodiscard]] virtual std::optional<OsVersion> os_version() const = 0;
};

// The description of the machine the program runs on. On Linux only the
// interface language is known; the Windows-specific records are absent.
[[nodiscard]] std::unique_ptr<SystemInfo> make_system_info();

}  // namespace velutrin::platform
