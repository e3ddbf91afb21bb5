/*
 * Decides whether a typed word was meant for the other keyboard layout, by weighing it against its
 * converted form. should_auto_switch first drops unsuitable words, then asks the user's
 * dictionary, then looks for known word forms, and only at the end compares prefixes. An earlier
 * test settles the matter, so the order of the tests is part of the rule. The dictionary helpers
 * expect lower-cased text; the public functions lower-case their argument before calling them.
 */
#include "autoswitch/switch_decision.h"

#include <algorithm>
#include <array>

#include "autoswitch/layout_conversion.h"
#include "autoswitch_plan/text_fold.h"
#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

namespace fold = velutrin::autoswitch_plan;

// Endings that known_form_of_lowered may take off a word before looking up the stem. All are
// lower-case, as the text they are compared with.
constexpr std::array<std::string_view, 6> kEnglishEndings{"ing", "ed", "es", "ies", "s", "'s"};
constexpr std::array<std::string_view, 29> kRussianEndings{
    "иями", "ями", "ами", "ого", "ему", "ыми", "иях", "ях", "ах", "ов", "ев", "ом", "ем", "ой", "ою",
    "ей",   "ия",  "ья",  "ье",  "ию",  "ью",  "иям", "ям", "а",  "у",  "е",  "ы",  "и",  "ю"};

constexpr std::array<std::string_view, 51> kShellCommandWords{
    "cd",   "cp",   "df",   "du",   "ls",   "mv",   "rg",    "rm",    "awk",   "cat",   "env",
    "git",  "man",  "npm",  "npx",  "pwd",  "scp",  "sed",   "ssh",   "tar",   "top",   "vim",
    "zsh",  "bash", "curl", "echo", "exit", "find", "grep",  "head",  "htop",  "kill",  "less",
    "nano", "sudo", "tail", "tmux", "wget", "yarn", "alias", "chmod", "chown", "clear", "mkdir",
    "rsync", "touch", "which", "docker", "python", "whoami", "history"};

// Counts the bytes that start a UTF-8 character, that is, those not of the form 10xxxxxx, and
// returns where the character after the wanted ones begins. For "при" and 2 characters that is
// byte 4. A text with no more characters than asked for gives its full size.
std::size_t byte_length_of_characters(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if ((static_cast<unsigned char>(text[pos]) & 0xC0U) != 0x80U) {
      if (seen == characters) return pos;
      ++seen;
    }
  }
  return text.size();
}

std::size_t count_capitals_if(std::u32string_view word, bool (*script)(char32_t)) {
  return static_cast<std::size_t>(
      std::count_if(word.begin(), word.end(), [&](char32_t c) { return is_capital(c) && script(c); }));
}

// Latin and Cyrillic capitals are counted apart with these two tests; a capital between the two
// ranges counts for neither.
bool ascii(char32_t c) { return c < 0x80; }
bool cyrillic(char32_t c) { return c >= 0x400; }

bool is_dictionary_word_lowered(const DictionarySnapshot& dictionaries, std::string_view lowered, Language language) {
  return dictionaries.contains_word(language, lowered);
}

// The helpers below take text already lower-cased: the decision lower-cases
// each of its two words once, not once per test.
bool known_form_of_lowered(const DictionarySnapshot& dictionaries, std::string_view lowered, Language language) {
  if (dictionaries.contains_word(language, lowered)) return true;
  const auto endings = language == Language::en ? std::span<const std::string_view>(kEnglishEndings)
                                                : std::span<const std::string_view>(kRussianEndings);
  for (const std::string_view ending : endings) {
    // The size test keeps an ending from being taken for a whole word.
    if (ending.size() >= lowered.size() || !std::string_view(lowered).ends_with(ending)) continue;
    // An ending is removed as often as it repeats at the end, so "glass" less "s" becomes "gla".
    std::string_view stem = lowered;
    while (stem.ends_with(ending)) stem.remove_suffix(ending.size());
    // Stems of three characters or fewer prove too little: "walked" leads to a lookup of "walk",
    // while "asked" leaves "ask" and is not looked up. A failed stem does not end the search; the
    // remaining endings are still tried.
    if (fold::count_characters(stem) > 3 && dictionaries.contains_word(language, stem)) return true;
  }
  return false;
}

