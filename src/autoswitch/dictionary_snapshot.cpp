/*
 * Turns word lists into per-language hash sets and answers word and prefix lookups over the
 * built-in and user words together. Words and their prefixes are views into the same text, so a
 * prefix set adds a table but no copied characters. The built-in sets are shared between snapshots
 * by pointer, while the user sets are built anew, from copied words, with each snapshot made from
 * user lists. A lookup asks the built-in set first, if there is one, and then the user's.
 */
#include "autoswitch/dictionary_snapshot.h"

namespace velutrin::autoswitch {
namespace {

// Byte length of the first `characters` code points of UTF-8 `text`; npos
// when the text is shorter.
std::size_t prefix_bytes(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so this test finds the first byte of each
    // character. Returning at the start of the next character keeps the cut from splitting one: 5
    // characters of "привет" give 10 of its 12 bytes.
    if ((static_cast<unsigned char>(text[pos]) & 0xC0U) != 0x80U) {
      if (seen == characters) return pos;
      ++seen;
    }
  }
  return seen == characters ? text.size() : std::string_view::npos;
}

std::size_t character_count(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    if ((static_cast<unsigned char>(byte) & 0xC0U) != 0x80U) ++count;
  }
  return count;
}

}  // namespace

std::vector<std::string_view> split_word_list(std::string_view text, const StopRequested& stop) {
  std::vector<std::string_view> words;
  // A guess of 8 bytes a line to save regrowth; the vector still grows if the lines are shorter.
  words.reserve(text.size() / 8);
  std::size_t start = 0;
  std::size_t lines = 0;
  while (start < text.size()) {
    // Blank lines count here too, so a long run of them cannot put off the stop check.
    if (lines++ % kEntriesPerStopCheck == 0 && stop && stop()) return words;
    std::size_t end = text.find('\n', start);
    // A last line without a newline is still taken; start then passes the end and the loop
    // finishes.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Stripped before the empty test, so a blank line with a Windows line ending is skipped as
    // well.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) words.push_back(line);
    start = end + 1;
  }
  return words;
}

// Each word must be a view into `base`: the prefixes are cut from the words in place, and the sets
// store them as offsets from its start.
LanguageWordSets LanguageWordSets::build(std::string_view base, std::span<const std::string_view> words,
                                         std::shared_ptr<const std::string> owner, const StopRequested& stop) {
  std::vector<std::string_view> prefixes5;
  std::vector<std::string_view> prefixes6;
  // Sorted lists give long runs of one prefix; only a change is kept.
  const auto add = [](std::vector<std::string_view>& prefixes, std::string_view prefix) {
    // In an unsorted list repeats get through here, and CompactWordSet drops them later.
    if (prefixes.empty() || prefixes.back() != prefix) prefixes.push_back(prefix);
  };
  LanguageWordSets sets;
  for (std::size_t at = 0; at < words.size(); ++at) {
    if (at % kEntriesPerStopCheck == 0 && stop && stop()) return sets;
    const std::string_view word = words[at];
    const std::size_t characters = character_count(word);
    // "beginning" has 9 characters and yields "begin" and "beginn"; "running" has 7 and yields
    // only "runni"; a word of 6 yields neither.
    if (characters > 6) add(prefixes5, word.substr(0, prefix_bytes(word, 5)));
    if (characters > 8) add(prefixes6, word.substr(0, prefix_bytes(word, 6)));
  }
  sets.words = CompactWordSet::build(base, words, owner, stop);
  sets.prefixes5 = CompactWordSet::build(base, prefixes5, owner, stop);
  // Each of the three sets holds its own share of the owner, so the text lives as long as any of
  // them.
  sets.prefixes6 = CompactWordSet::build(base, prefixes6, std::move(owner), stop);
  return sets;
}

LanguageWordSets LanguageWordSets::from_words(std::span<const std::string> words) {
  OwnedWords owned = OwnedWords::copy(words);
  return build(*owned.text, owned.views, owned.text);
}

