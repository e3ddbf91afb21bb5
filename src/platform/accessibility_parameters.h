// The live Sticky Keys, Filter Keys and Toggle Keys settings of the user
// session. Mirrors SystemParametersInfoW with SPI_GET/SETSTICKYKEYS,
// SPI_GET/SETFILTERKEYS and SPI_GET/SETTOGGLEKEYS.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace velutrin::platform {

// SPIF_UPDATEINIFILE | SPIF_SENDCHANGE
inline constexpr std::uint32_t kSpifUpdateIniAndSendChange = 3;
// SKF_AVAILABLE | SKF_TWOKEYSOFF, FKF_AVAILABLE, TKF_AVAILABLE
inline constexpr std::uint32_t kStickyKeysAvailableTwoKeysOff = 0x102;
inline constexpr std::uint32_t kFilterKeysAvailable = 0x2;
inline constexpr std::uint32_t kToggleKeysAvailable = 0x2;

// STICKYKEYS / TOGGLEKEYS: cbSize 8.
struct FlagsOnlyParameters {
  std::uint32_t flags{0};
  friend bool operator==(const FlagsOnlyParameters&, const FlagsOnlyParameters&) = default;
};

// FILTERKEYS: cbSize 24.
struct FilterKeysParameters {
  std::uint32_t flags{0};
  std::uint32_t wait_ms{0};
  std::uint32_t delay_ms{0};
  std::uint32_t repeat_ms{0};
  std::uint32_t bounce_ms{0};
  friend bool operator==(const FilterKeysParameters&, const FilterKeysParameters&) = default;
};

// A failed call: the thread's last error, which may be 0.
struct ParameterFailure {
  std::uint32_t last_error{0};
  friend bool operator==(const ParameterFailure&, const ParameterFailure&) = default;
};

class AccessibilityParameters {
 public:
  virtual ~AccessibilityParameters() = default;
  [[nodiscard]] virtual std::expected<FlagsOnlyParameters, ParameterFailure> sticky_keys() const = 0;
  [[nodiscard]] virtual std::expected<FilterKeysParameters, ParameterFailure> filter_keys() const = 0;
  [[nodiscard]] virtual std::expected<FlagsOnlyParameters, ParameterFailure> toggle_keys() const = 0;
  virtual std::expected<void, ParameterFailure> set_sticky_keys(const FlagsOnlyParameters& value, std::uint32_t win_ini) = 0;
  virtual std::expected<void, ParameterFailure> set_filter_keys(const FilterKeysParameters& value, std::uint32_t win_ini) = 0;
  virtual std::expected<void, ParameterFailure> set_toggle_keys(const FlagsOnlyParameters& value, std::uint32_t win_ini) = 0;
  // The system's description of an error code, with the code in it.
  [[nodiscard]] virtual std::string error_text(std::uint32_t code) const = 0;
};

// The session's settings on Windows; on Linux an in-memory stand-in, as
// Linux has no such shortcuts.
[[nodiscard]] std::unique_ptr<AccessibilityParameters> make_accessibility_parameters();

}  // namespace velutrin::platform
