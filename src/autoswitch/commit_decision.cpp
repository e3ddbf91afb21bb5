/*
 * Turns one finished word into a CommitDecision. Each stage either returns a complete decision or
 * falls through to the next, so the order of the stages sets their priority. The helpers above
 * decide_commit classify characters, scripts and windows, and keep nothing between calls. The
 * suppression record is only read here: the decision carries a keep or drop request for it, next
 * to the record of the word and any re-typing to be done.
 */
#include "autoswitch/commit_decision.h"

#include <algorithm>
#include <array>

#include "autoswitch/layout_conversion.h"
#include "autoswitch/switch_decision.h"
#include "autoswitch_plan/text_fold.h"
#include "autoswitch_plan/text_replacement_plan.h"
#include "autoswitch_plan/zhe_to_colon_plan.h"
#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

// Compared for equality with a lowered file name, so an entry with a capital letter would never
// match.
constexpr std::array<std::string_view, 21> kTerminalPrograms{
    "wt.exe",       "cmd.exe",      "wsl.exe",      "ssh.exe",      "pwsh.exe",     "bash.exe",
    "hyper.exe",    "tabby.exe",    "kitty.exe",    "putty.exe",    "mintty.exe",   "xshell.exe",
    "wezterm.exe",  "termius.exe",  "xshell7.exe",  "conhost.exe",  "terminal.exe", "netcatty.exe",
    "alacritty.exe", "powershell.exe", "windowsterminal.exe"};
// Searched for as substrings of the lowered title, so a longer word that contains an entry matches
// too. Entries must be lower-case.
constexpr std::array<std::string_view, 16> kTerminalTitleWords{
    "terminal", "command prompt", "powershell", "pwsh", "cmd",    "ssh",      "shell",    "tmux",
    "bash",     "zsh",            "wsl",        "ubuntu", "debian", "git bash", "netcatty", "termius"};

// Bytes outside A to Z pass through unchanged, which keeps multi-byte UTF-8 sequences in titles
// and paths intact.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string script_code(std::string_view text) { return std::string(script_name(detect_word_script(text))); }

// Any script other than en or ru gives nullopt, and callers then skip the dictionary lookup or
// fall back to another language.
std::optional<Language> language_of_script(std::string_view text) {
  switch (detect_word_script(text)) {
    case Script::en: return Language::en;
    case Script::ru: return Language::ru;
    default: return std::nullopt;
  }
}

// Gives the trimmed, lower-case form in which SuppressionRecord holds its two texts. Both sides
// must use the same form or a record would never match.
std::string normalized(std::string_view text) { return unicode::to_lower(unicode::trim(text)); }

// Decides where the token ends in decide_commit. Digits and the characters maps_to_letter accepts
// count, so they stay in the token even at the end of the word.
bool is_word_letter(char32_t c) {
  return is_ascii_letter(c) || is_cyrillic_letter(c) || (c >= U'0' && c <= U'9') || maps_to_letter(c);
}

// Unlike is_word_letter this refuses the digits 0 to 9, so a word containing one is never taken
// for a Shift slip.
bool is_alphabetic(char32_t c) {
  return is_ascii_letter(c) || is_cyrillic_letter(c) || (unicode::is_alphanumeric(c) && !(c >= U'0' && c <= U'9'));
}

char32_t lower_of(char32_t c) {
  // Latin and the basic Cyrillic letters are nearly every letter typed: they
  // are lowered here without the full case table, which allocates.
  if (c >= U'A' && c <= U'Z') return c + (U'a' - U'A');
  if (c >= U'\u0410' && c <= U'\u042F') return c + (U'\u0430' - U'\u0410');
  if (c < 0x80 || (c >= U'\u0430' && c <= U'\u044F')) return c;
  const std::u32string lowered = autoswitch_plan::to_lower(std::u32string(1, c));
  // A lower-case form of several characters does not fit the return type; the character then comes
  // back unchanged and so counts as not capital.
  return lowered.size() == 1 ? lowered[0] : c;
}

