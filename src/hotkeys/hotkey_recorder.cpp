#include "hotkeys/hotkey_recorder.h"

#include <array>

#include "commands/page_events.h"
#include "input/hotkey_label.h"
#include "input/modifier_keys.h"

namespace velutrin::hotkeys {
namespace {

namespace vk = platform::vk;

// The keys the poll watches: not Esc, which cancels, nor the modifiers.
const std::vector<platform::VirtualKey>& capture_poll_keys() {
  static const std::vector<platform::VirtualKey> keys = [] {
    std::vector<platform::VirtualKey> list{8, 9, 13, 32};
    const auto range = [&list](platform::VirtualKey from, platform::VirtualKey to) {
      for (platform::VirtualKey key = from; key <= to; ++key) list.push_back(key);
    };
    range(33, 40);
    list.insert(list.end(), {44, 45, 46});
    range(48, 57);
    range(65, 90);
    range(96, 107);
    list.insert(list.end(), {109, 110, 111});
    range(112, 135);
    range(186, 192);
    range(219, 222);
    return list;
  }();
  return keys;
}

CapturedHotkey captured(platform::VirtualKey vk, std::uint32_t scan, bool ctrl, bool alt, bool shift) {
  return {vk, scan, ctrl, alt, shift, input::format_hotkey_label({ctrl, alt, shift, false, vk, scan})};
}

}  // namespace

Json to_json(const CapturedHotkey& hotkey) {
  Json json = Json::object();
  json["vk"] = hotkey.vk;
  json["scan_code"] = hotkey.scan_code;
  json["ctrl"] = hotkey.ctrl;
  json["alt"] = hotkey.alt;
  json["shift"] = hotkey.shift;
  json["label"] = hotkey.label;
  return json;
}

HotkeyRecorder::HotkeyRecorder(HotkeyRecorderPorts ports)
    : ports_(std::move(ports)), wake_(ports_.sleeper.make_wake_signal()) {}

HotkeyRecorder::~HotkeyRecorder() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_->notify();
  thread_.join();
}

Status HotkeyRecorder::begin(bool modifier_only) {
  {
    const std::lock_guard lock(mutex_);
    if (!started_) {
      auto thread = ports_.spawner.spawn(ThreadOptions{"velutrin-hotkey-capture", 0, {}}, [this] { run(); });
      if (!thread) return fail(thread.error());
      thread_ = std::move(*thread);
      started_ = true;
    }
    if (ports_.suspend_global_hotkeys) ports_.suspend_global_hotkeys(true);
    modifier_only_ = modifier_only;
    polling_ = true;
    // Keys already down count only once they have been released.
    held_at_start_.clear();
    for (const auto key : capture_poll_keys()) {
      if (ports_.key_state.is_down(key)) held_at_start_.insert(key);
    }
    best_ = {};
    result_.reset();
    preview_.reset();
    settle_at_.reset();
    timeout_at_ = ports_.clock.monotonic() + kCaptureTimeout;
    active_.store(true);
  }
  wake_->notify();
  return ok();
}

bool HotkeyRecorder::cancel() {
  const std::lock_guard lock(mutex_);
  const bool was_active = active_.load();
  cancel_locked();
  return was_active;
}

void HotkeyRecorder::cancel_locked() {
  end_locked();
  // An abandoned recording leaves nothing for the page to fetch: neither
  // the keys held so far nor an earlier recording's result.
  preview_.reset();
  result_.reset();
}

std::optional<CapturedHotkey> HotkeyRecorder::preview() const {
  const std::lock_guard lock(mutex_);
  return preview_;
}

std::optional<CapturedHotkey> HotkeyRecorder::take_result() {
  const std::lock_guard lock(mutex_);
  std::optional<CapturedHotkey> taken;
  taken.swap(result_);
  return taken;
}

void HotkeyRecorder::end_locked() {
  active_.store(false);
  polling_ = false;
  settle_at_.reset();
  best_ = {};
  if (ports_.suspend_global_hotkeys) ports_.suspend_global_hotkeys(false);
}

void HotkeyRecorder::preview_locked(Modifiers modifiers, platform::VirtualKey vk, std::uint32_t scan, Events& events) {
  preview_ = captured(vk, scan, modifiers.ctrl, modifiers.alt, modifiers.shift);
  events.push_back({commands::events::hotkey_capture_preview, to_json(*preview_).dump()});
}

void HotkeyRecorder::finish_locked(platform::VirtualKey vk, std::uint32_t scan, Modifiers modifiers, Events& events) {
  if (!active_.load()) return;  // finished or cancelled already: the first finish wins
  end_locked();
  const CapturedHotkey record = captured(vk, scan, modifiers.ctrl, modifiers.alt, modifiers.shift);
  result_ = record;
  preview_ = record;
  const std::string payload = to_json(record).dump();
  events.push_back({commands::events::hotkey_recorded, payload});
  events.push_back({commands::events::screenshot_hotkey_recorded, payload});
}

void HotkeyRecorder::send(const Events& events) {
  if (!ports_.emit) return;
  for (const auto& event : events) ports_.emit(event.name, event.payload);
}

void HotkeyRecorder::feed(platform::VirtualKey key, std::uint32_t scan, bool ctrl, bool alt, bool shift,
                          bool key_down) {
  Events events;
  {
    const std::lock_guard lock(mutex_);
    if (!active_.load()) return;
    const Modifiers now{ctrl, alt, shift};
    if (input::is_modifier_key(key)) {
      if (key_down) {
        if (now.count() > best_.count()) best_ = now;
        preview_locked(now, 0, 0, events);
        if (modifier_only_) {
          // One timer, moved by every key-down (auto-repeat included).
          polling_ = false;
          settle_at_ = ports_.clock.monotonic() + kModifierSettle;
          settle_modifiers_ = now;
        }
      } else if (modifier_only_ && best_.any()) {
        finish_locked(0, 0, best_, events);
      }
    } else if (key_down) {
      if (key == vk::escape) {
        cancel_locked();
      } else {
        preview_locked(now, key, scan, events);
        finish_locked(key, scan, now, events);
      }
    }
  }
  if (!events.empty()) wake_->notify();
  send(events);
}

void HotkeyRecorder::run() {
  for (;;) {
    Events events;
    std::optional<Millis> wait;
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (active_.load()) {
        const Millis now = ports_.clock.monotonic();
        if (now >= timeout_at_) {
          cancel_locked();
        } else if (settle_at_ && now >= *settle_at_) {
          settle_at_.reset();
          if (settle_modifiers_.any()) finish_locked(0, 0, settle_modifiers_, events);
        } else if (polling_) {
          for (const auto key : capture_poll_keys()) {
            const bool down = ports_.key_state.is_down(key);
            if (!down) {
              held_at_start_.erase(key);
              continue;
            }
            if (held_at_start_.contains(key)) continue;
            const Modifiers modifiers{ports_.key_state.is_down(vk::control), ports_.key_state.is_down(vk::menu),
                                      ports_.key_state.is_down(vk::shift)};
            preview_locked(modifiers, key, 0, events);
            finish_locked(key, 0, modifiers, events);
            break;
          }
        }
        if (active_.load()) {
          Millis next = timeout_at_;
          if (settle_at_ && *settle_at_ < next) next = *settle_at_;
          if (polling_ && now + kCapturePollInterval < next) next = now + kCapturePollInterval;
          wait = next > now ? next - now : Millis(0);
        }
      }
    }
    send(events);
    if (wait) {
      (void)wake_->wait_for(*wait);
    } else {
      wake_->wait();
    }
  }
}

}  // namespace velutrin::hotkeys
