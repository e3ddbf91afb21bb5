// Common words with the real generated lists: typed in the wrong layout they
// switch, typed in the right layout they stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autoswitch/builtin_word_lists.h"
#include "autoswitch/layout_conversion.h"
#include "autoswitch/switch_decision.h"

namespace velutrin::autoswitch {
namespace {

const DictionarySnapshot& real_dictionaries() {
  static const auto snapshot =
      std::make_shared<const DictionarySnapshot>(BuiltinDictionaries::build(builtin_word_lists()), UserDictionaries{});
  return *snapshot;
}

// Words without the Russian letters whose keys are punctuation in the US
// layout (those stay "mixed" by design).
const std::vector<std::string> kRussianWords{
    "привет", "как",    "дела",   "сегодня", "погода", "время",  "человек", "только",   "когда",
    "потом",  "сейчас", "сделать", "писать", "программа", "утро", "вечер",  "друг",     "новый",
    "слово",  "город",  "вопрос", "нет",     "не",     "ты",     "мы",      "пример",
    "машина", "говорить", "клавиатура", "письмо", "делает", "думать", "помогите"};
const std::vector<std::string> kEnglishWords{
    "hello", "world",  "people",  "keyboard", "computer", "thanks",   "please",   "window",  "because",
    "about", "today",  "morning", "letter",   "program",  "working",  "question", "answer",  "friend",
    "house", "thing",  "great",   "water",    "little",   "different", "important", "number", "system",
    "and",    "you",     "with",     "from",     "have",     "this",     "that",    "what"};

TEST(CommonWords, RussianTypedInTheEnglishLayoutSwitches) {
  for (const std::string& word : kRussianWords) {
    const std::string typed = convert_word_layout(std::string_view(word));
    ASSERT_EQ(detect_word_script(std::string_view(typed)), Script::en) << word;
    EXPECT_TRUE(should_auto_switch(real_dictionaries(), typed, word)) << typed << " -> " << word;
  }
}

TEST(CommonWords, RussianTypedInTheRussianLayoutStays) {
  for (const std::string& word : kRussianWords) {
    const std::string converted = convert_word_layout(std::string_view(word));
    EXPECT_FALSE(should_auto_switch(real_dictionaries(), word, converted)) << word << " -> " << converted;
  }
}

TEST(CommonWords, EnglishTypedInTheRussianLayoutSwitches) {
  for (const std::string& word : kEnglishWords) {
    const std::string typed = convert_word_layout(std::string_view(word));
    ASSERT_EQ(detect_word_script(std::string_view(typed)), Script::ru) << word;
    EXPECT_TRUE(should_auto_switch(real_dictionaries(), typed, word)) << typed << " -> " << word;
  }
}

TEST(CommonWords, EnglishTypedInTheEnglishLayoutStays) {
  for (const std::string& word : kEnglishWords) {
    const std::string converted = convert_word_layout(std::string_view(word));
    EXPECT_FALSE(should_auto_switch(real_dictionaries(), word, converted)) << word << " -> " << converted;
  }
}

}  // namespace
}  // namespace velutrin::autoswitch

namespace velutrin::autoswitch {
namespace {

// Typed in the Russian layout, "the" gives "еру", itself a Russian word form
// (the dative of the letter name "ер"): both sides are words, so it stays.
TEST(CommonWords, WordsOfBothLanguagesStay) {
  EXPECT_FALSE(should_auto_switch(real_dictionaries(), "еру", "the"));
}

}  // namespace
}  // namespace velutrin::autoswitch
