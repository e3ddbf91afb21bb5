// Which of Windows' keyboard settings say how a held key repeats.
#include "platform/key_repeat_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velutrin::platform {
namespace {

using std::chrono::milliseconds;

TEST(KeyRepeatSettings, FilterKeysTimesTheKeyboardStepsOrNoRepeat) {
  struct Case {
    std::string name;
    std::optional<FilterKeysTimes> filter_keys_on;
    KeyboardRepeatSteps keyboard;
    std::optional<KeyRepeat> expected;
  };
  const std::vector<Case> cases{
      {"Windows' defaults", std::nullopt, {1, 31}, KeyRepeat{milliseconds(500), milliseconds(33)}},
      {"the control panel's slowest", std::nullopt, {3, 0}, KeyRepeat{milliseconds(1000), milliseconds(400)}},
      {"the control panel's fastest", std::nullopt, {0, 31}, KeyRepeat{milliseconds(250), milliseconds(33)}},
      {"steps out of range", std::nullopt, {7, 99}, KeyRepeat{milliseconds(1000), milliseconds(33)}},
      {"Filter Keys, slow repeat", FilterKeysTimes{2000, 1000, 0}, {1, 31},
       KeyRepeat{milliseconds(2000), milliseconds(1000)}},
      {"Filter Keys, no keyboard repeat", FilterKeysTimes{0, 0, 0}, {1, 31}, std::nullopt},
      {"Filter Keys, a delay but no repeat", FilterKeysTimes{1000, 0, 0}, {1, 31}, std::nullopt},
      {"Filter Keys, Bounce Keys: Repeat Keys off, the keyboard's own", FilterKeysTimes{0, 0, 500}, {2, 31},
       KeyRepeat{milliseconds(750), milliseconds(33)}},
  };
  for (const Case& c : cases) EXPECT_EQ(key_repeat_from(c.filter_keys_on, c.keyboard), c.expected) << c.name;
}

}  // namespace
}  // namespace velutrin::platform
