/*
 * Replaces text in the focused application by injecting Backspaces and then the new text, and
 * moves that application to another keyboard layout. The three replace methods share one path:
 * check the arguments, pause, release modifiers, erase, type, wait for the application to catch
 * up, release modifiers again. Typing prefers key presses of the target layout and falls back to
 * Unicode events when a character has no key or the layout does not take. Every batch goes through
 * send_with_retries, which resumes at the first event not yet accepted. A batch still incomplete
 * after that sets refused_, which stays set until take_refused reads it.
 */
#include "autoswitch/retyper.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iostream>

#include "input/own_input_markers.h"
#include "autoswitch/layout_conversion.h"
#include "autoswitch_plan/text_fold.h"
#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::autoswitch {
namespace {

namespace vk = platform::vk;
using platform::KeyEvent;

// Pauses around the steps of one replacement. With the layout already in place and nothing
// refused, a six-letter word takes 40 + 45 + 3 ms plus a settle time of 250 ms, 338 ms in all.
constexpr Millis kBeforeErase{40};
constexpr Millis kAfterBackspaces{45};
constexpr Millis kAfterAttach{6};
constexpr Millis kBetweenRetries{1};
constexpr Millis kAfterLayoutText{3};
// How long the focused application gets to take up a layout request before
// the text goes out as Unicode instead.
constexpr Millis kLayoutPoll{5};
// Ten waits of 5 ms, so at most about 50 ms are spent before the Unicode fallback.
constexpr int kLayoutPolls = 10;

// Letters and digits need no table because their virtual-key codes equal the ASCII codes of the
// capitals and digits: 'q' gives 0x51 without Shift, 'Q' gives 0x51 with it. A character with no
// key here yields none, which makes type_layout_text send the whole text as Unicode.
std::optional<LayoutKey> us_key(char32_t c) {
  if (c >= U'a' && c <= U'z') return LayoutKey{static_cast<platform::VirtualKey>(c - U'a' + 0x41), false};
  if (c >= U'A' && c <= U'Z') return LayoutKey{static_cast<platform::VirtualKey>(c), true};
  if (c >= U'0' && c <= U'9') return LayoutKey{static_cast<platform::VirtualKey>(c), false};
  switch (c) {
    case U' ': return LayoutKey{vk::space, false};
    case U'\t': return LayoutKey{vk::tab, false};
    case U'\r': case U'\n': return LayoutKey{vk::enter, false};
    case U'!': return LayoutKey{0x31, true};
    case U'@': return LayoutKey{0x32, true};
    case U'#': return LayoutKey{0x33, true};
    case U'$': return LayoutKey{0x34, true};
    case U'%': return LayoutKey{0x35, true};
    case U'^': return LayoutKey{0x36, true};
    case U'&': return LayoutKey{0x37, true};
    case U'*': return LayoutKey{0x38, true};
    case U'(': return LayoutKey{0x39, true};
    case U')': return LayoutKey{0x30, true};
    case U';': return LayoutKey{vk::oem_1, false};
    case U':': return LayoutKey{vk::oem_1, true};
    case U'=': return LayoutKey{vk::oem_plus, false};
    case U'+': return LayoutKey{vk::oem_plus, true};
    case U',': return LayoutKey{vk::oem_comma, false};
    case U'<': return LayoutKey{vk::oem_comma, true};
    case U'-': return LayoutKey{vk::oem_minus, false};
    case U'_': return LayoutKey{vk::oem_minus, true};
    case U'.': return LayoutKey{vk::oem_period, false};
    case U'>': return LayoutKey{vk::oem_period, true};
    case U'/': return LayoutKey{vk::oem_2, false};
    case U'?': return LayoutKey{vk::oem_2, true};
    case U'`': return LayoutKey{vk::oem_3, false};
    case U'~': return LayoutKey{vk::oem_3, true};
    case U'[': return LayoutKey{vk::oem_4, false};
    case U'{': return LayoutKey{vk::oem_4, true};
    case U'\\': return LayoutKey{vk::oem_5, false};
    case U'|': return LayoutKey{vk::oem_5, true};
    case U']': return LayoutKey{vk::oem_6, false};
    case U'}': return LayoutKey{vk::oem_6, true};
    case U'\'': return LayoutKey{vk::oem_7, false};
    case U'"': return LayoutKey{vk::oem_7, true};
    default: return std::nullopt;
  }
}

// A window handle as the system's tools show it: "0x" and upper-case hex digits.
std::string hex_handle(platform::Hwnd window) {
  // Sixteen hex digits hold any 64-bit value, so to_chars cannot run out of room. It writes
  // neither a prefix nor capitals, hence the "0x" and the toupper below; a zero handle comes out
  // as "0x0".
  std::array<char, 2 + 16> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), static_cast<std::uint64_t>(window), 16).ptr;
  std::string text = "0x";
  for (const char* c = digits.data(); c != end; ++c) text.push_back(static_cast<char>(std::toupper(*c)));
  return text;
}

