/*
 * Reads and writes the small records that carry update state from one run of the program to the
 * next. An install stores its context with pending_install_json, and the next start compares that
 * target with the running version in verify_pending_update. The reminder holds the earliest time
 * for the next notice.
 */
#include "updates/update_records.h"

#include <fstream>
#include <limits>
#include <system_error>

#include "common/json_write.h"
#include "common/strict_json.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"
#include "updates/version_triple.h"

namespace velutrin::updates {

namespace {
// Both records are a few dozen bytes; anything far larger is not ours.
constexpr std::size_t kMaxRecordBytes = 64 * 1024;
}  // namespace

void append_update_log(const UpdateFiles& files, std::string_view message) {
  std::string line(message);
  line += '\n';
  (void)platform::append_user_data_file(files.log_path(), line);
}

std::string pending_install_json(const statistics::UpdateContext& context) {
  Json record = Json::object();
  record["context"] = statistics::update_context_to_json(context);
  return to_compact_json(record);
}

Result<statistics::UpdateContext> parse_pending_install(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!parsed->is_object()) return fail("update-pending.json: expected an object");
  const auto context = parsed->find("context");
  if (context == parsed->end()) return fail("update-pending.json: context is missing");
  return statistics::read_update_context(*context, "context");
}

Result<std::int64_t> parse_reminder(std::string_view text) {
  auto parsed = parse_strict_json(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!parsed->is_object()) return fail("update-reminder.json: expected an object");
  for (const auto& [key, value] : parsed->items()) {
    if (key != "next_popup_at") return fail("update-reminder.json: unknown key " + json_string_literal(key));
  }
  const auto value = parsed->find("next_popup_at");
  if (value == parsed->end()) return fail("update-reminder.json: next_popup_at is missing");
  // The range is checked before the cast, as a value above the int64 maximum would turn negative.
  if (value->is_number_unsigned()) {
    const auto number = value->get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail("update-reminder.json: next_popup_at is out of range");
    }
    return static_cast<std::int64_t>(number);
  }
  // Negative whole numbers arrive here and are accepted; they simply lie in the past. Fractions
  // such as 1.5 fall through to the error.
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return fail("update-reminder.json: next_popup_at must be a whole number");
}

Result<std::int64_t> read_update_reminder(const std::filesystem::path& path) {
  auto text = platform::read_user_data_file(path, kMaxRecordBytes);
  if (!text) {
    std::error_code error;
    // Looked up only after the read failed, to tell a missing file from an unreadable one. The
    // link itself is examined, so a link to a missing target stays an error and does not count as
    // "no reminder".
    const auto kind = std::filesystem::symlink_status(path, error).type();
    if (kind == std::filesystem::file_type::not_found) return 0;
    return std::unexpected(std::move(text.error()));
  }
  return parse_reminder(*text);
}

Result<std::int64_t> write_update_reminder(const std::filesystem::path& path, std::int64_t now) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // Compares by subtraction, so the test itself cannot overflow. A `now` of 1000 gives 87400; a
  // `now` less than a day below the maximum gives the maximum.
  const std::int64_t next = now > kMax - kReminderDelaySeconds ? kMax : now + kReminderDelaySeconds;
  Json record = Json::object();
  record["next_popup_at"] = next;
  if (auto written = platform::write_file_atomically(path, to_compact_json(record)); !written) {
    return std::unexpected(std::move(written.error()));
  }
  return next;
}

std::optional<PendingUpdateVerdict> verify_pending_update(const UpdateFiles& files, std::string_view running_version) {
  const auto text = platform::read_user_data_file(files.pending_install_path(), kMaxRecordBytes);
  if (!text) return std::nullopt;
  auto context = parse_pending_install(*text);
  if (!context) return std::nullopt;
  const auto target = parse_version_triple(context->target_version);
  const auto running = parse_version_triple(running_version);
  // With a target of 1.1.8, running 1.1.8 or 1.1.9 counts as applied and 1.1.7 does not. If either
  // version cannot be parsed, the verdict is "update_not_applied".
  const bool applied = target && running && !(*running < *target);
  return PendingUpdateVerdict{applied ? "update_install_success" : "update_not_applied", std::move(*context)};
}

void remove_pending_install(const UpdateFiles& files) {
  std::error_code ignored;
  // The error code overload keeps a failed removal from throwing; the result is dropped.
  std::filesystem::remove(files.pending_install_path(), ignored);
}

}  // namespace velutrin::updates
