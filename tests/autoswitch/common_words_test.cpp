// Common words with the real generated lists: typed in the wrong layout they
// switch back, typed in the right layout they stay. The tables hold words of
// every length, the most frequent short words included: those are where the
// two languages' lists meet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "autoswitch/builtin_word_lists.h"
#include "autoswitch/layout_conversion.h"
#include "autoswitch/switch_decision.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

const DictionarySnapshot& real_dictionaries() {
  static const auto snapshot =
      std::make_shared<const DictionarySnapshot>(BuiltinDictionaries::build(builtin_word_lists()), UserDictionaries{});
  return *snapshot;
}

bool switches(std::string_view typed) {
  return should_auto_switch(real_dictionaries(), typed, convert_word_layout(typed));
}

const std::vector<std::string> kEnglishWords{
    // one and two letters
    "a", "I", "in", "if", "is", "it", "on", "at", "of", "to", "be", "we", "he", "me", "my", "so", "no", "do", "go",
    "up", "us", "am", "an", "as", "or", "by",
    // three
    "the", "and", "you", "but", "for", "not", "are", "was", "can", "all", "one", "has", "had", "his", "how", "get",
    "who", "now", "new", "out", "way", "day", "see", "use", "any", "may", "say", "too", "why", "yes", "let", "put",
    "try", "ask", "big", "old", "man", "got", "him", "she", "our", "its", "did",
    // four and more, inflected forms too
    "that", "with", "have", "this", "from", "they", "will", "what", "your", "when", "them", "some", "time", "more",
    "just", "like", "into", "next", "want", "know", "there", "would", "other", "which", "their", "think", "about",
    "today", "world", "hello", "thanks", "please", "people", "window", "because", "morning", "letter", "program",
    "working", "question", "answer", "friend", "house", "thing", "great", "water", "little", "number", "system",
    "keyboard", "computer", "different", "important", "information", "typed", "switches", "worked", "meetings"};

// Russian words whose every letter types an English letter: the letters
// х ъ ж э б ю ё type punctuation there, so words with them stay by rule.
const std::vector<std::string> kRussianWords{
    // one and two letters
    "и", "в", "с", "к", "у", "о", "я", "а", "не", "на", "по", "он", "то", "до", "да", "мы", "вы", "ты", "из", "за",
    "ни", "ну", "от", "со", "ко", "во", "ли", "но", "им", "ей", "ой",
    // three
    "что", "как", "для", "все", "его", "она", "они", "мой", "там", "тут", "где", "кто", "нет", "еще", "вот", "мне",
    "так", "раз", "два", "три", "сам", "сто", "дом", "год", "тем",
    // four and more, inflected forms too
    "стал", "надо", "если", "тогда", "меня", "него", "теперь", "того", "очень", "когда", "только", "сейчас", "сегодня",
    "человек", "привет", "потом", "проверка", "программа", "клавиатура", "говорит", "сказал", "написали", "говорить",
    "нигде", "время", "город", "места", "словами", "столами", "делает", "думать", "вопрос", "машина", "письмо",
    "утро", "вечер", "друг", "новый", "слово", "пример", "помогите", "станет", "ищет", "ведет", "дает", "остается",
    "Москва", "Пушкин"};

// Typed on the same keys in the other layout, each word switches back to
// itself; `typed_script` is the script the other layout gives.
void expect_switch_back(const std::vector<std::string>& words, Script typed_script) {
  for (const std::string& word : words) {
    const std::string typed = convert_word_layout(std::string_view(word));
    ASSERT_EQ(detect_word_script(std::string_view(typed)), typed_script) << word;
    EXPECT_TRUE(switches(typed)) << typed << " -> " << word;
    EXPECT_EQ(convert_word_layout(std::string_view(typed)), word);
  }
}

TEST(CommonWords, TypedInTheOtherLayoutTheySwitchBack) {
  expect_switch_back(kEnglishWords, Script::ru);
  expect_switch_back(kRussianWords, Script::en);
}

TEST(CommonWords, TypedInTheirOwnLayoutTheyStay) {
  for (const auto* words : {&kEnglishWords, &kRussianWords}) {
    for (const std::string& word : *words) EXPECT_FALSE(switches(word)) << word;
  }
}

// A letter typed alone switches only when it is no word of its own language
// and its key types a word of the other: the Russian one-letter words typed
// in the English layout, and "a" and "I" typed in the Russian layout.
TEST(CommonWords, SingleLettersSwitchOnlyToAOneLetterWord) {
  const std::u32string russian_words = U"авикосуя";
  const std::u32string english_words = U"ai";
  for (char32_t letter = U'a'; letter <= U'z'; ++letter) {
    const std::string typed = utf32_to_utf8(std::u32string(1, letter));
    const bool to_russian_word = russian_words.find(*en_to_ru(letter)) != std::u32string::npos;
    const bool english_word = english_words.find(letter) != std::u32string::npos;
    EXPECT_EQ(switches(typed), to_russian_word && !english_word) << typed;
  }
  for (char32_t letter = U'а'; letter <= U'я'; ++letter) {
    const auto key = ru_to_en(letter);
    if (!key || !is_ascii_letter(*key)) continue;  // punctuation in the English layout
    const std::string typed = utf32_to_utf8(std::u32string(1, letter));
    const bool to_english_word = english_words.find(*key) != std::u32string::npos;
    const bool russian_word = russian_words.find(letter) != std::u32string::npos;
    EXPECT_EQ(switches(typed), to_english_word && !russian_word) << typed;
  }
}

// Capitals as they come at the start of a sentence change nothing.
TEST(CommonWords, SentenceCapitalsSwitchLikeTheLowerCaseWord) {
  for (const std::string_view word : {"The", "In", "If", "It", "But", "Next"}) {
    EXPECT_TRUE(switches(convert_word_layout(word))) << word;
    EXPECT_FALSE(switches(word)) << word;
  }
  for (const std::string_view word : {"И", "В", "Не", "Что", "Когда"}) {
    EXPECT_TRUE(switches(convert_word_layout(word))) << word;
    EXPECT_FALSE(switches(word)) << word;
  }
}

}  // namespace
}  // namespace velutrin::autoswitch
