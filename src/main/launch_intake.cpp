#include "main/launch_intake.h"

#include <utility>

#include "common/log.h"
#include "main/command_line.h"
#include "main/instance_message.h"

namespace velutrin::app {

platform::LaunchAnswer LaunchIntake::offer(const std::string& message) {
  auto decoded = decode_instance_message(message);
  if (!decoded) {
    // Nothing another launch could do with the answer: it is taken and
    // dropped, as a launch of something else than Velutrin.
    log_line("ignored a message from another launch: " + decoded.error());
    return platform::LaunchAnswer::taken;
  }
  if (!decoded->meant_for.empty() && decoded->meant_for != instance_id_) {
    // Started by an instance before it went (its Exit's own --quit-app, held
    // up until this one had taken its place): what it asked of that one is
    // done, and this instance is not what it meant.
    log_line("left alone a launch meant for an instance that has ended");
    return platform::LaunchAnswer::taken;
  }
  // Only the request is acted on; options that fix this process at start
  // (runtime folder, mode) are not read from a later launch.
  std::vector<std::string> arguments = std::move(decoded->arguments);
  const auto request = parse_command_line_request(arguments);
  const bool asks_to_quit = request && request->kind == CommandLineRequest::Kind::quit;
  {
    const std::lock_guard lock(mutex_);
    if (quit_decided_ || quit_taken_) return platform::LaunchAnswer::quitting;
    // A quit is decided the moment it is taken: a launch after it waits for
    // the next instance, and a set-up still under way stops at its next step.
    quit_taken_ = asks_to_quit;
    if (!attached_) {
      kept_.push_back(std::move(arguments));
      return platform::LaunchAnswer::taken;
    }
  }
  if (auto handed = handler_(std::move(arguments)); !handed) {
    // Nothing was handed on, and nothing is decided by it: the UI thread may
    // only be unable to take it this moment (a full message queue), and
    // once its loop has ended the quit's first step stops the listener
    // itself. The launch tries again within its wait.
    log_line("could not hand on a later launch now: " + handed.error());
    // A quit that was not handed on is not under way: the launch that asks
    // for it tries again.
    if (asks_to_quit) {
      const std::lock_guard lock(mutex_);
      quit_taken_ = false;
    }
    return platform::LaunchAnswer::not_now;
  }
  return platform::LaunchAnswer::taken;
}

void LaunchIntake::attach(Handler handler) {
  std::unique_lock lock(mutex_);
  handler_ = std::move(handler);
  // Launches that come while the kept ones are handed on are kept too, and
  // handed on after them.
  while (!kept_.empty()) {
    auto kept = std::exchange(kept_, {});
    lock.unlock();
    for (auto& arguments : kept) {
      if (auto handed = handler_(std::move(arguments)); !handed) log_line("failed to hand over a later launch: " + handed.error());
    }
    lock.lock();
  }
  attached_ = true;
}

void LaunchIntake::decide_quit() {
  const std::lock_guard lock(mutex_);
  quit_decided_ = true;
}

bool LaunchIntake::quit_decided() const {
  const std::lock_guard lock(mutex_);
  return quit_decided_ || quit_taken_;
}

}  // namespace velutrin::app
