#include "keyboard_hook/key_remaps.h"

#include <array>
#include <vector>

#include "config/defaults.h"
#include "input/alt_menu_guard.h"
#include "input/modifier_keys.h"
#include "input/own_input_markers.h"

namespace velutrin::keyboard_hook {
namespace {

namespace vk = platform::vk;

constexpr platform::VirtualKey kKeyD = 'D';
constexpr platform::VirtualKey kKeyK = 'K';
constexpr platform::VirtualKey kKeyM = 'M';
constexpr platform::VirtualKey kKeyT = 'T';
constexpr platform::VirtualKey kKeyC = 'C';
constexpr platform::VirtualKey kPeriod = 0xBE;
// Tab held this long with Ctrl+Win opens the context menu instead.
constexpr std::int64_t kTabHoldForMenuMs = 350;
// A mark sent after a shortcut or the keys sent again normally comes back
// through the hook at once, and on a busy PC within the hooks' time-out for
// each event queued ahead of it; another program's hook may take it, and
// then nothing may wait for it for ever.
constexpr Millis kReplayReturnLimit{5000};

bool same_file_name_ci(std::string_view path, std::string_view name) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (file.size() != name.size()) return false;
  for (std::size_t i = 0; i < file.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(file[i]) != lower(name[i])) return false;
  }
  return true;
}

}  // namespace

// Until the first apply the rules are those of a fresh settings record, as
// for every other published hook setting.
KeyRemaps::KeyRemaps(KeyRemapPorts ports)
    : ports_(std::move(ports)),
      table_(KeyRemapTable::from_config(config::default_general_config("en"))),
      clipboard_hotkey_uses_win_(table_.load()->clipboard_hotkey_uses_win),
      worker_(ports_.clock, ports_.sleeper, ports_.spawner) {}

void KeyRemaps::apply(const HookSettings&, const config::GeneralConfig& general) {
  const KeyRemapTable table = KeyRemapTable::from_config(general);
  clipboard_hotkey_uses_win_.store(table.clipboard_hotkey_uses_win);
  table_.publish(table);
  matchers_.reset_clipboard();
  matchers_.reset_screenshot();
}

bool KeyRemaps::win_hotkey_mode() const {
  return clipboard_hotkey_uses_win_.load() && !clipboard_hotkey_registered_.load();
}

bool KeyRemaps::left_ctrl_win_alone() const {
  return down(vk::lcontrol) && down(vk::lwin) && !down(vk::rcontrol) && !down(vk::rwin) && !down(vk::lmenu) &&
         !down(vk::rmenu);
}

bool KeyRemaps::left_alt_alone() const {
  if (!down(vk::lmenu)) return false;
  for (const platform::VirtualKey other :
       {vk::rmenu, vk::lcontrol, vk::rcontrol, vk::lshift, vk::rshift, vk::lwin, vk::rwin}) {
    if (down(other)) return false;
  }
  return true;
}

bool KeyRemaps::win_held() {
  return down(vk::lwin) || down(vk::rwin) || (ports_.key_state.get_async_key_state(vk::lwin) & 0x8000U) != 0 ||
         (ports_.key_state.get_async_key_state(vk::rwin) & 0x8000U) != 0;
}

void KeyRemaps::start_alt_menu_suppression() {
  const bool alt_held = down(vk::menu) || down(vk::lmenu) || down(vk::rmenu) ||
                        (ports_.key_state.get_async_key_state(vk::menu) & 0x8000U) != 0;
  if (!alt_held) return;
  alt_menu_pending_.store(true);
  post(Action::alt_menu);
}

bool KeyRemaps::hold_back(const input::KeyEvent& event) {
  // This hold's return mark ends with it whenever it comes, held or not.
  const bool own_mark = event.injected && event.vk == input::RETURN_MARK_KEY &&
                        event.extra_info == input::SHORTCUT_REPLAY_MARKER;
  if (!own_mark && !may_hold_.load(std::memory_order_relaxed)) return false;
  const autoswitch::HoldDecision decision = held_.route(event);
  // Woken once the callback has returned, as for every job posted from it.
  if (decision.release_due) (void)worker_.post_deferred([this] { release_held_keys(false); });
  if (!decision.hold) forget_hold_if_over();
  return decision.hold;
}

void KeyRemaps::forget_hold_if_over() {
  if (held_.phase() != autoswitch::HeldKeysPhase::idle) return;
  may_hold_.store(false);
  // A hold may have started between the look and the clearing; whoever
  // starts one sets the flag after its claim, so one more look sees it.
  if (held_.phase() != autoswitch::HeldKeysPhase::idle) may_hold_.store(true);
}

