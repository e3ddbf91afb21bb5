// The account stamped on new events. The id is an atomic so recording never
// waits for it; the e-mail sits behind a lock that recording only tries, so
// an event recorded while the lock is busy simply carries no e-mail.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velutrin::statistics {

// E-mails from 1 to this many UTF-8 bytes are kept.
inline constexpr std::size_t kMaxAccountEmailBytes = 254;

struct AccountStamp {
  std::uint64_t id{0};  // 0: no account
  // Shared, not copied: stamping an event costs no allocation.
  std::shared_ptr<const std::string> email;
};

class AccountIdentity {
 public:
  // Sets the id and forgets the e-mail (the id first, so an event recorded in
  // between may carry the new id without an e-mail).
  void set_account_id(std::uint64_t id);
  // Sets the id and the e-mail; an e-mail that is empty or too long, or an id
  // of 0, leaves no e-mail.
  void set_account(std::uint64_t id, std::string_view email);

  [[nodiscard]] std::uint64_t current_id() const { return id_.load(std::memory_order_acquire); }
  // What a new event carries; never waits.
  [[nodiscard]] AccountStamp stamp() const;

  // For tests: holds the e-mail lock as a slow writer would.
  [[nodiscard]] std::unique_lock<std::mutex> hold_lock_for_testing() { return std::unique_lock(mutex_); }

 private:
  struct EmailRecord {
    std::uint64_t id;
    std::shared_ptr<const std::string> email;
  };
  std::atomic<std::uint64_t> id_{0};
  mutable std::mutex mutex_;
  std::optional<EmailRecord> email_;
};

}  // namespace velutrin::statistics
