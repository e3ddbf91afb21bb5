// Erasing a word in the focused application and typing its replacement,
// either as key presses of the target layout or as Unicode characters, and
// switching the layout of the focused window. Every call blocks for tens to
// hundreds of milliseconds: it runs on worker threads, never on a hook thread.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autoswitch/engine_log.h"
#include "autoswitch/focus_probe.h"
#include "autoswitch/language.h"
#include "autoswitch/modifier_release.h"
#include "common/sleeper.h"
#include "platform/input_injection.h"
#include "platform/thread_messages.h"

namespace velutrin::autoswitch {

struct LayoutKey {
  platform::VirtualKey vk{0};
  bool shift{false};
  friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
};

// The US key (and Shift) that types `c` in the layout of `language`.
[[nodiscard]] std::optional<LayoutKey> char_to_layout_key(char32_t c, Language language);

// No white space in the word, and a delimiter of at most one character
// that is no line break.
[[nodiscard]] bool can_retype_word(std::string_view word, std::string_view delimiter);

// 18 ms per typed character, at least 250 ms, at most 900 ms.
[[nodiscard]] Millis settle_time(std::size_t characters);

// Asked after the pause before erasing: false when the caret may have left
// the word since it was decided; nothing is then erased or typed.
using CaretCheck = std::function<bool()>;

struct RetyperPorts {
  platform::InputInjection& injection;
  platform::KeyboardLayouts& layouts;
  platform::WindowSystem& windows;
  platform::ThreadMessages& messages;
  Sleeper& sleeper;
  ModifierRelease& modifiers;
  EngineLog& log;
};

class Retyper {
 public:
  explicit Retyper(RetyperPorts ports);

  // A committed word: erase it (and its delimiter when `erase_delimiter`),
  // type `converted` and the delimiter, switch the layout.
  bool replace_recent_word(std::string_view word, std::string_view converted, std::string_view delimiter,
                           Language target, bool erase_delimiter, const CaretCheck& caret_in_place = {});
  // The word still being typed.
  bool replace_current_word(std::string_view word, std::string_view converted, Language target);
  // A fixed number of characters, typed in `language` or as Unicode; no layout switch.
  bool replace_exact_text(std::string_view source, std::string_view replacement, Language language, bool use_unicode,
                          std::size_t erase_count, const CaretCheck& caret_in_place = {});

  bool send_backspaces(std::size_t count);
  bool type_layout_text(std::string_view text, Language language, bool force_unicode);
  bool type_unicode_text(std::string_view text);
  // One batch; partial acceptance is retried attached to the focus thread,
  // then event by event.
  bool send_input_batch(std::string_view name, const std::vector<platform::KeyEvent>& events);
  // The same; returns how many of the events were sent, in order, from the first.
  std::size_t send_input_batch_counted(std::string_view name, const std::vector<platform::KeyEvent>& events);
  // Keys and clicks (the user's sent again after a hold).
  std::size_t send_input_batch_counted(std::string_view name, const std::vector<platform::InputRecord>& events);
  // Whether a batch was refused (not wholly sent after every retry) since the last call.
  [[nodiscard]] bool take_refused() { return refused_.exchange(false); }
  void activate_keyboard_layout(Language language);
  // Russian becomes US English; any other layout Russian.
  void toggle_layout();

 private:
  std::uint32_t send_input_logged(std::string_view name, std::span<const platform::InputRecord> events);
  std::size_t send_with_retries(std::string_view name, std::span<const platform::InputRecord> events);
  // The failure lines of one refused call: where the keys were headed and why.
  void log_refusal(std::string_view name, std::uint32_t accepted, std::size_t count);
  // The pause before erasing, then the caret check.
  bool pause_before_erase(const CaretCheck& caret_in_place);
  [[nodiscard]] std::uint16_t scan_code_of(platform::VirtualKey vk);
  bool focus_uses(Language language);

  RetyperPorts ports_;
  FocusProbe focus_;
  std::atomic<bool> refused_{false};
  // The system's error of the last refused call, for the lines that follow it.
  std::string last_error_;
};

}  // namespace velutrin::autoswitch