bool KeyRemaps::start_hold() {
  // The system would refuse the keys sent again as it refuses the shortcut:
  // there they go on as typed.
  if (ports_.refuses_our_keys && ports_.refuses_our_keys(ports_.windows.foreground_window())) return false;
  if (!held_.claim()) return false;
  may_hold_.store(true);
  return true;
}

bool KeyRemaps::hold_keys_for_shortcut() { return start_hold(); }

void KeyRemaps::end_hold_after_shortcut() {
  const std::uint64_t end = shortcut_ends_sent_.fetch_add(1) + 1;
  // The mark is the key-up of a key no keyboard has: it starts nothing and
  // lets go of nothing. (A Ctrl key-up would let go of the Ctrl of a paste
  // that takes its turn right after the shortcut, and its V would be typed.)
  const std::array<platform::InputRecord, 1> mark{
      platform::KeyEvent{input::RETURN_MARK_KEY, 0, platform::keyeventf::keyup, 0, input::SHORTCUT_END_MARKER}};
  if (ports_.injection.send_input(mark).accepted == 0) {
    release_after_shortcut(end);
    return;
  }
  // Another program's hook may take the mark: the keys never wait for ever.
  if (!worker_.post_at(ports_.clock.monotonic() + kReplayReturnLimit, [this, end] { release_after_shortcut(end); })) {
    release_after_shortcut(end);
  }
}

void KeyRemaps::shortcut_end_seen() {
  // From the callback that saw the mark: the worker is woken once it has
  // returned, so the mark is not kept waiting for the switch.
  (void)worker_.post_deferred([this, end = shortcut_ends_sent_.load()] { release_after_shortcut(end); });
}

void KeyRemaps::release_after_shortcut(std::uint64_t end) {
  std::uint64_t released = shortcut_ends_released_.load();
  while (released < end) {
    if (shortcut_ends_released_.compare_exchange_weak(released, end)) {
      release_held_keys(true);
      return;
    }
  }
}

void KeyRemaps::release_held_keys(bool shortcut_typed) {
  for (;;) {
    const autoswitch::ReplayBatch batch = held_.take_for_replay(shortcut_typed);
    shortcut_typed = false;
    if (batch.keys.empty()) {
      // Nothing was typed during the shortcut: the hold is over here, and
      // the next key need not look at it. (Keys sent again end it when the
      // hook sees them come back.)
      forget_hold_if_over();
      return;
    }
    // Marked as sent again, so the hook can tell them from keys typed
    // meanwhile; every rule treats them as the user's typed keys.
    std::vector<platform::InputRecord> records =
        autoswitch::replay_records(batch.keys, input::SHORTCUT_REPLAY_MARKER, menu_guard_);
    const std::size_t replayed = records.size();
    // The batch is back once its return mark is: whatever of it another
    // program's hook took never comes, and the mark says so.
    records.emplace_back(held_.mark_event(batch.mark));
    const platform::SendInputResult sent = ports_.injection.send_input(records);
    if (sent.accepted < records.size()) {
      const std::span<const platform::InputRecord> keys(records.data(), replayed);
      const bool due = held_.unsent(batch.serial, input::marked_from(keys, std::min<std::size_t>(sent.accepted, replayed),
                                                                     input::SHORTCUT_REPLAY_MARKER));
      if (held_.give_up_mark(batch.mark) || due) continue;
      return;
    }
    (void)worker_.post_at(ports_.clock.monotonic() + kReplayReturnLimit, [this, mark = batch.mark] {
      if (held_.give_up_mark(mark)) release_held_keys(false);
    });
    return;
  }
}

bool KeyRemaps::ai_hotkey_from_hook(const input::KeyEvent& event) {
  AiHotkeyFromHook* const hotkeys = ai_hotkeys_.load();
  if (hotkeys == nullptr) return false;
  // Held down: the action started with the first press.
  if (ai_key_taken_.load() == event.vk) return true;
  // The chord the user holds, read once for this key.
  const bool ctrl = down(vk::lcontrol) || down(vk::rcontrol);
  const bool alt = down(vk::lmenu);
  const bool shift = down(vk::lshift) || down(vk::rshift);
  // A key with no modifier is typing. Right Alt is AltGr on many layouts:
  // its chords type characters and are never taken for a hotkey.
  if ((!ctrl && !alt && !shift) || down(vk::rmenu)) return false;
  const bool win = down(vk::lwin) || down(vk::rwin);
  if (!hotkeys->handle_ai_hotkey_from_hook(input::HotkeyParts{ctrl, alt, shift, win, event.vk, event.scan})) return false;
  ai_key_taken_.store(event.vk);
  // Letting go of Alt after a chord the hook took must not open the menu.
  if (alt) start_alt_menu_suppression();
  return true;
}