// Needs at least seven characters, so both prefixes are shorter than the word itself. A match on
// either the first six or the first five is enough.
bool prefix_of_lowered(const DictionarySnapshot& dictionaries, std::string_view text, Language language) {
  if (fold::count_characters(text) <= 6) return false;
  return dictionaries.contains_prefix6(language, text.substr(0, byte_length_of_characters(text, 6))) ||
         dictionaries.contains_prefix5(language, text.substr(0, byte_length_of_characters(text, 5)));
}

}  // namespace

bool is_dictionary_word(const DictionarySnapshot& dictionaries, std::string_view word, Language language) {
  return is_dictionary_word_lowered(dictionaries, unicode::to_lower(word), language);
}

bool is_known_word_form(const DictionarySnapshot& dictionaries, std::string_view word, Language language) {
  return known_form_of_lowered(dictionaries, unicode::to_lower(word), language);
}

bool matches_dictionary_prefix(const DictionarySnapshot& dictionaries, std::string_view word, Language language) {
  return prefix_of_lowered(dictionaries, unicode::to_lower(word), language);
}

bool is_shell_command_word(std::string_view word) {
  // Compared in place: the commit runs on the hook thread.
  return std::any_of(kShellCommandWords.begin(), kShellCommandWords.end(), [word](std::string_view command) {
    // The sizes must be compared first, because std::equal reads as many characters from `word` as
    // the command has. Only ASCII capitals of `word` are folded, so "Git" matches "git".
    return command.size() == word.size() && std::equal(command.begin(), command.end(), word.begin(), [](char a, char b) {
             return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
  });
}

bool is_user_dictionary_word(const DictionarySnapshot& dictionaries, std::string_view word, Language language) {
  return dictionaries.contains_user_word(language, unicode::to_lower(unicode::trim(word)));
}

// `converted` is the same word as the other layout would have typed it. True means that the
// converted form should replace the typed one.
bool should_auto_switch(const DictionarySnapshot& dictionaries, std::string_view word, std::string_view converted) {
  if (converted.empty() || converted == word) return false;
  const std::u32string typed = utf8_to_utf32(word);
  if (typed.empty() || typed.size() > kLongestSwitchableWord) return false;
  // Two or more capitals of one script suggest an abbreviation or a name in mixed case: "GitHub"
  // is left alone, "Ghbdtn" goes on.
  if (count_capitals_if(typed, ascii) > 1 || count_capitals_if(typed, cyrillic) > 1) return false;

  const Script typed_script = detect_word_script(std::u32string_view(typed));
  const Script converted_script = detect_word_script(converted);
  const auto as_language = [](Script script) -> std::optional<Language> {
    if (script == Script::en) return Language::en;
    if (script == Script::ru) return Language::ru;
    return std::nullopt;
  };
  const std::optional<Language> source = as_language(typed_script);
  const std::optional<Language> target = as_language(converted_script);
  if (!source || !target) return false;

  // Comes before the dictionaries, so a shell command stays as typed even when its converted form
  // is a word of the user's.
  if (*source == Language::en && is_shell_command_word(word)) return false;
  const std::string typed_lower = unicode::to_lower(word);
  const std::string converted_lower = unicode::to_lower(converted);
  // The typed word is asked about first: if the user's dictionary holds both forms, the text stays
  // as it is.
  if (dictionaries.contains_user_word(*source, unicode::trim(typed_lower))) return false;
  if (dictionaries.contains_user_word(*target, unicode::trim(converted_lower))) return true;

  const bool typed_known = known_form_of_lowered(dictionaries, typed_lower, *source);
  const bool converted_known = known_form_of_lowered(dictionaries, converted_lower, *target);
  // For two Latin letters a known Russian form wins even if the typed pair is known too: "yt"
  // becomes "не" whenever "не" is known.
  if (*source == Language::en && *target == Language::ru && typed.size() == 2 && converted_known) return true;
  // When both forms are known, the typed one is kept.
  if (converted_known) return !typed_known;
  if (typed_known) return false;
  // Neither form is known here, so the beginnings decide. "ghbdtnbr" becomes "приветик" if the
  // dictionary has a prefix "привет" or "приве" and none for "ghbdtn" or "ghbdt".
  return prefix_of_lowered(dictionaries, converted_lower, *target) &&
         !prefix_of_lowered(dictionaries, typed_lower, *source);
}

}  // namespace velutrin::autoswitch
