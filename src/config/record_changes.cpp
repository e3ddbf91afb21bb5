#include "config/record_changes.h"

#include <string_view>
#include <type_traits>

#include "config/config_fields.h"

namespace velutrin::config {
namespace {

// The member called `name` of `record`, of the type the caller expects; every
// record has each of its own members, so only a name of another record finds
// none.
template <class Member, class Record>
const Member* member_named(const Record& record, std::string_view name) {
  const Member* found = nullptr;
  for_each_field(record, [&](std::string_view field, const auto& member) {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, Member>) {
      if (field == name) found = &member;
    }
  });
  return found;
}

template <class Record>
void take_changes(Record& saved, const Record& base, const Record& edited) {
  for_each_field(saved, [&](std::string_view name, auto& member) {
    using Member = std::remove_cvref_t<decltype(member)>;
    const Member* now = member_named<Member>(edited, name);
    const Member* before = member_named<Member>(base, name);
    if (now != nullptr && before != nullptr && *before != *now) member = *now;
  });
}

}  // namespace

AppConfig with_changes_of(AppConfig saved, const AppConfig& base, const AppConfig& edited) {
  take_changes(saved.actions, base.actions, edited.actions);
  take_changes(saved.general, base.general, edited.general);
  return saved;
}

}  // namespace velutrin::config
