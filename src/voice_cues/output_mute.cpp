#include "voice_cues/output_mute.h"

#include <algorithm>
#include <string>

#include "common/log.h"

namespace velutrin::voice_cues {

void OutputMuteOwner::mute_for(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  if (id <= ended_through_) return;
  if (owner_) {
    // Ours already, held by a recording whose end was not seen yet: the
    // newer one carries it on, so it ends with the newer one.
    owner_ = std::max(*owner_, id);
    return;
  }
  const auto muted = output_.default_output_muted();
  if (!muted) {
    // Unknown state: a mute we could not undo faithfully is not applied.
    log_line("output mute skipped: " + muted.error());
    return;
  }
  if (*muted) return;  // the user's own mute stays the user's
  if (auto set = output_.set_default_output_muted(true); !set) {
    log_line("output mute failed: " + set.error());
    return;
  }
  owner_ = id;
}

bool OutputMuteOwner::release(std::uint64_t id) {
  const std::lock_guard lock(mutex_);
  const bool first = id > ended_through_;
  ended_through_ = std::max(ended_through_, id);
  if (owner_ && *owner_ <= id) unmute_locked();
  return first;
}

void OutputMuteOwner::release_all() {
  const std::lock_guard lock(mutex_);
  if (owner_) unmute_locked();
}

std::optional<std::uint64_t> OutputMuteOwner::owner() const {
  const std::lock_guard lock(mutex_);
  return owner_;
}

void OutputMuteOwner::unmute_locked() {
  owner_.reset();
  if (auto set = output_.set_default_output_muted(false); !set) log_line("output unmute failed: " + set.error());
}

}  // namespace velutrin::voice_cues
