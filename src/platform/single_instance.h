// One running instance per user session. The first launch becomes the
// instance and receives the messages of later launches; a later launch hands
// its message to the first and learns that it should end.
//
// The channel is private to the user: on Linux a Unix socket in a folder only
// the user can enter, with the peer's user id checked on both sides; on
// Windows a session-local mutex and a message-only window of this session.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sleeper.h"
#include "common/spawner.h"

namespace velutrin::platform {

// Held by the first instance. The claim lasts as long as the guard: a
// quitting instance stops taking launches first and lets the claim go only
// once its hooks and hotkeys are gone, so a launch in between never meets
// them as another instance's.
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
  // Later launches are no longer handed to this instance (nor is anything
  // given to `on_message` once this returns); they wait for the claim.
  virtual void stop_taking_launches() = 0;
};

// How the error of a launch begins that waited its few seconds for an
// instance that holds the claim (starting or quitting) and gave up: the user
// is told that Velutrin is still busy rather than that something broke.
inline constexpr std::string_view instance_busy_text = "the running Velutrin did not take this launch in time";

struct SingleInstanceOptions {
  std::string app_id;  // "com.velutrin"
  // Linux: the private folder for the lock and socket; empty for the default
  // ($XDG_RUNTIME_DIR/<app_id>, else /tmp/<app_id>-<uid>). Ignored on Windows.
  std::string folder;
  Spawner* spawner{nullptr};  // starts the listener thread
  Sleeper* sleeper{nullptr};  // paces the retries of a later launch
};

struct InstanceClaim {
  std::unique_ptr<InstanceGuard> guard;  // set: this process is the instance
  bool forwarded{false};                 // true: the message went to the instance
};

// Claims the instance. When another instance runs, hands it `message` and
// returns forwarded. Otherwise listens: each message of a later launch (at
// most 64 KiB) is given to `on_message` on the listener thread. An instance
// that is starting or quitting (claimed, not taking launches) is waited for,
// up to a few seconds: it either begins to take the message or lets the
// claim go to this launch.
Result<InstanceClaim> claim_single_instance(const SingleInstanceOptions& options, const std::string& message,
                                            std::function<void(std::string message)> on_message);

}  // namespace velutrin::platform
