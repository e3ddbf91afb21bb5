#include "statistics/account_identity.h"

namespace velutrin::statistics {

void AccountIdentity::set_account_id(std::uint64_t id) {
  id_.store(id, std::memory_order_release);
  const std::lock_guard lock(mutex_);
  email_.reset();
}

void AccountIdentity::set_account(std::uint64_t id, std::string_view email) {
  const std::lock_guard lock(mutex_);
  if (id != 0 && !email.empty() && email.size() <= kMaxAccountEmailBytes) {
    email_ = EmailRecord{id, std::make_shared<const std::string>(email)};
  } else {
    email_.reset();
  }
  id_.store(id, std::memory_order_release);
}

AccountStamp AccountIdentity::stamp() const {
  AccountStamp stamp;
  stamp.id = id_.load(std::memory_order_acquire);
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (lock.owns_lock() && email_ && stamp.id != 0 && email_->id == stamp.id) stamp.email = email_->email;
  return stamp;
}

}  // namespace velutrin::statistics
