// Small word lists for tests that judge words without the 30 MB built-in ones.
#pragma once

#include <memory>
#include <string_view>

#include "autoswitch/dictionary_snapshot.h"

namespace velutrin::autoswitch::testing {

// Supplies a few English and Russian words, one to a line, as built-in lists, alone or built into
// a snapshot with the user's own dictionaries.
inline constexpr std::string_view kFixtureEnglish =
    "a\nhello\nkeyboard\nthe\nmy\nworld\nnot\nto\nis\nyt\nns\ngit\nusa\ntesting\nexample\nkeyboards\ninformation\n";
// "не" and "ты" share their keys with "yt" and "ns" above, so both readings are listed words.
inline constexpr std::string_view kFixtureRussian =
    "привет\nне\nты\nкак\nдела\nгугл\nпример\nтестирование\nслово\nмир\nэто\nхорошо\n";

inline BuiltinWordLists fixture_word_lists() { return {kFixtureEnglish, kFixtureRussian}; }

inline std::shared_ptr<const DictionarySnapshot> fixture_snapshot(const UserDictionaries& user = {}) {
  return std::make_shared<const DictionarySnapshot>(BuiltinDictionaries::build(fixture_word_lists()), user);
}

}  // namespace velutrin::autoswitch::testing
