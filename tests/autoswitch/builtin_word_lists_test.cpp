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

// Indexing the real lists takes seconds on a busy machine, and a quit must
// not wait for it: the build asks whether to stop every few thousand words,
// from the first question to the last, and a stop at any of them leaves
// nothing half built.
TEST(BuiltinWordLists, TheIndexingSeesAStopBetweenSmallStepsAndKeepsNothing) {
  const BuiltinWordLists lists = builtin_word_lists();
  std::size_t questions = 0;
  const auto full = BuiltinDictionaries::build(lists, [&questions] {
    ++questions;
    return false;
  });
  ASSERT_NE(full, nullptr);
  const std::size_t words = split_word_list(lists.en).size() + split_word_list(lists.ru).size();
  EXPECT_GE(questions, words / kEntriesPerStopCheck) << "a stop is seen only every " << words / questions << " words";
  for (const std::size_t stop_at : {std::size_t{1}, questions / 3, questions / 2, questions - 1, questions}) {
    SCOPED_TRACE(stop_at);
    std::size_t asked = 0;
    bool stopped = false;
    const auto built = BuiltinDictionaries::build(lists, [&] {
      stopped = stopped || ++asked >= stop_at;
      return stopped;
    });
    EXPECT_EQ(built, nullptr);
    EXPECT_GE(asked, stop_at);
  }
}

}  // namespace
}  // namespace velutrin::autoswitch