// Every key this class builds carries the marker, so that code watching the keyboard can tell it
// from the user's own typing. For Unicode events `key` is 0 and `scan` holds a UTF-16 unit instead
// of a scan code.
KeyEvent key_event(platform::VirtualKey key, std::uint16_t scan, std::uint32_t flags) {
  return KeyEvent{key, scan, flags, 0, std::uint64_t{input::AUTOSWITCH_INPUT_MARKER}};
}

// Any language other than ru gets the US English layout.
std::string layout_id(Language language) { return language == Language::ru ? "00000419" : "00000409"; }

}  // namespace

// A Cyrillic letter is looked up by the US character on the same key: 'й' becomes 'q' and then key
// 0x51.
std::optional<LayoutKey> char_to_layout_key(char32_t c, Language language) {
  if (language == Language::ru) {
    if (is_cyrillic_letter(c)) {
      const auto us = ru_to_en(c);
      return us ? us_key(*us) : std::nullopt;
    }
    if (en_to_ru(c)) return std::nullopt;  // that key gives a Cyrillic letter here
  }
  // Reached for English, and in Russian for characters whose US key does not produce a Cyrillic
  // letter, such as digits and the space.
  return us_key(c);
}

// The replace methods call this before touching anything, so a refusal leaves the text as it was.
// An empty delimiter passes; a line break does not, even as a single character.
bool can_retype_word(std::string_view word, std::string_view delimiter) {
  for (const char32_t c : utf8_to_utf32(word)) {
    if (unicode::is_white_space(c)) return false;
  }
  return autoswitch_plan::count_characters(delimiter) <= 1 && delimiter.find_first_of("\r\n") == std::string_view::npos;
}

// The cap keeps the multiplication small for any input and changes no result, since 1000
// characters are far beyond the upper limit. Ten characters give 180 ms, raised to 250; twenty
// give 360; sixty give 1080, cut to 900.
Millis settle_time(std::size_t characters) {
  const std::size_t capped = std::min<std::size_t>(characters, 1000);
  return std::clamp(Millis(static_cast<Millis::rep>(capped) * 18), Millis(250), Millis(900));
}

// The ports are references, so the objects behind them must outlive the Retyper.
Retyper::Retyper(RetyperPorts ports) : ports_(ports), focus_(ports.windows, ports.layouts) {}

// Maps through the layout of the focused window at the moment of the call, so the answer can
// change after a layout switch.
std::uint16_t Retyper::scan_code_of(platform::VirtualKey key) {
  return static_cast<std::uint16_t>(ports_.layouts.map_virtual_key_ex(key, platform::mapvk::vk_to_vsc, focus_.focus_layout()));
}

bool Retyper::focus_uses(Language language) { return focus_.focus_layout_language() == language; }

// The caret is checked after the sleep, not before, because the user may move it during those 40
// ms. An empty check counts as "still in place".
bool Retyper::pause_before_erase(const CaretCheck& caret_in_place) {
  ports_.sleeper.sleep_for(kBeforeErase);
  if (!caret_in_place || caret_in_place()) return true;
  // Backspaces now would eat whatever is before the caret's new place.
  if (ports_.log.enabled()) ports_.log.trace("replace", "skipped: the caret moved");
  return false;
}

