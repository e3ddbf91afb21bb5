/*
 * Checks the word set from both sides: entries put in are found and near misses are not, whether
 * it is built from owned strings or from views into one text.
 */
#include "autoswitch/compact_word_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velutrin::autoswitch {
namespace {

TEST(CompactWordSet, FindsEveryEntryAndNothingElse) {
  std::vector<std::string> words;
  // Multiples of 7 give 20000 different words, so size() must equal the input count, and "w1"
  // falls in a gap.
  for (int i = 0; i < 20000; ++i) words.push_back("w" + std::to_string(i * 7));
  words.push_back("привет");
  const CompactWordSet set = CompactWordSet::from_words(words);
  EXPECT_EQ(set.size(), words.size());
  for (const std::string& word : words) ASSERT_TRUE(set.contains(word)) << word;
  EXPECT_FALSE(set.contains("w1"));
  EXPECT_FALSE(set.contains("прив"));
  EXPECT_FALSE(set.contains(""));
  EXPECT_FALSE(set.contains(std::string(300, 'a')));
}

TEST(CompactWordSet, KeepsRepeatsOnceAndShrinksToTheDistinctEntries) {
  const std::string text = "abcabcabc";
  std::vector<std::string_view> entries(10000, std::string_view(text).substr(0, 3));
  // Starts inside one "abc" and ends in the next, so entries may overlap in the text.
  entries.push_back(std::string_view(text).substr(1, 3));  // "bca"
  const CompactWordSet set = CompactWordSet::build(text, entries);
  EXPECT_EQ(set.size(), 2U);
  EXPECT_TRUE(set.contains("abc"));
  EXPECT_TRUE(set.contains("bca"));
  EXPECT_LT(set.memory_bytes(), 1024U);
}

TEST(CompactWordSet, EmptySetFindsNothing) {
  const CompactWordSet set;
  EXPECT_FALSE(set.contains("a"));
}

}  // namespace
}  // namespace velutrin::autoswitch