bool KeyRemaps::match_hotkeys(const input::KeyEvent& event) {
  const KeyRemapTable& table = table_.for_hook();
  if (matchers_.match_screenshot(table.hotkeys, event.packed)) {
    start_alt_menu_suppression();
    post(Action::region_capture);
    return true;
  }
  // While the hook owns Win its events stop at the Win rule below, so the
  // history recogniser hears of them here.
  if ((event.vk == vk::lwin || event.vk == vk::rwin) && win_hotkey_mode() && hook_serves_clipboard_hotkey(table)) {
    (void)matchers_.match_clipboard(table.hotkeys, event.packed);
    if (event.key_up) matchers_.reset_clipboard();
  }
  return false;
}

bool KeyRemaps::clipboard_chord_fired(const input::KeyEvent& event, const KeyRemapTable& table) {
  const input::ChordMatch match = matchers_.match_clipboard(table.hotkeys, event.packed);
  if (match == input::ChordMatch::fired) {
    const bool win = table.hotkeys.clipboard.win;
    if (win) win_key_used_.store(true);
    open_clipboard_history(win);
  }
  return match != input::ChordMatch::none;
}

bool KeyRemaps::clipboard_hotkey_key_down(const input::KeyEvent& event, const KeyRemapTable& table) {
  if (!hook_serves_clipboard_hotkey(table)) return false;
  if (event.vk == 'C' && win_hotkey_mode() && table.hotkeys.clipboard_is_win_c() && win_held()) {
    // Held down: the history opened with the first press (a second
    // opening would put it away again).
    if (swallow_next_c_up_.exchange(true)) return true;
    win_key_used_.store(true);
    matchers_.reset_clipboard();
    open_clipboard_history(true);
    return true;
  }
  if (!clipboard_chord_fired(event, table)) return false;
  if (win_hotkey_mode()) win_key_used_.store(true);
  return true;
}

bool KeyRemaps::win_c_key_up(const input::KeyEvent& event, const KeyRemapTable& table) {
  if (event.vk != 'C' || clipboard_hotkey_registered_.load()) return false;
  if (swallow_next_c_up_.exchange(false)) return true;
  return win_held() && win_hotkey_mode() && table.hotkeys.clipboard_is_win_c();
}

void KeyRemaps::open_clipboard_history(bool release_modifiers) {
  post(release_modifiers ? Action::clipboard_history_and_release : Action::clipboard_history);
}

bool KeyRemaps::win_key_and_clipboard_release(const input::KeyEvent& event) {
  if (!event.key_message) return false;
  if ((event.vk != vk::lwin && event.vk != vk::rwin) || !win_hotkey_mode()) {
    // The key-up that ends the history chord goes with its key-down.
    if (!event.key_up) return false;
    const KeyRemapTable& table = table_.for_hook();
    return hook_serves_clipboard_hotkey(table) && clipboard_chord_fired(event, table);
  }
  if (event.key_down) {
    win_key_pending_.store(true);
    win_key_used_.store(false);
    return true;
  }
  const bool pending = win_key_pending_.exchange(false);
  const bool used = win_key_used_.exchange(false);
  // A Win press that served no chord of ours still opens the Start menu.
  if (pending && !used) post(Action::win_tap);
  return true;
}

bool KeyRemaps::key_down_rules(const input::KeyEvent& event) {
  // An AI chord never holds Win, so no Win rule below competes for it; it
  // may hold Ctrl or Shift without Alt, so it is asked before the filter.
  if (ai_hotkey_from_hook(event)) return true;
  // Most keys are letters typed with no modifier: they are told apart
  // without taking the published table, so typing costs what it did.
  const platform::VirtualKey key = event.vk;
  const bool maybe_remap = key == vk::tab || key == kKeyD || key == kKeyM || key == vk::f4 || key == kPeriod ||
                           key == vk::capital || key == vk::back || down(vk::lmenu) || win_key_pending_.load();
  const bool maybe_clipboard_hotkey = !clipboard_hotkey_registered_.load();
  if (!maybe_remap && !maybe_clipboard_hotkey) return false;
  const KeyRemapTable& table = table_.for_hook();
  if (maybe_remap && ctrl_win_and_win_rules(event, table)) return true;
  if (maybe_remap && alt_letter_and_caps_rules(event, table)) return true;
  if (clipboard_hotkey_key_down(event, table)) return true;
  return maybe_remap && release_and_win_chord_rules(event, table);
}

