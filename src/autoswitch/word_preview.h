// How the engine would judge one word, for the settings page: the word's
// script, its conversion, the live switch decision, dictionary lookups and
// a plausibility score for each form. Nothing is typed or switched; the
// score serves only this preview, never the live decision.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "autoswitch/dictionary_snapshot.h"
#include "autoswitch/language.h"
#include "common/json_write.h"

namespace velutrin::autoswitch {

// The ASCII and Cyrillic letters of the text, in order; everything else dropped.
[[nodiscard]] std::u32string keep_word_letters(std::u32string_view text);

// How much the text looks like a word of `language`: known words, vowels and
// common letter pairs raise it, impossible pairs and consonant runs lower it.
[[nodiscard]] std::int32_t score_word_plausibility(const DictionarySnapshot& dictionaries, std::string_view text,
                                                   Language language);

struct WordPreview {
  std::string word;
  std::string detected_lang;
  std::string converted;
  std::string converted_lang;
  bool should_auto_switch{false};
  bool in_en_dict{false};
  bool in_ru_dict{false};
  bool converted_in_en_dict{false};
  bool converted_in_ru_dict{false};
  std::int32_t word_score{0};
  std::int32_t converted_score{0};
  std::string reason;
  friend bool operator==(const WordPreview&, const WordPreview&) = default;
};

[[nodiscard]] WordPreview preview_word(const DictionarySnapshot& dictionaries, std::string_view argument);

// The record `AutoswitchWordPreview`, fields in order.
[[nodiscard]] Json to_json(const WordPreview& preview);

}  // namespace velutrin::autoswitch
