// The live accessibility settings over SystemParametersInfoW.
#include "platform/accessibility_parameters.h"

#include <windows.h>

#include "platform/windows/error_text.h"

namespace velutrin::platform {

static_assert(kSpifUpdateIniAndSendChange == (SPIF_UPDATEINIFILE | SPIF_SENDCHANGE));
static_assert(kStickyKeysAvailableTwoKeysOff == (SKF_AVAILABLE | SKF_TWOKEYSOFF));
static_assert(kFilterKeysAvailable == FKF_AVAILABLE);
static_assert(kToggleKeysAvailable == TKF_AVAILABLE);
static_assert(sizeof(STICKYKEYS) == 8 && sizeof(TOGGLEKEYS) == 8 && sizeof(FILTERKEYS) == 24);

namespace {

template <class Struct>
std::expected<Struct, ParameterFailure> get(UINT action) {
  Struct value{};
  value.cbSize = sizeof(Struct);
  if (!SystemParametersInfoW(action, sizeof(Struct), &value, 0)) {
    return std::unexpected(ParameterFailure{static_cast<std::uint32_t>(GetLastError())});
  }
  return value;
}

template <class Struct>
std::expected<void, ParameterFailure> set(UINT action, Struct value, std::uint32_t win_ini) {
  value.cbSize = sizeof(Struct);
  SetLastError(0);
  if (!SystemParametersInfoW(action, sizeof(Struct), &value, win_ini)) {
    return std::unexpected(ParameterFailure{static_cast<std::uint32_t>(GetLastError())});
  }
  return {};
}

class SessionAccessibilityParameters final : public AccessibilityParameters {
 public:
  std::expected<FlagsOnlyParameters, ParameterFailure> sticky_keys() const override {
    const auto value = get<STICKYKEYS>(SPI_GETSTICKYKEYS);
    if (!value) return std::unexpected(value.error());
    return FlagsOnlyParameters{static_cast<std::uint32_t>(value->dwFlags)};
  }
  std::expected<FilterKeysParameters, ParameterFailure> filter_keys() const override {
    const auto f = get<FILTERKEYS>(SPI_GETFILTERKEYS);
    if (!f) return std::unexpected(f.error());
    return FilterKeysParameters{static_cast<std::uint32_t>(f->dwFlags), static_cast<std::uint32_t>(f->iWaitMSec),
                                static_cast<std::uint32_t>(f->iDelayMSec), static_cast<std::uint32_t>(f->iRepeatMSec),
                                static_cast<std::uint32_t>(f->iBounceMSec)};
  }
  std::expected<FlagsOnlyParameters, ParameterFailure> toggle_keys() const override {
    const auto value = get<TOGGLEKEYS>(SPI_GETTOGGLEKEYS);
    if (!value) return std::unexpected(value.error());
    return FlagsOnlyParameters{static_cast<std::uint32_t>(value->dwFlags)};
  }
  std::expected<void, ParameterFailure> set_sticky_keys(const FlagsOnlyParameters& value, std::uint32_t win_ini) override {
    STICKYKEYS s{};
    s.dwFlags = value.flags;
    return set(SPI_SETSTICKYKEYS, s, win_ini);
  }
  std::expected<void, ParameterFailure> set_filter_keys(const FilterKeysParameters& value, std::uint32_t win_ini) override {
    FILTERKEYS f{};
    f.dwFlags = value.flags;
    f.iWaitMSec = value.wait_ms;
    f.iDelayMSec = value.delay_ms;
    f.iRepeatMSec = value.repeat_ms;
    f.iBounceMSec = value.bounce_ms;
    return set(SPI_SETFILTERKEYS, f, win_ini);
  }
  std::expected<void, ParameterFailure> set_toggle_keys(const FlagsOnlyParameters& value, std::uint32_t win_ini) override {
    TOGGLEKEYS t{};
    t.dwFlags = value.flags;
    return set(SPI_SETTOGGLEKEYS, t, win_ini);
  }
  std::string error_text(std::uint32_t code) const override { return windows::win32_error_text(code); }
};

}  // namespace

std::unique_ptr<AccessibilityParameters> make_accessibility_parameters() {
  return std::make_unique<SessionAccessibilityParameters>();
}

}  // namespace velutrin::platform
