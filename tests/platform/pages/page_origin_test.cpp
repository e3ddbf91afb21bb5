// Which addresses are our own pages, which asset each one asks for, and which
// links may be handed to the browser.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/page_origin.h"

namespace velutrin::platform {
namespace {

// The closing slash matters: it ends the host name, so a longer host that begins with the same
// letters does not match.
constexpr std::string_view origin = "https://app.velutrin.invalid/";

// The lookalike hosts agree with the origin up to its last character, where they have '.' or 'x'
// in place of the slash. The example.com row contains the whole origin, but not at the start, so a
// search anywhere in the address would wrongly accept it.
TEST(PageOrigin, AnAddressIsOursOnlyUnderTheWholeOrigin) {
  const struct {
    std::string_view address;
    bool ours;
  } cases[] = {
      {"https://app.velutrin.invalid/", true},
      {"https://app.velutrin.invalid/index.html?view=settings#top", true},
      {"https://app.velutrin.invalid", false},  // no path: not what the host loads
      {"https://app.velutrin.invalid.example.com/index.html", false},
      {"https://app.velutrin.invalidx/index.html", false},
      {"http://app.velutrin.invalid/index.html", false},
      {"https://example.com/https://app.velutrin.invalid/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_on_page_origin(c.address, origin), c.ours) << c.address;
  EXPECT_FALSE(is_on_page_origin("https://anything/", "https://no-slash")) << "an origin must end at its /";
}

// Only a whole segment of two dots is refused, also as the last one, while "..hidden.js" is an
// ordinary file name. A bare origin gives "/", not a page name.
TEST(PageOrigin, TheAssetPathLeavesQueryAndFragmentAndNeverClimbsOut) {
  const struct {
    std::string_view address;
    std::optional<std::string> path;
  } cases[] = {
      {"https://app.velutrin.invalid/", "/"},
      {"https://app.velutrin.invalid/index.html", "/index.html"},
      {"https://app.velutrin.invalid/assets/main-1a2b.js?v=3", "/assets/main-1a2b.js"},
      {"https://app.velutrin.invalid/notice.html#voice_help", "/notice.html"},
      {"https://app.velutrin.invalid/../secret", std::nullopt},
      {"https://app.velutrin.invalid/assets/../../x", std::nullopt},
      {"https://app.velutrin.invalid/assets/..", std::nullopt},
      {"https://app.velutrin.invalid/a\\b.js", std::nullopt},
      {"https://app.velutrin.invalid/..hidden.js", "/..hidden.js"},
      {"https://elsewhere.example/index.html", std::nullopt},
  };
  // The optionals are compared, so a refused address must give nullopt; an empty path would fail
  // the row.
  for (const auto& c : cases) EXPECT_EQ(asset_path_of(c.address, origin), c.path) << c.address;
}

TEST(PageOrigin, OnlyPlainWebLinksGoToTheBrowser) {
  const struct {
    std::string_view address;
    bool external;
  } cases[] = {
      {"https://example.com/account?tab=plan", true},
      {"http://example.com", true},
      {"https://", false},
      {"https:///path", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"ms-settings:privacy", false},
      {"https://example.com/a b", false},
      {"https://example.com/\"--flag", false},
      {"https://example.com/a|b", false},
      {"https://example.com/\x01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_external_web_link(c.address), c.external) << c.address;
  // The address has 3,020 characters, 20 before the repeated letter, and each of them is allowed,
  // so length alone decides.
  EXPECT_FALSE(is_external_web_link("https://example.com/" + std::string(3000, 'a'))) << "too long";
}

}  // namespace
}  // namespace velutrin::platform
