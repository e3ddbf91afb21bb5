// How well the switch decision does on running text: each corpus word is
// typed once in its own layout (it must stay) and once in the other layout
// (it must switch back to the word), weighted by how often it occurs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autoswitch/dictionary_snapshot.h"
#include "autoswitch/language.h"

namespace velutrin::autoswitch {

struct CorpusWord {
  std::string word;
  std::uint64_t count = 0;
};

// A word with what it was typed as and turned into, and how often.
struct ScoredWord {
  std::string word;
  std::string typed;
  std::string result;
  std::uint64_t count = 0;
};

struct LanguageAccuracy {
  std::uint64_t words = 0;
  std::uint64_t distinct = 0;
  std::uint64_t false_switches = 0;
  std::uint64_t recalled = 0;
  // Words whose other-layout form is letters of one alphabet: the rest hold
  // punctuation there (х, ж, б, ю... or an apostrophe) and always stay.
  std::uint64_t switchable = 0;
  // Most frequent first; misses only of switchable words.
  std::vector<ScoredWord> false_switch_words;
  std::vector<ScoredWord> missed_words;

  [[nodiscard]] double false_switch_share() const { return words ? double(false_switches) / double(words) : 0; }
  [[nodiscard]] double recall() const { return words ? double(recalled) / double(words) : 0; }
  [[nodiscard]] double recall_ceiling() const { return words ? double(switchable) / double(words) : 0; }
};

// The language of a corpus word: Russian when it holds a Cyrillic letter,
// English when it holds an ASCII letter; neither gives nothing.
[[nodiscard]] std::optional<Language> corpus_word_language(std::string_view word);

[[nodiscard]] LanguageAccuracy measure_accuracy(const DictionarySnapshot& dictionaries,
                                                const std::vector<CorpusWord>& words);

}  // namespace velutrin::autoswitch
