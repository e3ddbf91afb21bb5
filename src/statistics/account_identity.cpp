#include "statistics/account_identity.h"

namespace velutrin::statistics {

AccountIdentity::~AccountIdentity() = default;

AccountIdentity::ChangeSection::ChangeSection(AccountIdentity& identity)
    : identity_(identity), lock_(identity.mutex_), generation_(identity.in_force_) {
  identity_.generation_.store(0, std::memory_order_release);
}

AccountIdentity::ChangeSection::~ChangeSection() {
  identity_.in_force_ = generation_;
  identity_.generation_.store(generation_, std::memory_order_release);
}

void AccountIdentity::set_account_id(std::uint64_t id) {
  id_.store(id, std::memory_order_release);
  ChangeSection change(*this);
  change.publish_on_exit(0);
}

void AccountIdentity::set_account(std::uint64_t id, std::string_view email) {
  ChangeSection change(*this);
  const bool keep = id != 0 && !email.empty() && email.size() <= kMaxAccountEmailBytes;
  change.publish_on_exit(keep ? intern(id, email) : 0);
  id_.store(id, std::memory_order_release);
}

// Records are never changed or freed while the identity lives, so a stamp
// taken at any time still names the text it saw. One account signing in and
// out again reuses its record: the list grows only with distinct accounts.
std::uint32_t AccountIdentity::intern(std::uint64_t id, std::string_view email) {
  for (const auto& record : records_) {
    if (record->id == id && record->email == email) return record->generation;
  }
  const auto generation = static_cast<std::uint32_t>(records_.size() + 1);
  records_.push_back(
      std::make_unique<EmailRecord>(EmailRecord{generation, id, std::string(email), newest_.load(std::memory_order_relaxed)}));
  newest_.store(records_.back().get(), std::memory_order_release);
  return generation;
}

std::optional<std::string_view> AccountIdentity::email_of(const AccountStamp& stamp) const {
  if (stamp.id == 0 || stamp.email_generation == 0) return std::nullopt;
  for (const EmailRecord* record = newest_.load(std::memory_order_acquire); record != nullptr; record = record->older) {
    if (record->generation == stamp.email_generation) {
      if (record->id != stamp.id) return std::nullopt;
      return std::string_view(record->email);
    }
  }
  return std::nullopt;
}

}  // namespace velutrin::statistics