// The delimiter is typed after the converted word in either case; `erase_delimiter` only says
// whether it is already in the application and has to be erased first. A false result before the
// Backspaces means that nothing was changed.
bool Retyper::replace_recent_word(std::string_view word, std::string_view converted, std::string_view delimiter,
                                  Language target, bool erase_delimiter, const CaretCheck& caret_in_place) {
  if (word.empty() || converted.empty() || word == converted || !can_retype_word(word, delimiter)) return false;
  // Counted in characters, not bytes, because one Backspace removes a two-byte Cyrillic letter
  // whole. "ghbdtn" and a space give 7 Backspaces with `erase_delimiter` and 6 without.
  const std::size_t erase = autoswitch_plan::count_characters(word) +
                            (erase_delimiter ? autoswitch_plan::count_characters(delimiter) : 0);
  if (!pause_before_erase(caret_in_place)) return false;
  // A modifier still held down would turn the injected keys into shortcuts; Ctrl+Backspace, for
  // one, erases a whole word in many editors.
  ports_.modifiers.release_all_modifiers();
  // On failure the delimiter is not typed here: a delimiter key held back
  // for the re-typing goes back to the application with the other held keys.
  if (!send_backspaces(erase)) {
    ports_.log.error("replace_recent_word", "backspace injection failed");
    ports_.modifiers.release_all_modifiers();
    return false;
  }
  const std::string text = std::string(converted) + std::string(delimiter);
  if (!type_layout_text(text, target, false)) {
    ports_.log.error("replace_recent_word", "text injection failed");
    // Best effort: put back what was erased rather than leave a hole.
    type_unicode_text(std::string(word) + (erase_delimiter ? std::string(delimiter) : std::string()));
    ports_.modifiers.release_all_modifiers();
    if (ports_.log.enabled()) {
      ports_.log.trace("replace", "from=" + std::string(word) + " to=" + std::string(converted) +
                                      " ok=false (text injection)");
    }
    return false;
  }
  // The injected keys may still be waiting in the application's queue. The time to work through
  // them comes before the next layout request, which could otherwise change how they are read.
  ports_.sleeper.sleep_for(settle_time(autoswitch_plan::count_characters(text)));
  activate_keyboard_layout(target);
  ports_.modifiers.release_all_modifiers();
  if (ports_.log.enabled()) {
    ports_.log.trace("replace", "from=" + std::string(word) + " to=" + std::string(converted) +
                                    " ok=true lang=" + std::string(language_code(target)));
  }
  return true;
}

// There is no delimiter and no caret check here: the word is taken to end at the caret. If typing
// fails after the erase, the original word is put back as Unicode.
bool Retyper::replace_current_word(std::string_view word, std::string_view converted, Language target) {
  if (word.empty() || !can_retype_word(word, "") || converted.empty() || converted == word) return false;
  ports_.sleeper.sleep_for(kBeforeErase);
  ports_.modifiers.release_all_modifiers();
  if (!send_backspaces(autoswitch_plan::count_characters(word))) {
    ports_.log.error("replace_current_word", "backspace injection failed");
    ports_.modifiers.release_all_modifiers();
    return false;
  }
  if (!type_layout_text(converted, target, false)) {
    ports_.log.error("replace_current_word", "text injection failed");
    type_unicode_text(word);
    ports_.modifiers.release_all_modifiers();
    return false;
  }
  ports_.sleeper.sleep_for(settle_time(autoswitch_plan::count_characters(converted)));
  activate_keyboard_layout(target);
  ports_.modifiers.release_all_modifiers();
  return true;
}

// `erase_count` is used as given and not compared with the length of `source`, so the caller must
// supply the number of characters to remove. With `use_unicode` false, type_layout_text still
// requests the layout of `language`; what is left out is the second request after the settle time.
bool Retyper::replace_exact_text(std::string_view source, std::string_view replacement, Language language,
                                 bool use_unicode, std::size_t erase_count, const CaretCheck& caret_in_place) {
  if (source.empty() || replacement.empty() || source == replacement) return false;
  if (!pause_before_erase(caret_in_place)) return false;
  ports_.modifiers.release_all_modifiers();
  if (!send_backspaces(erase_count)) {
    ports_.log.error("replace_exact_text_with_mode", "backspace injection failed");
    ports_.modifiers.release_all_modifiers();
    return false;
  }
  if (!type_layout_text(replacement, language, use_unicode)) {
    ports_.log.error("replace_exact_text_with_mode", "text injection failed");
    ports_.modifiers.release_all_modifiers();
    return false;
  }
  ports_.sleeper.sleep_for(settle_time(autoswitch_plan::count_characters(replacement)));
  ports_.modifiers.release_all_modifiers();
  return true;
}

// Each Backspace is a press and a release, so 3 characters make 6 events in a single batch. A
// count of zero succeeds at once, without the pause.
bool Retyper::send_backspaces(std::size_t count) {
  if (count == 0) return true;
  const std::uint16_t scan = scan_code_of(vk::back);
  std::vector<KeyEvent> events;
  events.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    events.push_back(key_event(vk::back, scan, 0));
    events.push_back(key_event(vk::back, scan, platform::keyeventf::keyup));
  }
  const bool sent = send_input_batch("backspace", events);
  // Gives the application time to erase before the new text arrives; the wait also follows a
  // refused batch.
  ports_.sleeper.sleep_for(kAfterBackspaces);
  return sent;
}

