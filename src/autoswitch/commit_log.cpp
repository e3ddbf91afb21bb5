/*
 * Rebuilds log lines from a finished CommitDecision without deciding anything itself. Most
 * outcomes give a trace of the input followed by lines of their own, read back from the decision's
 * record, token and rule fields. Since the record swaps its text and alt sides when a word was
 * replaced, each case must pick the fields that suit its outcome. A second function logs single
 * typed characters with the current buffer.
 */
#include "autoswitch/commit_log.h"

#include <algorithm>

#include "autoswitch/log_text.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

EngineLogLine debug(std::string text) { return {EngineLogLine::Kind::debug, "", std::move(text)}; }
EngineLogLine trace(std::string category, std::string text) {
  return {EngineLogLine::Kind::trace, std::move(category), std::move(text)};
}

// `text` without `suffix` at its end.
std::string_view without_suffix(std::string_view text, std::string_view suffix) {
  // A text without the suffix comes back whole, as it does for an empty suffix. The result is a
  // view and must not outlive the text.
  return text.ends_with(suffix) ? text.substr(0, text.size() - suffix.size()) : text;
}

}  // namespace

std::vector<EngineLogLine> commit_log_lines(const CommitLogInputs& in) {
  const CommitDecision& decision = in.decision;
  const CommitRecord& record = decision.record;
  std::vector<EngineLogLine> lines;
  // Returns before the commit trace, so a word typed in a terminal window is not written by this
  // function. A null window is logged with an empty title and process.
  if (decision.outcome == CommitOutcome::terminal_skip) {
    const std::string title = in.window != nullptr ? in.window->title : std::string();
    const std::string process = in.window != nullptr ? in.window->process_path : std::string();
    lines.push_back(debug("commit skipped auto-switch in terminal-like window title=" + quote_for_log(title) +
                          " process=" + quote_for_log(process)));
    return lines;
  }
  lines.push_back(trace("commit", "word=" + quote_for_log(in.word) + " delimiter=" + quote_for_log(in.delimiter) +
                                      " in_doc=" + (in.in_doc ? "true" : "false")));

  // The token's trailing characters ride on the alternative in the record.
  const std::string_view trailing = std::string_view(in.word).substr(std::min(decision.token.size(), in.word.size()));
  // The trailing part above is cut by byte length: a 7-byte word with a 6-byte token leaves its
  // last byte. The min keeps substr from throwing should the token be longer than the word.
  const auto word_line = [&](std::string_view alt, std::string_view word_lang, std::string_view alt_lang) {
    return debug("commit word=" + quote_for_log(in.word) + " token=" + quote_for_log(decision.token) +
                 " alt=" + quote_for_log(alt) + " delimiter=" + quote_for_log(in.delimiter) +
                 " word_lang=" + std::string(word_lang) + " alt_lang=" + std::string(alt_lang));
  };
  switch (decision.outcome) {
    case CommitOutcome::zhe_to_colon:
      // The replacement is optional and is tested before it is dereferenced.
      if (decision.replacement) {
        lines.push_back(debug("zhe to colon replacement source=" + quote_for_log(decision.replacement->word) +
                              " replacement=" + quote_for_log(decision.replacement->replacement)));
      }
      break;
    case CommitOutcome::text_replacement:
      lines.push_back(debug("text replacement source=" + quote_for_log(decision.rule_source) +
                            " target=" + quote_for_log(decision.rule_target) +
                            " replacement=" + quote_for_log(record.text)));
      break;
    case CommitOutcome::accidental_shift:
      // In this record alt is the word as typed and text the corrected one, hence the order.
      lines.push_back(
          debug("accidental Shift corrected word=" + quote_for_log(record.alt) + " -> " + quote_for_log(record.text)));
      lines.push_back(trace("commit", "action=accidental_shift word=" + quote_for_log(record.alt) + " -> " +
                                          quote_for_log(record.text)));
      break;
    case CommitOutcome::suppressed:
      // The record of a suppressed word holds alt without trailing characters, so nothing has to
      // be cut off.
      lines.push_back(word_line(record.alt, record.lang, record.alt_lang));
      lines.push_back(debug("auto-switch suppressed after manual double-shift"));
      break;
    case CommitOutcome::kept:
      // The word line shows the bare alternative to match the token, while the trace below keeps
      // the full text with its trailing characters.
      lines.push_back(word_line(without_suffix(record.alt, trailing), record.lang, record.alt_lang));
      lines.push_back(debug("auto-switch kept word"));
      lines.push_back(trace("commit", "action=keep token=" + quote_for_log(decision.token) +
                                          " alt=" + quote_for_log(record.alt) + " should_switch=false"));
      break;
    case CommitOutcome::replaced:
      // After a replacement the converted word is in text and the typed word's language in
      // alt_lang, so both are read the other way round from the kept case.
      lines.push_back(word_line(without_suffix(record.text, trailing), record.alt_lang, record.lang));
      lines.push_back(debug("auto-switch replaced word"));
      lines.push_back(trace("commit", "action=replace_scheduled token=" + quote_for_log(decision.token) + " -> " +
                                          quote_for_log(record.text) + " langs " + record.alt_lang + "/" +
                                          record.lang));
      break;
    // These add no line of their own. Terminal skips have already returned above; the others leave
    // just the commit trace.
    case CommitOutcome::terminal_skip:
    case CommitOutcome::zhe_suppressed:
    case CommitOutcome::switch_off:
    case CommitOutcome::empty_token:
      break;
  }
  return lines;
}

// Quotes the buffer once for both lines. The one-character view points at the by-value parameter,
// which lives until the function returns.
std::vector<EngineLogLine> typed_character_log_lines(char32_t c, std::string_view word) {
  const std::string buffer = quote_for_log(word);
  return {debug("buffer=" + buffer),
          trace("type", "ch='" + utf32_to_utf8(std::u32string_view(&c, 1)) + "' buffer=" + buffer)};
}

}  // namespace velutrin::autoswitch
