// The generated lists have the fixed form: lower-case words of the language's
// alphabet, one a line, LF only, no blank lines, no duplicates. Their sizes
// depend on the Debian packages and are not tested.
#include "autoswitch/builtin_word_lists.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "autoswitch/switch_decision.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

void expect_form(std::string_view list, bool (*allowed)(char32_t), std::size_t longest) {
  ASSERT_FALSE(list.empty());
  ASSERT_EQ(list.back(), '\n');
  ASSERT_TRUE(is_valid_utf8(list));
  std::set<std::string_view> seen;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = list.find('\n', start);
    const std::string_view word = list.substr(start, end - start);
    ASSERT_FALSE(word.empty()) << "blank line at byte " << start;
    const std::u32string characters = utf8_to_utf32(word);
    ASSERT_LE(characters.size(), longest) << word;
    for (const char32_t c : characters) ASSERT_TRUE(allowed(c)) << word;
    ASSERT_TRUE(seen.insert(word).second) << "repeated " << word;
    start = end + 1;
  }
}

TEST(BuiltinWordLists, EnglishHasTheFixedForm) {
  expect_form(builtin_word_lists().en, [](char32_t c) { return c >= U'a' && c <= U'z'; }, 24);
}

TEST(BuiltinWordLists, RussianHasTheFixedForm) {
  expect_form(builtin_word_lists().ru, [](char32_t c) { return (c >= U'а' && c <= U'я') || c == U'ё'; }, 64);
}

}  // namespace
}  // namespace velutrin::autoswitch