// All characters are turned into keys before the first one is sent, so the choice between keys and
// Unicode is made for the text as a whole.
bool Retyper::type_layout_text(std::string_view text, Language language, bool force_unicode) {
  if (force_unicode) return type_unicode_text(text);
  activate_keyboard_layout(language);
  const std::u32string characters = utf8_to_utf32(text);
  std::vector<LayoutKey> keys;
  keys.reserve(characters.size());
  for (const char32_t c : characters) {
    const auto key = char_to_layout_key(c, language);
    // One character without a key sends the entire text as Unicode; nothing has been typed at this
    // point.
    if (!key) return type_unicode_text(text);
    keys.push_back(*key);
  }
  if (keys.empty()) return true;
  // An application that ignores or defers the layout request would read the
  // keys in its old layout and get the same wrong word again.
  for (int poll = 0; !focus_uses(language); ++poll) {
    if (poll == kLayoutPolls) return type_unicode_text(text);
    ports_.sleeper.sleep_for(kLayoutPoll);
  }
  // Scan codes are looked up only after the wait above, because scan_code_of maps through the
  // focused window's layout, which is now the target one.
  const std::uint16_t shift_scan = scan_code_of(vk::shift);
  std::vector<KeyEvent> events;
  for (const LayoutKey& key : keys) {
    const std::uint16_t scan = scan_code_of(key.vk);
    // Shift is pressed and released around each key that needs it, so it never carries over to the
    // next. "Ab" becomes 6 events: Shift down, A down, A up, Shift up, B down, B up.
    if (key.shift) events.push_back(key_event(vk::shift, shift_scan, 0));
    events.push_back(key_event(key.vk, scan, 0));
    events.push_back(key_event(key.vk, scan, platform::keyeventf::keyup));
    if (key.shift) events.push_back(key_event(vk::shift, shift_scan, platform::keyeventf::keyup));
  }
  const bool sent = send_input_batch("layout-text", events);
  ports_.sleeper.sleep_for(kAfterLayoutText);
  return sent || type_unicode_text(text);
}

// Does not depend on the keyboard layout. A character outside the Basic Multilingual Plane takes
// two UTF-16 units and therefore four events.
bool Retyper::type_unicode_text(std::string_view text) {
  if (text.empty()) return true;
  std::vector<KeyEvent> events;
  for (const char16_t unit : utf8_to_utf16(text)) {
    events.push_back(key_event(0, unit, platform::keyeventf::unicode));
    events.push_back(key_event(0, unit, platform::keyeventf::unicode | platform::keyeventf::keyup));
  }
  return send_input_batch("unicode-text", events);
}

// Returns how many events were accepted, counted from the front. last_error_ is written only on a
// refusal, so after a success it still holds the error of an earlier call.
std::uint32_t Retyper::send_input_logged(std::string_view name, std::span<const platform::InputRecord> events) {
  const platform::SendInputResult result = ports_.injection.send_input(events);
  if (result.accepted < events.size()) {
    last_error_ = result.error.describe();
    if (ports_.log.enabled()) log_refusal(name, result.accepted, events.size());
  }
  return result.accepted;
}

// Reads last_error_, so the caller must set it first. With no focus target the window and thread
// are logged as 0.
void Retyper::log_refusal(std::string_view name, std::uint32_t accepted, std::size_t count) {
  const std::string sent = std::string(name) + " sent " + std::to_string(accepted) + "/" + std::to_string(count);
  const std::optional<FocusTarget> focus = focus_.focus_target();
  const ForegroundWindowInfo window = focus_.foreground_info();
  const std::string line = sent + " last_os_error=" + last_error_ + " hwnd=" + hex_handle(focus ? focus->window : 0) +
                           " target_tid=" + std::to_string(focus ? focus->thread : 0) +
                           " self_tid=" + std::to_string(ports_.messages.current_thread_id()) +
                           " title=" + window.title + " process=" + window.process_path +
                           " velutrin=" + (window.is_own ? "true" : "false");
  ports_.log.debug("SendInput " + line);
  ports_.log.trace("SendInput", line);
  // Seen at once by whoever runs the program from a console while debugging.
  std::cerr << "[velutrin] SendInput " + sent + ": " + last_error_ + "\n" << std::flush;
}

// An empty batch counts as sent, since 0 of 0 events went out.
bool Retyper::send_input_batch(std::string_view name, const std::vector<KeyEvent>& events) {
  return send_input_batch_counted(name, events) == events.size();
}

