#include "switch_accuracy.h"

#include <algorithm>

#include "autoswitch/layout_conversion.h"
#include "autoswitch/switch_decision.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

void sort_by_count(std::vector<ScoredWord>& words) {
  std::ranges::sort(words, [](const ScoredWord& a, const ScoredWord& b) {
    return a.count != b.count ? a.count > b.count : a.word < b.word;
  });
}

bool is_letters_only(std::string_view text) {
  const Script script = detect_word_script(text);
  return script == Script::en || script == Script::ru;
}

}  // namespace

std::optional<Language> corpus_word_language(std::string_view word) {
  bool ascii = false;
  for (const char32_t c : utf8_to_utf32(word)) {
    if (is_cyrillic_letter(c)) return Language::ru;
    ascii = ascii || is_ascii_letter(c);
  }
  return ascii ? std::optional(Language::en) : std::nullopt;
}

LanguageAccuracy measure_accuracy(const DictionarySnapshot& dictionaries, const std::vector<CorpusWord>& words) {
  LanguageAccuracy accuracy;
  for (const CorpusWord& entry : words) {
    accuracy.words += entry.count;
    ++accuracy.distinct;
    // In its own layout the word is converted only to be judged; it must stay.
    const std::string converted = convert_word_layout(std::string_view(entry.word));
    if (should_auto_switch(dictionaries, entry.word, converted)) {
      accuracy.false_switches += entry.count;
      accuracy.false_switch_words.push_back({entry.word, entry.word, converted, entry.count});
    }
    // In the other layout the same keys give `converted`; switching it back
    // must give the word again.
    const std::string back = convert_word_layout(std::string_view(converted));
    const bool switchable = is_letters_only(converted) && is_letters_only(back) && back == entry.word;
    if (!switchable) continue;
    accuracy.switchable += entry.count;
    if (should_auto_switch(dictionaries, converted, back)) {
      accuracy.recalled += entry.count;
    } else {
      accuracy.missed_words.push_back({entry.word, converted, back, entry.count});
    }
  }
  sort_by_count(accuracy.false_switch_words);
  sort_by_count(accuracy.missed_words);
  return accuracy;
}

}  // namespace velutrin::autoswitch
