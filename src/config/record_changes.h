// What a page changed, carried onto the record in the file. A page holds a
// copy of the settings it read earlier; meanwhile the tray, the sign-in or
// another window may have saved. Only the members the page itself changed
// (its edited record against the copy it started from) replace the saved
// ones, so a page never undoes a change it did not make.
#pragma once

#include "config/app_config.h"

namespace velutrin::config {

// `saved` with every member of `actions` and `general` that differs between
// `base` and `edited` taken from `edited`. A list or the accessibility
// backup counts as one member. Not normalised.
[[nodiscard]] AppConfig with_changes_of(AppConfig saved, const AppConfig& base, const AppConfig& edited);

}  // namespace velutrin::config