bool KeyRemaps::ctrl_win_and_win_rules(const input::KeyEvent& event, const KeyRemapTable& table) {
  if (!table.remaps_enabled) return false;
  const platform::VirtualKey key = event.vk;
  if (key != vk::tab && key != kKeyD && key != kKeyM && key != vk::f4 && key != kPeriod) return false;

  if (left_ctrl_win_alone()) {
    if (key == vk::tab) {
      win_key_used_.store(true);
      // Auto-repeat keeps the time of the first press.
      std::int64_t none = -1;
      (void)ctrl_win_tab_started_ms_.compare_exchange_strong(none, now_ms());
      return true;
    }
    if (key == kKeyD && table.chrome_enabled) {
      // Which program is in front is asked on the worker: opening a process
      // from the hook could stall every key of the session. Outside the
      // browser the worker does what the later steps would have done with
      // the key: while the hook owns Win it is Win+D (the Win the user
      // holds never reached the system), else the D itself, with the Ctrl
      // and Win the user holds.
      win_key_used_.store(true);
      const bool win_chord = win_key_pending_.load() && win_hotkey_mode();
      post(Action::chrome_menu, win_chord ? vk::lwin : 0);
      return true;
    }
    if (key == kKeyM || key == vk::f4) {
      win_key_used_.store(true);
      post(key == kKeyM ? Action::win_k : Action::alt_f4);
      return true;
    }
  }
  if ((key == kPeriod || key == vk::tab) && win_held()) {
    win_key_used_.store(true);
    post(key == kPeriod ? Action::win_period : Action::alt_tab);
    return true;
  }
  return false;
}

bool KeyRemaps::alt_letter_and_caps_rules(const input::KeyEvent& event, const KeyRemapTable& table) {
  if (!table.remaps_enabled) return false;
  if (table.mac_enabled) {
    const platform::VirtualKey target = table.alt_target(event.scan);
    if (target != 0 && left_alt_alone()) {
      const std::int64_t scan = event.scan16();
      const bool repeat = alt_remap_source_scan_.exchange(scan) == scan;
      // Every fresh press types its shortcut, also the second of two pressed
      // under one Alt; a held key repeats only as fast as the worker types.
      if (!repeat || alt_remaps_queued_.load() == 0) {
        post_alt_remap(target, event);
      } else {
        start_alt_menu_suppression();
      }
      return true;
    }
  }
  if (event.vk == vk::capital && table.force_capslock_off) {
    if ((ports_.key_state.get_key_state(vk::capital) & 1U) != 0) post(Action::caps_toggle);
    return true;
  }
  return false;
}

bool KeyRemaps::release_and_win_chord_rules(const input::KeyEvent& event, const KeyRemapTable& table) {
  if (!table.remaps_enabled) return false;
  if (event.vk == vk::back && table.modifier_watchdog) {
    const auto async_down = [&](platform::VirtualKey key) {
      return (ports_.key_state.get_async_key_state(key) & 0x8000U) != 0;
    };
    if (async_down(vk::control) && async_down(vk::menu) && async_down(vk::shift)) {
      post(Action::release_all);
      return true;
    }
  }
  if (!input::is_modifier_key(event.vk) && win_key_pending_.load() && win_hotkey_mode() && win_held()) {
    win_key_used_.store(true);
    post(Action::win_chord, event.vk);
    return true;
  }
  return false;
}

bool KeyRemaps::key_up_rules(const input::KeyEvent& event) {
  if (event.vk == 'C' && win_c_key_up(event, table_.for_hook())) return true;
  if (event.vk == vk::tab && table_.for_hook().remaps_enabled && left_ctrl_win_alone()) {
    const std::int64_t started = ctrl_win_tab_started_ms_.exchange(-1);
    const bool held_long = started >= 0 && now_ms() - started >= kTabHoldForMenuMs;
    post(held_long ? Action::apps_key : Action::tab_tap);
    return true;
  }
  if (platform::VirtualKey taken = event.vk;
      taken != 0 && ai_key_taken_.load() == taken && ai_key_taken_.compare_exchange_strong(taken, 0)) {
    return true;
  }
  // The key-up of the key that started the remap, whichever key it typed:
  // the user's own later key-up of the target key must reach the program.
  if (std::int64_t source = alt_remap_source_scan_.load();
      source >= 0 && source == event.scan16() && alt_remap_source_scan_.compare_exchange_strong(source, -1)) {
    return true;
  }
  if ((event.vk == vk::lmenu || event.vk == vk::rmenu) && alt_menu_pending_.exchange(false)) {
    post(Action::alt_menu_and_release);
    return true;
  }
  return false;
}