std::size_t LanguageWordSets::memory_bytes() const {
  return words.memory_bytes() + prefixes5.memory_bytes() + prefixes6.memory_bytes();
}

std::shared_ptr<const BuiltinDictionaries> BuiltinDictionaries::build(BuiltinWordLists lists,
                                                                      const StopRequested& stop) {
  const auto stopped = [&stop] { return stop && stop(); };
  auto built = std::make_shared<BuiltinDictionaries>();
  // With no owner passed, the list text itself must outlive the sets.
  built->en = LanguageWordSets::build(lists.en, split_word_list(lists.en, stop), nullptr, stop);
  // One check covers the split and the three set builds, because `stop` keeps answering true once
  // it has.
  if (stopped()) return nullptr;
  built->ru = LanguageWordSets::build(lists.ru, split_word_list(lists.ru, stop), nullptr, stop);
  // A stop during the last set left it unfinished.
  if (stopped()) return nullptr;
  return built;
}

// builtin_ has to be initialised before the two counts, since count_user_only reads it.
DictionarySnapshot::DictionarySnapshot(std::shared_ptr<const BuiltinDictionaries> builtin,
                                       const UserDictionaries& user)
    : builtin_(std::move(builtin)),
      user_en_(LanguageWordSets::from_words(user.en)),
      user_ru_(LanguageWordSets::from_words(user.ru)),
      user_only_en_(count_user_only(Language::en, user.en)),
      user_only_ru_(count_user_only(Language::ru, user.ru)) {}

std::size_t DictionarySnapshot::count_user_only(Language language, std::span<const std::string> words) const {
  const LanguageWordSets* sets = builtin(language);
  std::size_t count = 0;
  for (const std::string& word : words) count += (sets != nullptr && sets->words.contains(word)) ? 0U : 1U;
  return count;
}

// Null before the first load and after a stopped one, so callers must test the result.
const LanguageWordSets* DictionarySnapshot::builtin(Language language) const {
  if (!builtin_) return nullptr;
  return language == Language::en ? &builtin_->en : &builtin_->ru;
}

std::size_t DictionarySnapshot::word_count(Language language) const {
  // Built-in "cat", "dog" and "run" with user words "cat" and "sun" make 3 + 1 = 4.
  const LanguageWordSets* sets = builtin(language);
  // A user word that is also built in is one entry of the set, not two.
  return (sets != nullptr ? sets->words.size() : 0) + (language == Language::en ? user_only_en_ : user_only_ru_);
}

bool DictionarySnapshot::contains_word(Language language, std::string_view word) const {
  const LanguageWordSets* sets = builtin(language);
  return (sets != nullptr && sets->words.contains(word)) || user(language).words.contains(word);
}

// The prefix is looked up as given, not cut to length, so the caller passes exactly the first 5
// characters.
bool DictionarySnapshot::contains_prefix5(Language language, std::string_view prefix) const {
  const LanguageWordSets* sets = builtin(language);
  return (sets != nullptr && sets->prefixes5.contains(prefix)) || user(language).prefixes5.contains(prefix);
}

bool DictionarySnapshot::contains_prefix6(Language language, std::string_view prefix) const {
  const LanguageWordSets* sets = builtin(language);
  return (sets != nullptr && sets->prefixes6.contains(prefix)) || user(language).prefixes6.contains(prefix);
}

bool DictionarySnapshot::contains_user_word(Language language, std::string_view word) const {
  return user(language).words.contains(word);
}

// Counts the slot tables only, not the text, and includes the built-in tables that other snapshots
// may share.
std::size_t DictionarySnapshot::memory_bytes() const {
  std::size_t total = user_en_.memory_bytes() + user_ru_.memory_bytes();
  if (builtin_) total += builtin_->en.memory_bytes() + builtin_->ru.memory_bytes();
  return total;
}

}  // namespace velutrin::autoswitch
