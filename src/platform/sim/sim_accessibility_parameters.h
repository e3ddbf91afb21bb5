// The live Sticky/Filter/Toggle Keys settings for the tests and the Linux
// build: values in memory, every set call recorded, failures injectable.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility_parameters.h"

namespace velutrin::sim {

class SimAccessibilityParameters final : public platform::AccessibilityParameters {
 public:
  enum class Which : std::uint8_t { sticky, filter, toggle };
  struct SetCall {
    Which which;
    platform::FilterKeysParameters value;  // flags only for sticky and toggle
    std::uint32_t win_ini;
    friend bool operator==(const SetCall&, const SetCall&) = default;
  };

  std::expected<platform::FlagsOnlyParameters, platform::ParameterFailure> sticky_keys() const override;
  std::expected<platform::FilterKeysParameters, platform::ParameterFailure> filter_keys() const override;
  std::expected<platform::FlagsOnlyParameters, platform::ParameterFailure> toggle_keys() const override;
  std::expected<void, platform::ParameterFailure> set_sticky_keys(const platform::FlagsOnlyParameters& value,
                                                                  std::uint32_t win_ini) override;
  std::expected<void, platform::ParameterFailure> set_filter_keys(const platform::FilterKeysParameters& value,
                                                                  std::uint32_t win_ini) override;
  std::expected<void, platform::ParameterFailure> set_toggle_keys(const platform::FlagsOnlyParameters& value,
                                                                  std::uint32_t win_ini) override;
  std::string error_text(std::uint32_t code) const override { return "error " + std::to_string(code); }

  // Test side: the session's values, recorded set calls and failures of set
  // calls (with the last error they leave).
  platform::FlagsOnlyParameters sticky{0x1FE};
  platform::FilterKeysParameters filter{0x7E, 1000, 500, 300, 0};
  platform::FlagsOnlyParameters toggle{0x3E};
  std::optional<std::uint32_t> fail_set_of_sticky;
  std::optional<std::uint32_t> fail_set_of_filter;
  std::optional<std::uint32_t> fail_set_of_toggle;
  [[nodiscard]] std::vector<SetCall> calls() const;

 private:
  mutable std::mutex mutex_;
  std::vector<SetCall> calls_;
};

}  // namespace velutrin::sim
