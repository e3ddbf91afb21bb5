// One immutable view of every dictionary the switch decision reads: the
// built-in word lists of both languages with their prefix sets, and the
// user's words. A reload builds a new snapshot and swaps it in whole, so a
// lookup never sees a set that is empty or half filled.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "autoswitch/compact_word_set.h"
#include "autoswitch/language.h"

namespace velutrin::autoswitch {

// Newline-separated lower-case words, one a line.
struct BuiltinWordLists {
  std::string_view en;
  std::string_view ru;
};

// A language's words with the first 5 characters of every word longer than 6
// and the first 6 characters of every word longer than 8.
struct LanguageWordSets {
  CompactWordSet words;
  CompactWordSet prefixes5;
  CompactWordSet prefixes6;

  // `stop` as for CompactWordSet::build: a stopped build is unfinished.
  [[nodiscard]] static LanguageWordSets build(std::string_view base, std::span<const std::string_view> words,
                                              std::shared_ptr<const std::string> owner = nullptr,
                                              const StopRequested& stop = {});
  [[nodiscard]] static LanguageWordSets from_words(std::span<const std::string> words);
  [[nodiscard]] std::size_t memory_bytes() const;
};

// The built-in lists, indexed once for the life of the process.
struct BuiltinDictionaries {
  LanguageWordSets en;
  LanguageWordSets ru;

  // Null when `stop` said stop before the build was done.
  [[nodiscard]] static std::shared_ptr<const BuiltinDictionaries> build(BuiltinWordLists lists,
                                                                        const StopRequested& stop = {});
};

struct UserDictionaries {
  std::vector<std::string> en;
  std::vector<std::string> ru;
  friend bool operator==(const UserDictionaries&, const UserDictionaries&) = default;
};

class DictionarySnapshot {
 public:
  DictionarySnapshot() = default;
  DictionarySnapshot(std::shared_ptr<const BuiltinDictionaries> builtin, const UserDictionaries& user);

  // Lookups take lower-case words.
  [[nodiscard]] bool contains_word(Language language, std::string_view word) const;
  [[nodiscard]] bool contains_prefix5(Language language, std::string_view prefix) const;
  [[nodiscard]] bool contains_prefix6(Language language, std::string_view prefix) const;
  [[nodiscard]] bool contains_user_word(Language language, std::string_view word) const;

  [[nodiscard]] std::size_t memory_bytes() const;
  // Entries of the language's word set, built-in and user words together.
  [[nodiscard]] std::size_t word_count(Language language) const;

 private:
  [[nodiscard]] const LanguageWordSets* builtin(Language language) const;
  // The user's words that are not built in as well.
  [[nodiscard]] std::size_t count_user_only(Language language, std::span<const std::string> words) const;
  [[nodiscard]] const LanguageWordSets& user(Language language) const {
    return language == Language::en ? user_en_ : user_ru_;
  }

  std::shared_ptr<const BuiltinDictionaries> builtin_;
  LanguageWordSets user_en_;
  LanguageWordSets user_ru_;
  std::size_t user_only_en_{0};
  std::size_t user_only_ru_{0};
};

// Splits a word list into its lines (views into `text`), skipping blank
// lines. Once `stop` says stop, the lines come back unfinished.
[[nodiscard]] std::vector<std::string_view> split_word_list(std::string_view text, const StopRequested& stop = {});

}  // namespace velutrin::autoswitch
