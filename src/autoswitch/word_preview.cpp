#include "autoswitch/word_preview.h"

#include <algorithm>
#include <array>

#include "autoswitch/layout_conversion.h"
#include "autoswitch/switch_decision.h"
#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

struct ScoreTable {
  std::u32string_view vowels;
  std::span<const std::u32string_view> common;
  std::span<const std::u32string_view> impossible;
};

constexpr std::array<std::u32string_view, 21> kEnglishCommon{U"th", U"he", U"in", U"er", U"an", U"re", U"on",
                                                             U"at", U"en", U"nd", U"st", U"to", U"ed", U"ou",
                                                             U"ea", U"ng", U"sh", U"ch", U"ck", U"tion", U"ing"};
constexpr std::array<std::u32string_view, 4> kEnglishImpossible{U"jj", U"ww", U"yy", U"qz"};
constexpr std::array<std::u32string_view, 27> kRussianCommon{
    U"ст", U"но", U"то", U"на", U"ен", U"ов", U"ни", U"ра", U"ко", U"по", U"пр", U"не", U"ро", U"го",
    U"ос", U"ал", U"во", U"ре", U"ли", U"об", U"ть", U"ый", U"ий", U"про", U"ого", U"ени", U"ост"};
constexpr std::array<std::u32string_view, 8> kRussianImpossible{U"йй", U"ьы", U"ыь", U"аы",
                                                                U"уы", U"оы", U"жы", U"шы"};
constexpr std::u32string_view kRussianConsonants = U"бвгджзйклмнпрстфхцчшщ";

ScoreTable table_of(Language language) {
  if (language == Language::en) return {U"aeiouy", kEnglishCommon, kEnglishImpossible};
  return {U"аеёиоуыэюя", kRussianCommon, kRussianImpossible};
}

bool contains_any(std::u32string_view text, std::span<const std::u32string_view> pieces) {
  return std::any_of(pieces.begin(), pieces.end(),
                     [&](std::u32string_view piece) { return text.find(piece) != std::u32string_view::npos; });
}

std::optional<Language> language_of(Script script) {
  if (script == Script::en) return Language::en;
  if (script == Script::ru) return Language::ru;
  return std::nullopt;
}

std::int32_t score_if_language(const DictionarySnapshot& dictionaries, std::string_view text, Script script) {
  const auto language = language_of(script);
  return language ? score_word_plausibility(dictionaries, text, *language) : 0;
}

}  // namespace

std::u32string keep_word_letters(std::u32string_view text) {
  std::u32string letters;
  for (const char32_t c : text) {
    if (is_ascii_letter(c) || is_cyrillic_letter(c)) letters.push_back(c);
  }
  return letters;
}

std::int32_t score_word_plausibility(const DictionarySnapshot& dictionaries, std::string_view text,
                                     Language language) {
  const std::string lowered = unicode::to_lower(utf32_to_utf8(keep_word_letters(utf8_to_utf32(text))));
  const std::u32string letters = utf8_to_utf32(lowered);
  const std::size_t n = letters.size();
  if (n == 0) return 0;
  const bool known = dictionaries.contains_word(language, lowered);
  const ScoreTable table = table_of(language);
  const bool has_vowel = letters.find_first_of(table.vowels) != std::u32string::npos;
  if (n == 1) return known ? 50 : 5;
  if (n == 2) return (has_vowel ? 20 : 3) + (known ? 34 : 0);
  std::int32_t score = known ? 45 : 0;
  score += has_vowel ? 14 : -25;
  if (contains_any(letters, table.common)) score += 16;
  if (language == Language::ru && n >= 6 && letters.find_first_not_of(kRussianConsonants) == std::u32string::npos) {
    score -= 22;
  }
  if (contains_any(letters, table.impossible)) score -= 18;
  if (n >= 4) score += 6;
  if (n >= 7) score += 4;
  return score;
}

WordPreview preview_word(const DictionarySnapshot& dictionaries, std::string_view argument) {
  WordPreview preview;
  preview.word = std::string(unicode::trim(argument));
  const Script detected = detect_word_script(std::string_view(preview.word));
  preview.detected_lang = std::string(script_name(detected));
  preview.converted = convert_word_layout(std::string_view(preview.word));
  const Script converted = detect_word_script(std::string_view(preview.converted));
  preview.converted_lang = std::string(script_name(converted));
  preview.should_auto_switch = should_auto_switch(dictionaries, preview.word, preview.converted);
  const std::string word_lower = unicode::to_lower(preview.word);
  const std::string converted_lower = unicode::to_lower(preview.converted);
  preview.in_en_dict = !word_lower.empty() && dictionaries.contains_word(Language::en, word_lower);
  preview.in_ru_dict = !word_lower.empty() && dictionaries.contains_word(Language::ru, word_lower);
  preview.converted_in_en_dict = !converted_lower.empty() && dictionaries.contains_word(Language::en, converted_lower);
  preview.converted_in_ru_dict = !converted_lower.empty() && dictionaries.contains_word(Language::ru, converted_lower);
  preview.word_score = score_if_language(dictionaries, preview.word, detected);
  preview.converted_score = score_if_language(dictionaries, preview.converted, converted);

  const auto unknown = [](Script script) { return script == Script::mixed || script == Script::other; };
  if (preview.word.empty()) {
    preview.reason = "empty_word";
  } else if (preview.converted.empty()) {
    preview.reason = "no_conversion";
  } else if (preview.converted == preview.word) {
    preview.reason = "same_after_conversion";
  } else if (unknown(detected) || unknown(converted)) {
    preview.reason = "mixed_or_unknown_script";
  } else if (preview.should_auto_switch) {
    preview.reason = "would_auto_switch";
  } else {
    preview.reason = "would_keep_layout";
  }
  return preview;
}

Json to_json(const WordPreview& preview) {
  return Json{{"word", preview.word},
              {"detected_lang", preview.detected_lang},
              {"converted", preview.converted},
              {"converted_lang", preview.converted_lang},
              {"should_auto_switch", preview.should_auto_switch},
              {"in_en_dict", preview.in_en_dict},
              {"in_ru_dict", preview.in_ru_dict},
              {"converted_in_en_dict", preview.converted_in_en_dict},
              {"converted_in_ru_dict", preview.converted_in_ru_dict},
              {"word_score", preview.word_score},
              {"converted_score", preview.converted_score},
              {"reason", preview.reason}};
}

}  // namespace velutrin::autoswitch