// The Xxxx form of a word typed with Shift held a key or two too long
// (HEllo, THE), or nothing.
std::optional<std::u32string> accidental_shift_form(std::u32string_view word) {
  // Two-letter words are left alone, since both letters may well be meant as capitals.
  if (word.size() < 3) return std::nullopt;
  if (!std::all_of(word.begin(), word.end(), is_alphabetic)) return std::nullopt;
  // Counts only the capitals at the start: Hello gives 1, HEllo 2, THE 3, HELLO 5. The middle two
  // pass the range test below.
  std::size_t capitals = 0;
  while (capitals < word.size() && lower_of(word[capitals]) != word[capitals]) ++capitals;
  if (capitals < 2 || capitals > 3) return std::nullopt;
  // A capital after the leading run, as in HEllO, rules the word out.
  for (std::size_t i = capitals; i < word.size(); ++i) {
    if (lower_of(word[i]) != word[i]) return std::nullopt;
  }
  // The first letter keeps its case and the rest is lowered, so THE becomes The.
  std::u32string corrected(1, word[0]);
  corrected += autoswitch_plan::to_lower(word.substr(1));
  return corrected;
}

// Leaves the decision with no replacement, the suppression record kept and no switch counted.
// Callers that need more set those fields afterwards.
CommitDecision record_only(CommitOutcome outcome, CommitRecord record) {
  CommitDecision decision;
  decision.outcome = outcome;
  decision.record = std::move(record);
  return decision;
}

}  // namespace

bool is_terminal_like(const ForegroundWindowInfo& foreground) {
  const std::string path = ascii_lower(foreground.process_path);
  // Accepts both separators. With none, the whole path is taken as the file name.
  const std::size_t slash = path.find_last_of("\\/");
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path that ends in a separator leaves an empty file name, so the whole path is compared
  // instead.
  const std::string_view name = file.empty() ? std::string_view(path) : std::string_view(file);
  if (std::find(kTerminalPrograms.begin(), kTerminalPrograms.end(), name) != kTerminalPrograms.end()) return true;
  const std::string title = ascii_lower(foreground.title);
  return std::any_of(kTerminalTitleWords.begin(), kTerminalTitleWords.end(),
                     [&](std::string_view word) { return title.find(word) != std::string::npos; });
}

SuppressionCheck check_suppression(const std::optional<SuppressionRecord>& record, std::string_view word,
                                   std::string_view other, Millis now, platform::Hwnd foreground) {
  if (!record) return {};
  // Age is tested before the window, so a stale record is dropped whichever window asks. A record
  // exactly kSuppressionLifetime old still counts as fresh.
  if (now - record->at > kSuppressionLifetime) return {false, true};
  // A zero handle on either side means the window is unknown and does not block a match. A
  // different known window leaves the record waiting for its own window.
  if (foreground != 0 && record->window != 0 && foreground != record->window) return {};
  // A match also asks for the drop, so one record holds back one conversion.
  if (normalized(word) == record->shown && normalized(other) == record->replaced) return {true, true};
  return {};
}

