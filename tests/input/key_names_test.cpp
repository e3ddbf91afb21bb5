// The one table of key names, which the pages' table is generated from.
#include "input/key_names.h"

#include <gtest/gtest.h>

#include <set>

namespace velutrin::input {
namespace {

namespace vk = platform::vk;

TEST(KeyNames, EachKeyOnceWithItsLabelAndBrowserNames) {
  std::set<platform::VirtualKey> keys;
  std::set<std::string_view> browser_names;
  for (const KeyName& key : kKeyNames) {
    // insert reports false for a key already in the set, so a double entry fails and names its
    // label.
    EXPECT_TRUE(keys.insert(key.vk).second) << key.label;
    EXPECT_FALSE(key.label.empty());
    for (const std::string_view name : key.browser_names) {
      // Empty names are unused slots and may repeat.
      if (!name.empty()) {
        EXPECT_TRUE(browser_names.insert(name).second) << name;
      }
    }
  }
  EXPECT_EQ(key_label(vk::escape), "Esc");
  EXPECT_EQ(key_label(vk::next), "Page Down");
  // Letters have no entry in the table.
  EXPECT_EQ(key_label('A'), std::nullopt);
  EXPECT_EQ(key_of_browser_name("Escape"), vk::escape);
  EXPECT_EQ(key_of_browser_name(" "), vk::space);
  // An empty name must not match one of the unused slots.
  EXPECT_EQ(key_of_browser_name(""), std::nullopt);
  EXPECT_EQ(key_of_browser_name("KeyA"), std::nullopt);
}

}  // namespace
}  // namespace velutrin::input
