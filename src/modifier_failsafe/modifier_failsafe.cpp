#include "modifier_failsafe/modifier_failsafe.h"

#include <algorithm>
#include <span>
#include <vector>

namespace velutrin::modifier_failsafe {
namespace {

namespace vk = platform::vk;
using input::ModifierClass;

struct ClassRule {
  ModifierClass modifier;
  std::span<const platform::VirtualKey> keys;
  Millis delay;
};

constexpr std::array<platform::VirtualKey, 3> kCtrlKeys{vk::control, vk::lcontrol, vk::rcontrol};
constexpr std::array<platform::VirtualKey, 3> kAltKeys{vk::menu, vk::lmenu, vk::rmenu};
constexpr std::array<platform::VirtualKey, 3> kShiftKeys{vk::shift, vk::lshift, vk::rshift};
constexpr std::array<platform::VirtualKey, 2> kWinKeys{vk::lwin, vk::rwin};

// Win is released sooner: a Win the system believes held turns every key
// into a system shortcut, and no one holds Win alone for long.
const std::array<ClassRule, 4>& class_rules() {
  static const std::array<ClassRule, 4> rules{{
      {ModifierClass::ctrl, kCtrlKeys, Millis(450)},
      {ModifierClass::alt, kAltKeys, Millis(450)},
      {ModifierClass::shift, kShiftKeys, Millis(450)},
      {ModifierClass::win, kWinKeys, Millis(80)},
  }};
  return rules;
}

}  // namespace

ModifierFailsafe::ModifierFailsafe(ModifierFailsafePorts ports)
    : ports_(std::move(ports)), wake_(ports_.sleeper.make_wake_signal()) {
  // The program's typing is when a missed key-up hides best: look closely
  // from its first key.
  if (ports_.unseen_input != nullptr) ports_.unseen_input->on_program_input([this] { look_closely(); });
}

ModifierFailsafe::~ModifierFailsafe() {
  stop();
  if (ports_.unseen_input != nullptr) ports_.unseen_input->on_program_input({});
}

Status ModifierFailsafe::start(Spawner& spawner) {
  if (started_.exchange(true)) return ok();
  auto thread = spawner.spawn(ThreadOptions{"velutrin-modifier-failsafe", 0, {}}, [this] { run(); });
  if (!thread) {
    started_.store(false);
    return fail(thread.error());
  }
  thread_ = std::move(*thread);
  return ok();
}

void ModifierFailsafe::stop() {
  stopping_.store(true);
  if (wake_) wake_->notify();
  thread_.join();
}

bool ModifierFailsafe::looking_closely() const {
  if (ports_.unseen_input == nullptr) return false;
  return ports_.unseen_input->program_typed_within(kTypingTail) || (ports_.hook.keys_at_risk && ports_.hook.keys_at_risk());
}

void ModifierFailsafe::run() {
  while (!stopping_.load()) {
    const Millis interval = looking_closely() ? kCloseLookInterval : kPassInterval;
    if (wake_) {
      (void)wake_->wait_for(interval);
    } else {
      ports_.sleeper.sleep_for(interval);
    }
    if (stopping_.load()) break;
    run_pass();
  }
}

void ModifierFailsafe::clear_timers() {
  const std::lock_guard lock(mutex_);
  suspicious_since_.fill(std::nullopt);
}

void ModifierFailsafe::look_for_unseen_input() {
  if (ports_.unseen_input == nullptr) return;
  ports_.unseen_input->look();
  const Millis now = ports_.clock.monotonic();
  if (const std::optional<input::UnseenInputWatch::Finding> after = ports_.unseen_input->take_unseen()) {
    // The earliest finding still applied says the least about what came after it.
    const input::UnseenInputWatch::Finding earlier = unseen_ && now < unseen_->until ? unseen_->after : *after;
    unseen_ = Unseen{{std::min(after->program_events, earlier.program_events),
                      std::min(after->user_events, earlier.user_events)},
                     now + kForgetAgainFor};
  }
  // Keys the engine still holds back from before the finding come back as
  // the program's presses: the finding holds until they are all back.
  if (unseen_ && now < unseen_->until && ports_.hook.keys_at_risk && ports_.hook.keys_at_risk()) {
    unseen_->until = now + kForgetAgainFor;
  }
  if (!unseen_ || now >= unseen_->until || !ports_.hook.forget_unconfirmed) {
    unseen_.reset();
    return;
  }
  // A dropped key the system still believes down was pressed by the program
  // (a key-down sent again): nobody is known to hold it.
  for (const platform::VirtualKey key : ports_.hook.forget_unconfirmed(unseen_->after)) {
    if (ports_.key_state.is_down(key)) ports_.injector.let_go_of_unheld_keys(std::span(&key, 1));
  }
}

void ModifierFailsafe::run_pass() {
  const std::lock_guard lock(mutex_);
  // The record serves the remaps and dictation whether or not the watchdog
  // is on.
  look_for_unseen_input();
  if (!enabled_.load()) {
    suspicious_since_.fill(std::nullopt);
    return;
  }
  for (const ClassRule& rule : class_rules()) {
    auto& since = suspicious_since_[static_cast<std::size_t>(rule.modifier)];
    // Not suspicious: the hook does not believe it held, or the user holds it.
    bool fine = !ports_.hook.flag_set(rule.modifier) || ports_.hook.swallowed_down(rule.modifier);
    for (const platform::VirtualKey key : rule.keys) {
      if (fine) break;
      fine = ports_.key_state.is_down(key);
    }
    if (fine) {
      since.reset();
      continue;
    }
    const Millis now = ports_.clock.monotonic();
    if (!since) {
      since = now;
      continue;
    }
    if (now - *since < rule.delay) continue;
    // The window may have seen the key go down (the program's own press
    // again after its typing) and never its key-up.
    ports_.injector.let_go_of_unheld_keys(rule.keys);
    ports_.hook.clear_flag(rule.modifier);
    since.reset();
  }
}

}  // namespace velutrin::modifier_failsafe