std::size_t Retyper::send_input_batch_counted(std::string_view name, const std::vector<KeyEvent>& events) {
  return send_input_batch_counted(name, std::vector<platform::InputRecord>(events.begin(), events.end()));
}

std::size_t Retyper::send_input_batch_counted(std::string_view name, const std::vector<platform::InputRecord>& events) {
  const std::size_t sent = send_with_retries(name, events);
  // Set only once every retry has been used up. Later successes do not clear it, and several
  // refusals before take_refused show up as one.
  if (sent < events.size()) refused_.store(true);
  return sent;
}

// Returns the index of the first event not sent, and keeps the order throughout. Of 10 events the
// first call may accept 4; the attached retries start at event 4, and if they accept 3 and then
// none, the single sends go on from event 7.
std::size_t Retyper::send_with_retries(std::string_view name, std::span<const platform::InputRecord> events) {
  if (events.empty()) return 0;
  const std::span<const platform::InputRecord> all(events);
  std::size_t sent = send_input_logged(name, all);
  if (sent >= events.size()) return events.size();
  if (ports_.log.enabled()) {
    ports_.log.trace("SendInput", sent > 0 ? std::string(name) + " initial batch partially sent " +
                                                  std::to_string(sent) + "/" + std::to_string(events.size())
                                            : std::string(name) + " batch failed; retry with foreground attach");
  }
  const platform::ThreadId self = ports_.messages.current_thread_id();
  const std::optional<FocusTarget> focus = focus_.focus_target();
  const platform::ThreadId target = focus ? focus->thread : 0;
  bool attached = false;
  // Attaching joins this thread's input state to that of the focused thread. It is skipped when
  // there is no target or the target is this thread itself.
  if (target != 0 && target != self && ports_.windows.attach_thread_input(self, target, true)) {
    attached = true;
    ports_.sleeper.sleep_for(kAfterAttach);
  } else if (ports_.log.enabled()) {
    ports_.log.trace("SendInput", std::string(name) + " foreground attach unavailable self_tid=" +
                                      std::to_string(self) + " target_tid=" + std::to_string(target));
  }
  // Every return from here on goes through finish, because an attachment left in place would keep
  // the two threads' input tied together.
  const auto finish = [&](std::size_t result) {
    if (attached) ports_.windows.attach_thread_input(self, target, false);
    return result;
  };
  while (sent < events.size()) {
    const std::uint32_t accepted =
        send_input_logged(std::string(name) + "-attach-" + std::to_string(sent), all.subspan(sent));
    if (sent + accepted >= events.size()) return finish(events.size());
    // Stopping at zero keeps the loop finite: every other round moves `sent` forward.
    if (accepted == 0) break;
    sent += accepted;
    ports_.sleeper.sleep_for(kBetweenRetries);
  }
  if (ports_.log.enabled()) {
    ports_.log.trace("SendInput", std::string(name) + " falling back to single-event resend from offset=" +
                                      std::to_string(sent) + " remaining=" + std::to_string(events.size() - sent));
  }
  for (std::size_t i = sent; i < events.size(); ++i) {
    if (send_input_logged(std::string(name) + "-retry-" + std::to_string(i), all.subspan(i, 1)) != 1) {
      if (ports_.log.enabled()) {
        ports_.log.trace("SendInput", std::string(name) + " retry idx=" + std::to_string(i) +
                                          " failed last_os_error=" + last_error_);
      }
      // Stops at the first failure rather than skipping it, so that a release is never sent
      // without its press and the returned count stays a true prefix.
      return finish(i);
    }
    ports_.sleeper.sleep_for(kBetweenRetries);
  }
  return finish(events.size());
}

// Windows keeps a layout per thread, so activating it here does not change the focused
// application; its window gets a request of its own. The results are ignored, and type_layout_text
// checks for itself whether the layout took. A layout that cannot be loaded leaves everything
// unchanged.
void Retyper::activate_keyboard_layout(Language language) {
  const auto layout = ports_.layouts.load_keyboard_layout(layout_id(language), platform::klf::activate);
  if (!layout) return;
  (void)ports_.layouts.activate_keyboard_layout(*layout, 0);
  if (const auto focus = focus_.focus_target()) {
    (void)ports_.layouts.request_layout_change(focus->window, *layout);
  }
}

// Decided by the focused window's layout, not by that of the calling thread.
void Retyper::toggle_layout() {
  activate_keyboard_layout(focus_.focus_layout_language() == Language::ru ? Language::en : Language::ru);
}

}  // namespace velutrin::autoswitch