void KeyRemaps::reset_trackers() {
  matchers_.reset_screenshot();
  ctrl_win_tab_started_ms_.store(-1);
  win_key_pending_.store(false);
  win_key_used_.store(false);
}

void KeyRemaps::forget_held_chords() {
  reset_trackers();
  matchers_.reset_clipboard();
  alt_remap_source_scan_.store(-1);
}

void KeyRemaps::post(Action action, platform::VirtualKey key) {
  // Everything a rule types goes out as separate events: a key the user
  // types meanwhile waits, or it would land between them and be taken with
  // their modifier (a letter after Alt went down is a menu key, one between
  // the menu suppression's Ctrl down and up is Ctrl+letter). When another
  // hold already runs, the keys wait for that one.
  const bool types_keys = action != Action::region_capture && action != Action::clipboard_history;
  const bool holding = types_keys && start_hold();
  // Called from the hook's callback: the hook wakes the worker once the
  // callback has returned, so the key is not kept waiting for the switch.
  const bool posted = worker_.post_deferred([this, action, key, holding, types_keys] {
    // One turn for all a rule types, releases too: a paste the program
    // types meanwhile goes before or after it, never between its keys (a
    // release between would let go of the paste's Ctrl).
    if (types_keys && action != Action::clipboard_history_and_release) {
      ports_.injector.type_in_one_turn([this, action, key] { run(action, key); });
    } else {
      run(action, key);
    }
    if (holding) end_hold_after_shortcut();
  });
  if (!posted && holding) (void)held_.take_for_replay(true);
}

void KeyRemaps::post_alt_remap(platform::VirtualKey target, const input::KeyEvent& event) {
  // Left Alt alone is held (the rule asked): letting it go must not open
  // the menu.
  alt_menu_pending_.store(true);
  alt_remaps_queued_.fetch_add(1);
  // The worker types the shortcut a moment later; what the user types
  // meanwhile must land after it, so it waits from this key on. (While a
  // hold runs every key waits, so no remap starts before it has ended.)
  const bool holding = start_hold();
  // A key sent again after a re-typing: the keys after it come back behind
  // it and pass this hold (they are older than any it holds); they wait in
  // the re-typing's hold for the shortcut's turn, asked for here.
  const std::optional<std::uint64_t> asked = event.injected && event.extra_info == input::REPLAY_INPUT_MARKER
                                                 ? ports_.injector.ask_for_turn_at_replayed_key()
                                                 : std::nullopt;
  const bool posted = worker_.post_deferred([this, target, holding, asked] {
    // One turn for the whole shortcut, as for every rule (see post()).
    ports_.injector.type_in_one_turn([this, target] {
      ports_.injector.suppress_alt_menu();
      ports_.sleeper.sleep_for(Millis(12));
      ports_.injector.suppress_alt_menu();
      if (target == vk::key_v && foreground_process_is({"xshell.exe", "xshell7.exe"})) {
        static constexpr std::array<platform::VirtualKey, 2> shift_insert{vk::shift, vk::insert};
        ports_.injector.send_key_chord(shift_insert);
      } else {
        ports_.injector.send_ctrl_chord(target);
      }
      ports_.injector.release_all_modifiers();
    }, asked);
    alt_remaps_queued_.fetch_sub(1);
    if (holding) end_hold_after_shortcut();
  });
  if (!posted) {
    if (asked) ports_.injector.give_up_turn(*asked);
    alt_remaps_queued_.fetch_sub(1);
    // Nothing will be typed: nothing has been held yet, the hold just ends.
    if (holding) (void)held_.take_for_replay(true);
  }
}

void KeyRemaps::send_keys(std::initializer_list<std::pair<platform::VirtualKey, bool>> keys) {
  for (const auto& [key, up] : keys) {
    const std::array<platform::InputRecord, 1> record{
        platform::KeyEvent{key, 0, up ? platform::keyeventf::keyup : 0U, 0, input::OWN_INPUT_MARKER}};
    ports_.injector.send_events(record);
  }
}

