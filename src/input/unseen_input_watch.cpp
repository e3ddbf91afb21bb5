#include "input/unseen_input_watch.h"

#include <algorithm>
#include <utility>

namespace velutrin::input {

UnseenInputWatch::Seen UnseenInputWatch::hook_saw(bool program_input, std::optional<std::uint32_t> event_time) {
  std::optional<Finding> unseen;
  if (const std::optional<std::uint32_t> tick = last_input_.last_input_tick()) {
    const std::uint64_t seen = word(*tick);
    // Stored before the doubt is read, as a look stores its doubt before it
    // reads this: one of the two sees the other.
    seen_tick_.store(seen);
    const std::uint64_t doubt = suspect_tick_.load();
    if (doubt == seen || (event_time && doubt == word(*event_time))) {
      // The input a look doubted was on its way to this hook.
      suspect_matched_.store(doubt);
    } else if (!program_input && doubt != 0 && event_time && suspect_matched_.load() != doubt &&
               static_cast<std::int32_t>(*event_time - static_cast<std::uint32_t>(doubt)) > 0 &&
               suspect_passed_.exchange(doubt) != doubt) {
      // A later event came first: however late the hooks run, the doubted
      // one would have reached them before it.
      unseen = Finding{suspect_program_seen_.load(), suspect_user_seen_.load()};
    }
  }
  if (!program_input) {
    const std::uint64_t user = user_seen_.fetch_add(1) + 1;
    return {program_seen_.load(std::memory_order_relaxed), user, unseen};
  }
  return {program_seen_.fetch_add(1) + 1, user_seen_.load(std::memory_order_relaxed), unseen};
}

void UnseenInputWatch::after_program_input() {
  if (const std::optional<std::uint32_t> tick = last_input_.last_input_tick()) sent_tick_.store(word(*tick));
  last_sent_ms_.store(clock_.monotonic().count());
  const std::lock_guard lock(listener_mutex_);
  if (listener_) listener_();
}

void UnseenInputWatch::look() {
  const std::lock_guard lock(mutex_);
  // Before the time: an event counted here is counted in the time.
  const std::uint64_t user_seen = user_seen_.load();
  const bool user_typed = user_seen != looked_user_seen_;
  looked_user_seen_ = user_seen;
  const std::optional<std::uint32_t> tick = last_input_.last_input_tick();
  if (!tick) return;
  const Millis now = clock_.monotonic();
  if (suspicion_) {
    const std::uint64_t doubted = word(suspicion_->tick);
    if (suspect_matched_.load() == doubted || seen_tick_.load() == doubted) {
      suspicion_.reset();
      suspect_tick_.store(0);
    } else if (suspect_passed_.load() == doubted || now - suspicion_->since >= kWayToTheHooks) {
      const Finding found = suspicion_->after;
      unseen_after_ = unseen_after_ ? Finding{std::min(unseen_after_->program_events, found.program_events),
                                              std::min(unseen_after_->user_events, found.user_events)}
                                    : found;
      suspicion_.reset();
      suspect_tick_.store(0);
    }
  }
  // The first look only learns where the session stands.
  const bool first = !looked_tick_;
  if (looked_tick_ == tick) return;
  looked_tick_ = tick;
  if (first) return;
  const std::uint64_t latest = word(*tick);
  if (seen_tick_.load() == latest || sent_tick_.load() == latest) return;
  // A system that counts an event only once the hooks have let it through
  // has the user's last key there, past what its hook read: a key of the
  // user's since the last look explains the time. (The looks come often
  // enough while a missed key-up would matter that a key-up and the user's
  // next key rarely fall between the same two.)
  if (user_typed) return;
  // The oldest doubt stands: it says the least about what came after it.
  if (suspicion_) return;
  const std::uint64_t program_seen = program_seen_.load();
  suspect_program_seen_.store(program_seen);
  suspect_user_seen_.store(user_seen);
  suspect_tick_.store(latest);
  // A hook that noted the time meanwhile did not see the doubt.
  if (seen_tick_.load() == latest) {
    suspect_tick_.store(0);
    return;
  }
  suspicion_ = Suspicion{*tick, Finding{program_seen, user_seen}, now};
}

std::optional<UnseenInputWatch::Finding> UnseenInputWatch::take_unseen() {
  const std::lock_guard lock(mutex_);
  return std::exchange(unseen_after_, std::nullopt);
}

}  // namespace velutrin::input
