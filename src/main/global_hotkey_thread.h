// The program's system-wide hotkeys: Alt+Y (selection to the AI editor),
// Alt+N (correct the selection in place), the region screenshot and the
// clipboard history. They are registered on a thread of their own, because a
// hotkey registered without a window belongs to the thread that registered
// it: only that thread hears it and can release it. Every change therefore
// reaches the thread as a message, and the thread brings its registrations in
// line with the published hotkey record.
//
// A combination the system will not register for us (an AI hotkey with Ctrl
// or Shift, a key given by scan code, a chord another program owns) is left
// to the keyboard hook; the flags read here tell it which ones. After every
// pass the thread publishes what each shortcut now is (works, taken by
// another program, beyond a desktop without the hook, off), which the tray,
// the pages and Health show: a refusal that reached only the log would leave
// them naming a chord that does nothing.
//
// When an AI hotkey is taken by another program the user is asked whether the
// hook should take it over. The question is shown on a thread of its own: a
// modal box on this thread would run a loop that throws away the thread's
// messages, so a hotkey press or a settings change made while it is open
// would be lost.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/spawner.h"
#include "input/served_shortcuts.h"
#include "keyboard_hook/hook_neighbours.h"
#include "main/global_hotkey_state.h"
#include "platform/hotkey_registration.h"
#include "platform/message_boxes.h"
#include "platform/thread_messages.h"

namespace velutrin::app {

inline constexpr int kAltYHotkeyId = 9473;
inline constexpr int kAltNHotkeyId = 9474;
inline constexpr int kScreenshotHotkeyId = 9475;
inline constexpr int kClipboardHistoryHotkeyId = 9477;

// A conflict question's answer, posted back to the hotkey thread
// (wParam the hotkey id, lParam the box's answer).
inline constexpr std::uint32_t kHotkeyConflictAnsweredMessage = platform::wm::app + 0x16;
// "Try the chords another program held once more", posted while any is held.
inline constexpr std::uint32_t kRetryTakenHotkeysMessage = platform::wm::app + 0x17;
// "The recorder started or ended": the suspension flag is read again.
inline constexpr std::uint32_t kSuspensionChangedMessage = platform::wm::app + 0x18;

// The actions the hotkeys start. Each hands its work to a thread of its own
// and returns at once, so the hotkey thread is back at its queue at once.
struct GlobalHotkeyActions {
  std::function<void()> show_clipboard_history;
  std::function<void()> start_region_capture;
  // The single gate for AI actions: false when one already runs.
  std::function<bool(bool is_alt_n)> start_ai_action;
  // After each registration pass: whether the clipboard-history chord is
  // now registered (when it is not, the keyboard hook serves a Win chord).
  std::function<void(bool registered)> clipboard_hotkey_registered{};
  // After a pass that changed what a shortcut is (see ServedShortcuts), on
  // the hotkey thread: whatever shows the shortcuts is told to look again.
  std::function<void()> served_shortcuts_changed{};
};

struct GlobalHotkeyPorts {
  platform::HotkeyRegistration& registration;
  platform::ThreadMessages& messages;
  platform::MessageBoxes& message_boxes;
  Spawner& spawner;
  const PublishedHotkeys& hotkeys;
  // Set while a shortcut is being recorded: pressing an existing hotkey then
  // starts nothing (the registrations stay in place).
  const std::atomic<bool>& suspended;
  // The language of the conflict question, read when it is asked.
  std::function<std::string()> ui_language;
  GlobalHotkeyActions actions;
  // Whether the keyboard hook sees the user's keys, so that an AI chord
  // another program owns can be handed to it. Where it does not (the Linux
  // build), a taken chord is logged and nobody is asked.
  bool hook_sees_user_input{true};
  // Where each pass's judgement of the shortcuts is published; none in a
  // test that does not read it.
  input::ServedShortcutsRecord* served{nullptr};
};

class GlobalHotkeys final : public keyboard_hook::AiHotkeyFromHook {
 public:
  explicit GlobalHotkeys(GlobalHotkeyPorts ports) : ports_(std::move(ports)) {}
  ~GlobalHotkeys();
  GlobalHotkeys(const GlobalHotkeys&) = delete;
  GlobalHotkeys& operator=(const GlobalHotkeys&) = delete;

