// System error texts reach the user (start with Windows, file errors): they
// must be UTF-8 whatever the system's language. Its own ctest entry runs this
// under a Russian locale, whose ANSI code page is not UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include "common/utf.h"
#include "platform/error_code_text.h"

namespace velutrin::platform {
namespace {

TEST(ErrorCodeText, SystemTextsAreUtf8InTheUsersLanguage) {
  const std::string text = error_code_text(std::error_code(ERROR_ACCESS_DENIED, std::system_category()));
  EXPECT_TRUE(is_valid_utf8(text)) << text;
  EXPECT_TRUE(text.ends_with(" (5)")) << text;
  EXPECT_GT(text.size(), 4U);
  if (PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN) {
    // "Отказано в доступе": at least one Cyrillic letter, encoded as UTF-8.
    EXPECT_TRUE(text.find("\xD0") != std::string::npos || text.find("\xD1") != std::string::npos) << text;
  }
  const std::string generic = error_code_text(std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_TRUE(is_valid_utf8(generic)) << generic;
}

}  // namespace
}  // namespace velutrin::platform
