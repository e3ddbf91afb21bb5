// Writing the settings record as JSON: every member, in stored order.
#pragma once

#include <string>

#include "config/app_config.h"

namespace velutrin::config {

// The settings file's form, byte for byte: two spaces of indentation per
// level, `"key": value`, an object's "{" on its key's line and its "}" on a
// line of its own, lists likewise ("[]" when empty), LF line ends and no LF
// after the final "}". Writes `api_token` as the record holds it; the
// settings store puts the protected form there first.
[[nodiscard]] std::string app_config_to_pretty_json(const AppConfig& config);

// The same members with no white space at all (what get_app_config returns).
[[nodiscard]] std::string app_config_to_json(const AppConfig& config);

}  // namespace velutrin::config