bool KeyRemaps::foreground_process_is(std::initializer_list<std::string_view> names) {
  const platform::Hwnd window = ports_.windows.foreground_window();
  if (window == 0) return false;
  const auto owner = ports_.windows.window_thread_process(window);
  if (!owner || owner->process == 0) return false;
  const auto path = ports_.windows.process_image_path(owner->process);
  if (!path) return false;
  for (const std::string_view name : names) {
    if (same_file_name_ci(*path, name)) return true;
  }
  return false;
}

void KeyRemaps::run(Action action, platform::VirtualKey key) {
  input::KeyInjector& keys = ports_.injector;
  const auto chord = [&keys](platform::VirtualKey first, platform::VirtualKey second) {
    const std::array<platform::VirtualKey, 2> list{first, second};
    keys.send_key_chord(list);
  };
  switch (action) {
    case Action::win_tap: {
      static constexpr std::array<platform::VirtualKey, 1> win{vk::lwin};
      keys.send_key_chord(win);
      break;
    }
    case Action::chrome_menu: {
      if (!foreground_process_is({"chrome.exe"})) {
        // Not the browser: the key goes on as if the rule had not applied.
        if (key == vk::lwin) {
          chord(vk::lwin, kKeyD);
        } else {
          send_keys({{kKeyD, false}, {kKeyD, true}});
        }
        break;
      }
      const std::array<platform::InputRecord, 2> click{
          platform::MouseEvent{0, 0, 0, platform::mouseeventf::rightdown, 0, input::OWN_INPUT_MARKER},
          platform::MouseEvent{0, 0, 0, platform::mouseeventf::rightup, 0, input::OWN_INPUT_MARKER}};
      ports_.injector.send_events(click);
      ports_.sleeper.sleep_for(Millis(60));
      // The menu keys are typed only while the browser is still in front:
      // anywhere else they would be letters in the user's text.
      if (!foreground_process_is({"chrome.exe"})) break;
      send_keys({{kKeyT, false}, {kKeyT, true}});
      ports_.sleeper.sleep_for(Millis(40));
      if (!foreground_process_is({"chrome.exe"})) break;
      send_keys({{kKeyC, false}, {kKeyC, true}});
      break;
    }
    case Action::win_k: chord(vk::lwin, kKeyK); break;
    case Action::alt_f4: chord(vk::menu, vk::f4); break;
    case Action::win_period:
      keys.release_all_modifiers();
      chord(vk::lwin, kPeriod);
      keys.release_all_modifiers();
      break;
    case Action::alt_tab: chord(vk::menu, vk::tab); break;
    case Action::caps_toggle: send_keys({{vk::capital, false}, {vk::capital, true}}); break;
    case Action::release_all: keys.release_all_modifiers(); break;
    case Action::win_chord: chord(vk::lwin, key); break;
    case Action::apps_key: {
      static constexpr std::array<platform::VirtualKey, 1> apps{vk::apps};
      keys.send_key_chord(apps);
      break;
    }
    case Action::tab_tap: send_keys({{vk::tab, false}, {vk::tab, true}}); break;
    case Action::alt_menu: keys.suppress_alt_menu(); break;
    case Action::alt_menu_and_release:
      keys.suppress_alt_menu();
      keys.release_all_modifiers();
      break;
    case Action::region_capture:
      if (const HookHotkeyActions* actions = hotkey_actions_.load(); actions && actions->start_region_capture) {
        actions->start_region_capture();
      }
      break;
    case Action::clipboard_history:
    case Action::clipboard_history_and_release:
      if (const HookHotkeyActions* actions = hotkey_actions_.load(); actions && actions->show_clipboard_history) {
        actions->show_clipboard_history();
      }
      if (action == Action::clipboard_history_and_release) {
        // The release forgets what the hook knew of the Win key; the keys
        // the user types meanwhile wait, so nothing changes it in between.
        const bool pending = win_key_pending_.load();
        const bool used = win_key_used_.load();
        const bool swallow_c_up = swallow_next_c_up_.load();
        // The window is shown outside the turn; only the release is typing.
        keys.type_in_one_turn([&keys] { keys.release_all_modifiers(); });
        win_key_pending_.store(pending);
        win_key_used_.store(used);
        swallow_next_c_up_.store(swallow_c_up);
      }
      break;
  }
}

}  // namespace velutrin::keyboard_hook
