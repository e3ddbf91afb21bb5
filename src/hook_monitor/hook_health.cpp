#include "hook_monitor/hook_health.h"

#include "localization/messages.h"

namespace velutrin::hook_monitor {
namespace {

bool silent(const HookBeat& beat) {
  return beat.silence_ms >= kSilentAfterMs;
}

bool stuck(const HookBeat& beat) {
  return beat.callback_running_for && *beat.callback_running_for >= kStuckCallback;
}

bool healthy(const HookBeat& self, const HookBeat& other, bool user_active) {
  if (!self.installed) return false;
  if (stuck(self)) return false;
  const bool other_silent = !other.installed || silent(other);
  return !(user_active && silent(self) && other_silent);
}

std::string choose_message(const HookStatus& status, std::uint64_t now_unix_ms, std::string_view language) {
  namespace l10n = localization;
  if (!status.keyboard_installed) {
    return status.mouse_installed ? l10n::format_keyboard_hook_missing_message(language)
                                  : l10n::format_hooks_missing_message(language);
  }
  if (!status.mouse_installed) return l10n::format_mouse_hook_missing_message(language);
  const auto& slow = status.last_slow_callback;
  if (status.keyboard_healthy && status.mouse_healthy) {
    if (slow) {
      const std::uint64_t age = now_unix_ms > slow->at_unix_ms ? now_unix_ms - slow->at_unix_ms : 0;
      if (age <= kRecentSlowCallbackMs) {
        return slow->was_hung ? l10n::format_hook_slow_warning_message(language, slow->foreground_title,
                                                                        slow->foreground_process, l10n::hook_kind_named(slow->hook),
                                                                        slow->duration_ms)
                              : l10n::format_hook_slowed_notice_message(language, slow->foreground_title,
                                                                        slow->foreground_process, l10n::hook_kind_named(slow->hook),
                                                                        slow->duration_ms);
      }
    }
    return status.user_idle_ms <= kIdleMessageAfterMs ? l10n::format_hooks_healthy_message(language)
                                                       : l10n::format_hooks_healthy_idle_message(language);
  }
  if (!slow) {
    return l10n::format_hook_silent_while_active_message(language, status.keyboard_healthy, status.mouse_healthy);
  }
  return slow->was_hung ? l10n::format_hook_hung_message(language, status.keyboard_healthy, status.mouse_healthy,
                                                         slow->foreground_title, slow->foreground_process,
                                                         slow->duration_ms)
                        : l10n::format_hook_silent_after_slow_callback_message(
                              language, status.keyboard_healthy, status.mouse_healthy, slow->foreground_title,
                              slow->foreground_process, slow->duration_ms);
}

// Before the hotkey thread's first pass nothing is known to fail.
localization::DesktopShortcutsWorking working_shortcuts(const input::ServedShortcuts& served) {
  if (!served.judged) return {};
  const auto works = [&served](input::DesktopShortcut shortcut) {
    return served[shortcut].state == input::ShortcutState::works;
  };
  using input::DesktopShortcut;
  return {works(DesktopShortcut::alt_y), works(DesktopShortcut::alt_n), works(DesktopShortcut::clipboard_history),
          works(DesktopShortcut::screenshot)};
}

}  // namespace

Health judge_hooks(const HookBeat& keyboard, const HookBeat& mouse, std::uint64_t user_idle_ms) {
  const bool active = user_idle_ms <= kActiveIdleLimitMs;
  return {healthy(keyboard, mouse, active), healthy(mouse, keyboard, active)};
}

HookStatus build_hook_status(const HookBeat& keyboard, const HookBeat& mouse, std::uint64_t user_idle_ms,
                             const std::optional<SlowHookCallback>& slow, std::uint64_t now_unix_ms,
                             std::string_view ui_language, bool hooks_available,
                             const input::HotkeyParts& correction_hotkey, const input::ServedShortcuts& served) {
  const Health health = judge_hooks(keyboard, mouse, user_idle_ms);
  HookStatus status;
  status.keyboard_installed = keyboard.installed;
  status.mouse_installed = mouse.installed;
  status.keyboard_last_event_ms_ago = keyboard.silence_ms;
  status.mouse_last_event_ms_ago = mouse.silence_ms;
  status.keyboard_event_count = keyboard.event_count;
  status.mouse_event_count = mouse.event_count;
  status.keyboard_healthy = health.keyboard;
  status.mouse_healthy = health.mouse;
  status.user_idle_ms = user_idle_ms;
  status.last_slow_callback = slow;
  status.hooks_available = hooks_available;
  status.correction_hotkey_served =
      input::shortcut_works(served, input::DesktopShortcut::alt_n, correction_hotkey, hooks_available);
  status.shortcuts = served;
  status.message = hooks_available ? choose_message(status, now_unix_ms, ui_language)
                                   : localization::format_keyboard_hook_unavailable_message(ui_language,
                                                                                           working_shortcuts(served));
  return status;
}

Json to_json(const SlowHookCallback& slow) {
  Json json = Json::object();
  json["hook"] = slow.hook;
  json["duration_ms"] = slow.duration_ms;
  json["foreground_title"] = slow.foreground_title;
  json["foreground_process"] = slow.foreground_process;
  json["was_hung"] = slow.was_hung;
  json["at_unix_ms"] = slow.at_unix_ms;
  return json;
}

Json to_json(const HookStatus& status) {
  Json json = Json::object();
  json["keyboard_installed"] = status.keyboard_installed;
  json["mouse_installed"] = status.mouse_installed;
  json["keyboard_last_event_ms_ago"] = status.keyboard_last_event_ms_ago;
  json["mouse_last_event_ms_ago"] = status.mouse_last_event_ms_ago;
  json["keyboard_event_count"] = status.keyboard_event_count;
  json["mouse_event_count"] = status.mouse_event_count;
  json["keyboard_healthy"] = status.keyboard_healthy;
  json["mouse_healthy"] = status.mouse_healthy;
  json["user_idle_ms"] = status.user_idle_ms;
  json["last_slow_callback"] = status.last_slow_callback ? to_json(*status.last_slow_callback) : Json(nullptr);
  json["message"] = status.message;
  json["hooks_available"] = status.hooks_available;
  json["correction_hotkey_served"] = status.correction_hotkey_served;
  // By the settings pages' own field names, each with the chord it was
  // judged for (a page whose record holds a newer one waits for its
  // judgement); nothing before the first pass.
  if (status.shortcuts.judged) {
    Json shortcuts = Json::object();
    for (const auto shortcut : input::kDesktopShortcuts) {
      const input::ShortcutJudgement& judgement = status.shortcuts[shortcut];
      Json entry = Json::object();
      entry["state"] = std::string(input::shortcut_state_name(judgement.state));
      entry["ctrl"] = judgement.chord.ctrl;
      entry["alt"] = judgement.chord.alt;
      entry["shift"] = judgement.chord.shift;
      entry["win"] = judgement.chord.win;
      entry["vk"] = judgement.chord.vk;
      entry["scan_code"] = judgement.chord.scan_code;
      shortcuts[std::string(input::shortcut_name(shortcut))] = entry;
    }
    json["shortcuts"] = shortcuts;
  }
  return json;
}

}  // namespace velutrin::hook_monitor
