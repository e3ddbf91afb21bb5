// The account stamped on new events. Recording reads two atomics and never
// waits: the current account id, and the generation of the e-mail record in
// force. E-mail records are kept, immutable, for the life of the identity, so
// an event carries a number instead of a copy (or a shared reference count)
// of the text, and the worker looks the text up when it takes the event in.
// Setting the account takes a lock only the setters use; while a setter
// changes the record, the generation reads as "no e-mail", so an event
// recorded meanwhile carries no e-mail, as it would next to a busy lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::statistics {

// E-mails from 1 to this many UTF-8 bytes are kept.
inline constexpr std::size_t kMaxAccountEmailBytes = 254;

struct AccountStamp {
  std::uint64_t id{0};                // 0: no account
  std::uint32_t email_generation{0};  // 0: no e-mail
};

class AccountIdentity {
 public:
  AccountIdentity() = default;
  AccountIdentity(const AccountIdentity&) = delete;
  AccountIdentity& operator=(const AccountIdentity&) = delete;
  ~AccountIdentity();

  // Sets the id and forgets the e-mail (the id first, so an event recorded in
  // between may carry the new id without an e-mail).
  void set_account_id(std::uint64_t id);
  // Sets the id and the e-mail; an e-mail that is empty or too long, or an id
  // of 0, leaves no e-mail.
  void set_account(std::uint64_t id, std::string_view email);

  [[nodiscard]] std::uint64_t current_id() const { return id_.load(std::memory_order_acquire); }
  // What a new event carries; two loads, never waits, writes nothing shared.
  [[nodiscard]] AccountStamp stamp() const {
    AccountStamp stamp;
    stamp.id = id_.load(std::memory_order_acquire);
    stamp.email_generation = generation_.load(std::memory_order_acquire);
    return stamp;
  }
  // The e-mail an event stamped with `stamp` carries: the record of that
  // generation when it belongs to the stamped account (never to account 0).
  // Valid for the life of the identity; safe on any thread that received the
  // stamp through a release/acquire hand-over.
  [[nodiscard]] std::optional<std::string_view> email_of(const AccountStamp& stamp) const;

  // A setter's hold on the e-mail record: while it lasts, new events carry no
  // e-mail. Tests hold one to act as a slow setter.
  class ChangeSection {
   public:
    explicit ChangeSection(AccountIdentity& identity);
    ChangeSection(const ChangeSection&) = delete;
    ChangeSection& operator=(const ChangeSection&) = delete;
    ~ChangeSection();
    // The record in force once the section ends; 0 for none.
    void publish_on_exit(std::uint32_t generation) { generation_ = generation; }
    [[nodiscard]] std::uint32_t current() const { return generation_; }

   private:
    AccountIdentity& identity_;
    std::unique_lock<std::mutex> lock_;
    std::uint32_t generation_;
  };
  [[nodiscard]] ChangeSection hold_lock_for_testing() { return ChangeSection(*this); }

 private:
  struct EmailRecord {
    std::uint32_t generation;
    std::uint64_t id;
    std::string email;
    const EmailRecord* older;
  };
  // The generation of the record (id, email), appended when it is new.
  std::uint32_t intern(std::uint64_t id, std::string_view email);

  // Read by every recording thread, written only by the setters.
  alignas(64) std::atomic<std::uint64_t> id_{0};
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<const EmailRecord*> newest_{nullptr};
  // The setters' own.
  alignas(64) std::mutex mutex_;
  std::uint32_t in_force_{0};  // what generation_ holds outside a change
  std::vector<std::unique_ptr<EmailRecord>> records_;
};

}  // namespace velutrin::statistics