// Settings and dictionaries are dereferenced without a test and must not be null; only the
// foreground pointer may be.
CommitDecision decide_commit(const CommitInputs& in) {
  const EngineSettings& settings = *in.settings;
  const DictionarySnapshot& dictionaries = *in.dictionaries;
  const std::string& word = in.word;
  // This runs on the keyboard-hook thread for every finished word: the word
  // is decoded once, and texts that only some outcomes need are built there.
  const std::u32string word32 = utf8_to_utf32(word);
  const auto typed_text = [&] { return word + in.delimiter; };
  // Counts characters, not bytes: a two-letter Cyrillic word is 4 bytes in UTF-8 but counts 2. The
  // delimiter adds to the count only when it is already in the document.
  const auto erase_count = [&] {
    return word32.size() + (in.in_doc ? autoswitch_plan::count_characters(in.delimiter) : 0);
  };

  // Terminals: shell commands are typed in the English layout on purpose.
  if ((settings.accidental_shift_correction || settings.auto_layout_switch) && settings.skip_terminals &&
      in.foreground != nullptr && !in.foreground->is_own && in.foreground->terminal_like) {
    const std::string converted = convert_word_layout(std::string_view(word));
    const auto word_language = language_of_script(word);
    const auto converted_language = language_of_script(converted);
    const bool shell_word = word_language == Language::en && is_shell_command_word(word);
    const bool typed_user_word = word_language && is_user_dictionary_word(dictionaries, word, *word_language);
    const bool converted_user_word =
        converted_language && is_user_dictionary_word(dictionaries, converted, *converted_language);
    // The one way past this test is a word whose converted form is in the user's dictionary, while
    // the typed form is neither there nor a shell command. Such a word still goes through the
    // later stages.
    if (shell_word || typed_user_word || !converted_user_word) {
      return record_only(CommitOutcome::terminal_skip,
                         {word, converted, script_code(word), script_code(converted), in.delimiter, true});
    }
  }

  if (settings.auto_layout_switch && settings.zhe_to_colon) {
    if (const auto plan = autoswitch_plan::plan_zhe_to_colon(word, in.delimiter)) {
      // Strips the delimiter from the end of the plan, so that the suppression check compares
      // words alone. With a space as delimiter, a plan "a: " gives the core "a:".
      const std::string core =
          std::string_view(*plan).ends_with(in.delimiter) ? plan->substr(0, plan->size() - in.delimiter.size()) : *plan;
      const SuppressionCheck check = check_suppression(in.suppression, word, core, in.now, in.foreground_window);
      if (check.suppressed) {
        CommitDecision decision = record_only(
            CommitOutcome::zhe_suppressed, {word, core, script_code(word), script_code(core), in.delimiter, false});
        decision.suppression = SuppressionUpdate::drop;
        return decision;
      }
      const std::string typed = typed_text();
      CommitDecision decision = record_only(
          CommitOutcome::zhe_to_colon,
          {core, typed, std::string(language_code(in.focus_language)), script_code(typed), "", false});
      // An exact_text replacement carries its own erase count, so typed and erase_count must
      // describe the same characters.
      decision.replacement = PlannedReplacement{PlannedReplacement::Kind::exact_text, typed, *plan, "",
                                                in.focus_language, false, true, erase_count()};
      decision.suppression = check.drop ? SuppressionUpdate::drop : SuppressionUpdate::keep;
      return decision;
    }
  }

  if (settings.auto_layout_switch && !settings.text_replacements.empty()) {
    const std::string typed = typed_text();
    // The rules see the word together with its delimiter. This stage does not consult the
    // suppression record and leaves it as it is.
    if (const auto plan = autoswitch_plan::plan_text_replacement(typed, settings.text_replacements)) {
      // A target with no en or ru script takes the focus language, and a source with none takes
      // the language chosen for the target.
      const Language target = language_of_script(plan->rule.target).value_or(in.focus_language);
      const Language source = language_of_script(plan->rule.source).value_or(target);
      CommitDecision decision =
          record_only(CommitOutcome::text_replacement,
                      {plan->replacement, typed, std::string(language_code(target)),
                       std::string(language_code(source)), "", false});
      decision.replacement = PlannedReplacement{PlannedReplacement::Kind::exact_text, typed, plan->replacement,
                                                "", target, false, false, erase_count()};
      decision.rule_source = plan->rule.source;
      decision.rule_target = plan->rule.target;
      return decision;
    }
  }

  if (settings.accidental_shift_correction) {
    if (const auto corrected32 = accidental_shift_form(word32)) {
      const std::string corrected = utf32_to_utf8(*corrected32);
      const auto language = language_of_script(corrected);
      // Only a corrected form the dictionaries know is used, so an unknown abbreviation stays as
      // typed and goes on to the layout stages. This stage runs even with the automatic switch
      // off.
      if (language && is_known_word_form(dictionaries, corrected, *language)) {
        const std::string code(language_code(*language));
        CommitDecision decision =
            record_only(CommitOutcome::accidental_shift, {corrected, word, code, code, in.delimiter, false});
        // When the delimiter is already in the document it must be erased with the word, because
        // it is typed again after the replacement.
        decision.replacement = PlannedReplacement{PlannedReplacement::Kind::recent_word, word, corrected,
                                                  in.delimiter, *language, in.in_doc, false, 0};
        return decision;
      }
    }
  }

  if (!settings.auto_layout_switch) {
    // The converted form is recorded although nothing is typed, so that a revert by Shift has a
    // text to put in.
    const std::string converted = convert_word_layout(std::string_view(word));
    return record_only(CommitOutcome::switch_off,
                       {word, converted, script_code(word), script_code(converted), in.delimiter, true});
  }

  // The token is the word without trailing characters that are no word
  // letters; they are put back after the conversion.
  std::size_t token_end = word32.size();
  while (token_end > 0 && !is_word_letter(word32[token_end - 1])) --token_end;
  if (token_end == 0) {
    const std::string code = script_code(word);
    return record_only(CommitOutcome::empty_token, {word, word, code, code, in.delimiter, true});
  }
  // Nearly every word is all token: it is then the word itself.
  const std::u32string_view token32 = std::u32string_view(word32).substr(0, token_end);
  // The token stays a prefix of the word; commit_log_lines relies on its byte length to find the
  // trailing part.
  std::string token = token_end == word32.size() ? word : utf32_to_utf8(token32);
  const std::string trailing = utf32_to_utf8(std::u32string_view(word32).substr(token_end));
  const std::u32string alt32 = convert_word_layout(token32);
  const std::string alt = utf32_to_utf8(alt32);
  const std::string word_lang(script_name(detect_word_script(token32)));
  const Script alt_script = detect_word_script(std::u32string_view(alt32));
  const std::string alt_lang(script_name(alt_script));

  // Compares token and alt without the trailing characters, so these do not affect whether a
  // reverted word is recognised.
  const SuppressionCheck check = check_suppression(in.suppression, token, alt, in.now, in.foreground_window);
  if (check.suppressed) {
    CommitDecision decision =
        record_only(CommitOutcome::suppressed, {word, alt, word_lang, alt_lang, in.delimiter, false});
    decision.suppression = SuppressionUpdate::drop;
    decision.token = std::move(token);
    return decision;
  }
  const SuppressionUpdate stale = check.drop ? SuppressionUpdate::drop : SuppressionUpdate::keep;

  if (!should_auto_switch(dictionaries, token, alt)) {
    // Here alt gets the trailing characters back, so a revert restores the whole word and not just
    // the token.
    CommitDecision decision =
        record_only(CommitOutcome::kept, {word, alt + trailing, word_lang, alt_lang, in.delimiter, true});
    decision.suppression = stale;
    decision.token = std::move(token);
    return decision;
  }
  const std::string replacement = alt + trailing;
  const Language target = alt_script == Script::ru ? Language::ru : Language::en;
  // Text and alt, and their languages, change places compared with the kept outcome: for ghbdtn
  // turned into привет, text is привет with ru and alt is ghbdtn with en.
  CommitDecision decision =
      record_only(CommitOutcome::replaced, {replacement, word, alt_lang, word_lang, in.delimiter, true});
  decision.replacement = PlannedReplacement{PlannedReplacement::Kind::recent_word, word, replacement, in.delimiter,
                                            target, in.in_doc, false, 0};
  decision.suppression = stale;
  // Set for this outcome alone; Shift corrections and text replacements do not count as switches.
  decision.count_switch = true;
  decision.token = std::move(token);
  return decision;
}

}  // namespace velutrin::autoswitch
