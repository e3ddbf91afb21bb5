// The low-level keyboard hook: its own thread "velutrin-keyboard-hook" that
// installs the hook (retrying every 5 s) and runs its message loop, and the
// callback every key event of the session passes through. The callback never
// waits: it reads published settings and atomics, takes short locks and
// hands everything slow to other threads.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/modifier_release.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "input/held_modifiers.h"
#include "input/modifier_keys.h"
#include "input/unseen_input_watch.h"
#include "input/user_held_keys.h"
#include "keyboard_hook/hook_neighbours.h"
#include "keyboard_hook/hook_settings.h"
#include "keyboard_hook/hook_thread_loop.h"
#include "keyboard_hook/published_for_hook.h"
#include "platform/input_ports.h"

namespace velutrin::keyboard_hook {


struct KeyboardHookPorts {
  platform::InputPorts input;
  const Clock& clock;
  Sleeper& sleeper;
  autoswitch::AutoswitchEngine& engine;
  autoswitch::ModifierRelease& modifiers;
  HookNeighbours neighbours;
  // Told of every event the hook sees; none: unseen input is not looked for.
  input::UnseenInputWatch* unseen_input{nullptr};
};

class KeyboardHook final : public input::UserHeldKeys {
 public:
  // Hands its record of the user's held keys to the engine and dictation.
  explicit KeyboardHook(KeyboardHookPorts ports);
  ~KeyboardHook() override;
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

  // Starts the hook thread.
  [[nodiscard]] Result<Thread> start(Spawner& spawner);
  // The thread body: returns when the thread ends (0x502, or the message loop fails).
  void run();
  // Asks the running thread to install the hook again, or to end.
  bool request_reinstall();
  void request_end();

  // The callback.
  std::int64_t proc(int code, std::uint64_t message, const platform::KeyboardHookEvent* event);

  // From the settings apply step, on any thread.
  void apply_hook_settings(const config::GeneralConfig& general);
  [[nodiscard]] std::shared_ptr<const HookSettings> settings() const { return settings_.load(); }

  // Forgets the held keys (before every install, after every unhook, and
  // after the program released all modifiers).
  void reset_keyboard_hook_state();
  // After release_all_modifiers: the modifier classes count as released too.
  void on_modifiers_released();

  // What the hook monitor and the failsafe read.
  [[nodiscard]] platform::ThreadId thread_id() const { return thread_id_.load(); }
  [[nodiscard]] bool installed() const { return installed_.load(); }
  [[nodiscard]] std::uint32_t last_event_ms() const { return last_event_ms_.load(); }
  [[nodiscard]] std::uint64_t event_count() const { return event_count_.load(); }
  [[nodiscard]] bool modifier_class_held(input::ModifierClass c) const {
    return class_held_[static_cast<std::size_t>(c)].load();
  }
  // The failsafe found the class held in the hook's belief only: every key
  // of it counts as up from now on.
  void clear_modifier_class(input::ModifierClass c);
  [[nodiscard]] bool modifier_key_down(platform::VirtualKey vk) const;
  // The same from the user's hands: the program letting go of every
  // modifier does not change it, so a rule asking "is Alt still held" gets
  // the truth after a remap released the modifiers. The hook misses key-ups
  // (the lock screen, a consent prompt, an elevated window in front): a key
  // the system reports up counts as up, unless the program's own key-up or
  // the hook swallowing its key-down explains why the system thinks so.
  [[nodiscard]] bool modifier_physically_down(platform::VirtualKey vk) const;
  // The record, for readers off the hook thread: a key the hook saw go down
  // and not up, which the system still reports down, or whose "up" the
  // program's own key-up or this hook swallowing its key-down explains.
  [[nodiscard]] bool user_holds(platform::VirtualKey key) const override;
  // Input reached the session that no hook of the program saw (the lock
  // screen, a consent prompt, an elevated window in front), after the hooks
  // had seen `program_events` of the program's own: a key-up may have been
  // among it. Every held key whose "up" was put down to the program is
  // dropped from the record, since it can no longer be told from a key the
  // user let go of, and so is every key the program pressed again after
  // that input (the system's "down" is then the program's doing); keys the
  // system reports down of the user's own pressing, or of a press of the
  // program's before that input, stay: a key-up would have shown. Returns
  // the dropped keys, which the system may still believe down: the caller
  // lets go of them. The modifiers the engine holds back are let go of at
  // their replay, but for those pressed after that input.
  // A key the user pressed after that input is the user's, and stays.
  [[nodiscard]] std::vector<platform::VirtualKey> forget_unconfirmed_modifiers(
      const input::UnseenInputWatch::Finding& unseen);
  // A key-up the hooks miss now would hide behind the program's typing: the
  // engine holds the user's keys back. Any thread.
  [[nodiscard]] bool holds_keys_at_risk() const;
  // Milliseconds since the callback last saw an event or the hook was installed.
  [[nodiscard]] std::uint32_t silence_ms() const { return monitor_ms() - last_event_ms_.load(); }
  // How long the callback running now has been running; nothing between calls.
  [[nodiscard]] std::optional<Millis> callback_running_for() const;
  // A key of the class went down and this hook swallowed it, and its key-up
  // has not come yet: the user holds the class though the system never saw it.
  [[nodiscard]] bool modifier_class_swallowed_down(input::ModifierClass c) const {
    return swallowed_down_[static_cast<std::size_t>(c)].load();
  }