  // Starts the hotkey thread; it registers at once and serves until
  // request_end. The returned thread is the caller's to join.
  [[nodiscard]] Result<Thread> start();
  // Asks the thread to release its hotkeys and end; returns at once. A
  // request made before the thread has its queue is kept and honoured.
  void request_end();
  // Tells the thread the published record changed; false when no thread
  // runs (the next start registers from the record anyway).
  bool post_hotkeys_changed();
  // Asks the thread to try again the chords another program held at the
  // last pass (that program may have quit since); posts nothing when none
  // was held, so it may be called often. A question declined earlier is not
  // asked again.
  bool post_retry_taken();
  // Tells the thread the suspension flag changed. Where the desktop's grab
  // is all that serves a chord (no keyboard hook sees the keys), a grab
  // would take the key from the recorder and, on a race with the flag, start
  // the action: the thread lets every chord go while the recorder records
  // and takes them again after. Where the hook sees the keys (Windows), the
  // recorder reads the keys' state and a suspended chord's message is
  // dropped, so the registrations stay.
  bool post_suspension_changed();

  // For the keyboard hook, on a key-down with a modifier held: true when
  // the chord is exactly an AI hotkey the hook must handle (and swallow); the
  // action is then started. Reads atomics only: never waits, never
  // allocates.
  bool handle_ai_hotkey_from_hook(const input::HotkeyParts& pressed) override;

  [[nodiscard]] bool alt_y_hook_fallback() const { return alt_y_fallback_.load(); }
  [[nodiscard]] bool alt_n_hook_fallback() const { return alt_n_fallback_.load(); }
  // The keyboard hook handles the history chord itself while this is false.
  [[nodiscard]] bool clipboard_history_hotkey_registered() const { return clipboard_registered_.load(); }
  [[nodiscard]] platform::ThreadId thread_id() const { return thread_id_.load(); }

 private:
  struct Registered {
    bool registered{false};
    std::uint32_t modifiers{0};
    platform::VirtualKey vk{0};
    // The last attempt was refused because the chord is held, by another
    // program or another registration (not a key the desktop cannot grab).
    bool held_elsewhere{false};
  };
  struct Wanted {
    std::uint32_t modifiers{0};
    platform::VirtualKey vk{0};
  };

  void run();
  void on_suspension_changed();
  void release_all();
  void registration_pass();
  [[nodiscard]] bool any_held_elsewhere() const;
  void register_ai_hotkeys(const GlobalHotkeyState& state);
  void register_ai_hotkey(int id, const input::HotkeyParts& keys);
  void register_screenshot_and_clipboard_hotkeys(const GlobalHotkeyState& state);
  bool register_if_changed(int id, Registered& state, const std::optional<Wanted>& wanted, std::string_view name);
  void release(int id, Registered& state);
  void publish_served(const GlobalHotkeyState& state);
  void on_hotkey(int id);
  void on_conflict_answer(int id, int answer);
  void ask_about_conflict(int id, platform::VirtualKey vk);
  void close_open_question();

  GlobalHotkeyPorts ports_;
  std::atomic<platform::ThreadId> thread_id_{0};
  std::atomic<bool> end_requested_{false};
  std::atomic<bool> alt_y_fallback_{false};
  std::atomic<bool> alt_n_fallback_{false};
  std::atomic<bool> clipboard_registered_{false};
  // After each pass: whether a chord was refused as held by another program.
  std::atomic<bool> held_elsewhere_{false};
  // The hotkey thread's own: every chord let go for a recording.
  bool let_go_for_recording_{false};

  // The hotkey thread's own: what it last registered.
  Registered alt_y_;
  Registered alt_n_;
  Registered screenshot_;
  Registered clipboard_;
  // The chord the user answered No for, per AI hotkey: not asked again until
  // the settings change.
  platform::VirtualKey declined_alt_y_{0};
  platform::VirtualKey declined_alt_n_{0};

  // One question at a time; the hotkey thread starts it and joins it.
  struct Question {
    int id{0};
    platform::VirtualKey vk{0};
    std::atomic<platform::ThreadId> thread{0};
    std::atomic<bool> done{true};
    Thread worker;
  };
  Question question_;
};

}  // namespace velutrin::app
