// Whether a finished word was typed in the wrong layout: pure functions over
// the word, its conversion and one dictionary snapshot.
#pragma once

#include <string_view>

#include "autoswitch/dictionary_snapshot.h"
#include "autoswitch/language.h"

namespace velutrin::autoswitch {

inline constexpr std::size_t kLongestSwitchableWord = 24;

[[nodiscard]] bool is_dictionary_word(const DictionarySnapshot& dictionaries, std::string_view word, Language language);

// The word, or its stem once one of the language's endings is taken off
// (repeatedly, the stem at least 4 characters), is a dictionary word.
[[nodiscard]] bool is_known_word_form(const DictionarySnapshot& dictionaries, std::string_view word, Language language);

// Longer than 6 characters, and its first 6 or first 5 characters begin a
// longer dictionary word.
[[nodiscard]] bool matches_dictionary_prefix(const DictionarySnapshot& dictionaries, std::string_view word,
                                             Language language);

[[nodiscard]] bool is_shell_command_word(std::string_view word);

[[nodiscard]] bool is_user_dictionary_word(const DictionarySnapshot& dictionaries, std::string_view word,
                                           Language language);

// `converted` is convert_word_layout(word). True when the typed word should
// be replaced by it.
[[nodiscard]] bool should_auto_switch(const DictionarySnapshot& dictionaries, std::string_view word,
                                      std::string_view converted);

}  // namespace velutrin::autoswitch
