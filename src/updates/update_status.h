// The one update state of the process, which the pages poll while a check or
// an install runs, and the guard that lets only one update operation run at a
// time.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/strict_json.h"

namespace velutrin::updates {

// Words of `UpdateStatus::state`; the pages translate them.
namespace state {
inline constexpr std::string_view idle = "idle";
inline constexpr std::string_view checking = "checking";
inline constexpr std::string_view current = "current";
inline constexpr std::string_view available = "available";
inline constexpr std::string_view check_failed = "check_failed";
inline constexpr std::string_view downloading = "downloading";
inline constexpr std::string_view download_failed = "download_failed";
inline constexpr std::string_view unsafe_location = "unsafe_location";
inline constexpr std::string_view installing = "installing";
inline constexpr std::string_view install_failed = "install_failed";
inline constexpr std::string_view installer_started = "installer_started";
}  // namespace state

// Rejection words of the update commands (all but the first two are also
// state words).
namespace rejection {
inline constexpr std::string_view busy = "busy";
inline constexpr std::string_view defer_failed = "defer_failed";
}  // namespace rejection

struct UpdateStatus {
  std::string state{updates::state::idle};
  std::string current_version;
  std::uint32_t current_build{0};
  std::optional<std::string> available_version;
  std::optional<std::int64_t> checked_at;
  std::uint64_t downloaded{0};
  std::optional<std::uint64_t> total;
  std::string install_directory;
  std::optional<std::int64_t> remind_after;
  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// The pages branch on these keys in exactly this order; absent values are
// written as null, never left out.
[[nodiscard]] Json update_status_to_json(const UpdateStatus& status);

// The status behind its lock. The lock is held only for single field changes,
// never across network or disk work, so a poll answers at once even during a
// download.
class UpdateStatusBoard {
 public:
  explicit UpdateStatusBoard(UpdateStatus initial) : status_(std::move(initial)) {}

  [[nodiscard]] UpdateStatus snapshot() const {
    const std::lock_guard lock(mutex_);
    return status_;
  }
  void set_state(std::string_view word) {
    const std::lock_guard lock(mutex_);
    status_.state = std::string(word);
  }
  // Runs `change` on the status under the lock.
  template <class Change>
  void update(Change&& change) {
    const std::lock_guard lock(mutex_);
    change(status_);
  }

 private:
  mutable std::mutex mutex_;
  UpdateStatus status_;
};

// One permit, only ever tried: a second check, install or deferral is
// answered at once instead of queueing behind the first.
class OperationPermit {
 public:
  [[nodiscard]] bool try_acquire() { return !taken_.exchange(true, std::memory_order_acq_rel); }
  void release() { taken_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> taken_{false};
};

// Gives the permit back however the operation ends, so an exception mid-check
// cannot leave every later check refused.
class PermitHold {
 public:
  explicit PermitHold(OperationPermit& permit) : permit_(&permit), held_(permit.try_acquire()) {}
  ~PermitHold() {
    if (held_) permit_->release();
  }
  PermitHold(const PermitHold&) = delete;
  PermitHold& operator=(const PermitHold&) = delete;
  [[nodiscard]] bool held() const { return held_; }

 private:
  OperationPermit* permit_;
  bool held_;
};

}  // namespace velutrin::updates