 private:
  bool install();
  void unhook();
  std::int64_t pass(int code, std::uint64_t message, const platform::KeyboardHookEvent* event);
  std::int64_t finish(std::int64_t result);
  // The engine or the remap steps queued work for their worker during this
  // callback: their wake-up follows once it has returned.
  void wake_workers_after_callback();
  void wake_workers();
  // Swallows the event, noting a swallowed modifier key-down.
  std::int64_t take_key(const input::KeyEvent& event);
  [[nodiscard]] std::uint32_t monitor_ms() const;
  bool steps_after_capture(const input::KeyEvent& event, const input::HeldModifiers& held,
                           const HookSettings& settings);
  bool escape_step();
  // The program sent a key-up of this modifier's class: the system now says
  // its held keys are up, though the user still holds them. A held key the
  // system already reports up was let go of where no hook saw: it is dropped.
  void note_own_modifier_up(platform::VirtualKey key);
  // The program pressed a key of this class again, its `program_event`th
  // event the hooks saw: the system's state of the held keys it had let go
  // of is its own doing again, and a later key-up shows in it.
  void note_own_modifier_down(platform::VirtualKey key, std::uint64_t program_event);
  // Drops the held keys the system cannot confirm since input went by
  // unseen (see forget_unconfirmed_modifiers), marking them in `dropped`; none: the
  // hook thread's drop for its event, which keeps what explains the keys
  // for the failsafe's. Atomics only.
  void drop_unconfirmed_from_record(const input::UnseenInputWatch::Finding& unseen,
                                    std::array<bool, input::kModifierReleaseOrder.size()>* dropped);
  // Drops the key in `slot` from the record, and its class when no key of it is left.
  void drop_from_record(std::size_t slot);
  // Held flags whose key the system reports up, with nothing of ours to
  // explain it, lost their key-up on the way: they are dropped.
  void forget_keys_released_unseen(const input::KeyEvent& event, const input::HeldModifiers& held);
  bool class_down(input::ModifierClass c, platform::VirtualKey generic);
  // On the hook thread, during a callback: a key of the class is in the record.
  [[nodiscard]] bool record_holds(input::ModifierClass c) const;
  // The same for keys the system reports down of the user's own pressing
  // (or of the program's press again), not merely explained.
  [[nodiscard]] bool record_confirms(input::ModifierClass c, const input::HeldModifiers& held) const;
  static std::optional<std::size_t> modifier_slot(platform::VirtualKey vk);

  KeyboardHookPorts ports_;
  const Millis clock_start_;
  PublishedForHook<HookSettings> settings_{HookSettings{}};

  std::atomic<platform::ThreadId> thread_id_{0};
  HookThreadEnd end_{ports_.sleeper};
  std::atomic<platform::HookHandle> handle_{0};
  std::atomic<bool> installed_{false};
  // A wake-up message for the engine's worker is in the thread's queue.
  std::atomic<bool> wake_message_pending_{false};
  std::atomic<std::uint32_t> last_event_ms_{0};
  // Unseen input was found: the hook thread forgets the chords it tracks.
  std::atomic<bool> forget_chords_due_{false};
  // This hook's event proved input went by unseen: the chords go too, and
  // the failsafe is woken, before the next steps.
  std::atomic<bool> forget_unseen_due_{false};
  std::atomic<std::uint64_t> event_count_{0};
  // Only the hook thread touches it: set when a call starts, taken at its end.
  std::optional<Millis> callback_started_at_;

  // What the watchdog reads of the call in progress: when it started, or -1.
  std::atomic<std::int64_t> busy_since_ms_{-1};

  std::array<std::atomic<bool>, 4> class_held_{};
  std::array<std::atomic<bool>, 4> swallowed_down_{};
  std::array<std::atomic<bool>, 11> key_down_{};
  std::array<std::atomic<bool>, 11> physically_down_{};
  // Per key: the system's view of a key the user holds is the program's
  // doing (its injected key-up, this hook swallowing the key-down, or the
  // key-down sent again after a re-typing held it).
  std::array<std::atomic<bool>, 11> up_explained_{};
  // Per key: the program pressed it again (a replayed key-down, or its own
  // after letting go of it) as the hooks' nth event of the program's; 0: the
  // system's "down" is the user's own.
  std::array<std::atomic<std::uint64_t>, 11> pressed_by_program_at_{};
  // Per key: the user pressed it as the hooks' nth event of the user's (its
  // key-down as typed, held back or not); 0: not held.
  std::array<std::atomic<std::uint64_t>, 11> pressed_by_user_at_{};
};

}  // namespace velutrin::keyboard_hook
