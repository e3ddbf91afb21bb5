// One running instance per user session. The first launch becomes the
// instance and receives the messages of later launches; a later launch hands
// its message to the first and learns that it should end.
//
// The channel is private to the user: on Linux a Unix socket in a folder only
// the user can enter, with the peer's user id checked on both sides; on
// Windows a session-local mutex and a message-only window of this session.
#pragma once

#include <chrono>
#include <cstdint>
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
  // given to `on_message` once this returns): they are told it is quitting
  // until the claim goes, and wait for it.
  virtual void stop_taking_launches() = 0;
};

// What the instance answers a later launch's message. A quitting instance
// takes none: the launch waits for the claim and becomes the next instance.
// One that could not take it this moment (`not_now`) has done nothing with
// it: the launch tries again within its wait.
enum class LaunchAnswer : std::uint8_t { taken, quitting, not_now };

// How the error of a launch begins that waited its few seconds for an
// instance that holds the claim and gave up: the user is told that Velutrin
// is still busy rather than that something broke. `instance_quitting_text`
// when the instance said it was quitting, `instance_busy_text` when it did
// not answer (starting, or stuck).
inline constexpr std::string_view instance_busy_text = "the running Velutrin did not take this launch in time";
inline constexpr std::string_view instance_quitting_text =
    "the running Velutrin was still quitting when this launch stopped waiting for it";

struct SingleInstanceOptions {
  std::string app_id;  // "com.velutrin"
  // Linux: the private folder for the lock and socket; empty for the default
  // ($XDG_RUNTIME_DIR/<app_id>, else /tmp/<app_id>-<uid>). Ignored on Windows.
  std::string folder;
  Spawner* spawner{nullptr};  // starts the listener thread
  Sleeper* sleeper{nullptr};  // paces the retries of a later launch
  // The whole wait of a later launch for an instance that holds the claim,
  // however many tries it makes and however each one ends: a stopped or
  // thrashing instance costs it this much and no more.
  std::chrono::milliseconds patience{5000};
  // The launch asks the instance to quit: one that answers it is quitting
  // has what the launch asks for, and the launch ends at once rather than
  // wait and hand its quit to the instance after it.
  bool asks_to_quit{false};
};

struct InstanceClaim {
  std::unique_ptr<InstanceGuard> guard;  // set: this process is the instance
  bool forwarded{false};                 // true: the message went to the instance
  // A launch that asks to quit heard the instance say it quits already;
  // nothing was handed over.
  bool instance_quitting{false};
};

// Claims the instance. When another instance runs and takes `message`,
// returns forwarded. Otherwise listens: each message of a later launch (at
// most 64 KiB) is given to `on_message` on the listener thread, whose answer
// goes back to that launch before it ends. An instance that is starting or
// quitting (claimed, not taking launches) is waited for, up to `patience`:
// it either takes the message or lets the claim go to this launch. A
// message an instance was given is never sent again, even when its answer
// does not come in time (it may still be carried out), so no launch is
// carried out twice; and one whose launch stopped waiting before it was
// served is not handed to `on_message`.
Result<InstanceClaim> claim_single_instance(const SingleInstanceOptions& options, const std::string& message,
                                            std::function<LaunchAnswer(std::string message)> on_message);

}  // namespace velutrin::platform
