/*
 * Converts the queue of unsent events to JSON text and back, and keeps it in a file between runs.
 * New events join at the back, uploads take from the front, and acknowledged events are removed by
 * id. Limits apply at different ends: a full queue refuses or cuts events at the back, while a
 * file that would be too long loses them from the front. Nothing here locks, so one queue must not
 * be used from two threads at once.
 */
#include "statistics/event_queue.h"

#include <algorithm>
#include <unordered_set>

#include "common/json_fields.h"
#include "common/path_text.h"
#include "common/json_write.h"
#include "common/strict_json.h"
#include "common/uuid.h"
#include "platform/error_code_text.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"
#include "statistics/event_tracker.h"

namespace velutrin::statistics {
namespace {

// Replaces the last extension instead of appending, which is why callers pass ".json.tmp":
// "queue.json" becomes "queue.json.tmp".
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension) {
  std::filesystem::path changed = path;
  changed.replace_extension(extension);
  return changed;
}

// A missing file is a success, because std::filesystem::remove reports it by returning false
// without setting the error.
Status remove_if_present(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) return fail("cannot remove " + path_to_utf8(path) + ": " + platform::error_code_text(error));
  return ok();
}

}  // namespace

Result<EventQueue> new_event_queue() {
  auto id = new_random_uuid_text();
  if (!id) return fail("cannot draw a random installation id");
  EventQueue queue;
  queue.installation_id = std::move(*id);
  return queue;
}

std::filesystem::path queue_temporary_path(const std::filesystem::path& queue_path) {
  return with_extension(queue_path, ".json.tmp");
}

std::filesystem::path queue_backup_path(const std::filesystem::path& queue_path) {
  return with_extension(queue_path, ".json.bak");
}

// Missing members are tolerated: an absent installation_id is drawn anew, and absent events or
// last_build keep their defaults. A member that is present but unreadable fails the whole parse,
// and so does a single bad event. Whether the id is a UUID is left to load_analytics_queue.
Result<EventQueue> parse_event_queue(std::string_view text) {
  auto document = parse_strict_json(text);
  if (!document) return std::unexpected(std::move(document.error()));
  if (!document->is_object()) return fail(expected_type_error("", "an object"));
  EventQueue queue;
  if (const Json* found = find_member(*document, "installation_id")) {
    auto id = read_json_text(*found, "installation_id");
    if (!id) return std::unexpected(std::move(id.error()));
    queue.installation_id = std::move(*id);
  } else {
    auto id = new_random_uuid_text();
    if (!id) return fail("cannot draw a random installation id");
    queue.installation_id = std::move(*id);
  }
  if (const Json* found = find_member(*document, "events")) {
    if (!found->is_array()) return fail(expected_type_error("events", "an array"));
    queue.events.reserve(found->size());
    std::size_t index = 0;
    for (const auto& item : found->get_ref<const Json::array_t&>()) {
      auto event = read_queued_event(item, "events[" + std::to_string(index++) + "]");
      if (!event) return std::unexpected(std::move(event.error()));
      queue.events.push_back(std::move(*event));
    }
  }
  if (const Json* found = find_member(*document, "last_build")) {
    auto build = read_json_u32(*found, "last_build");
    if (!build) return std::unexpected(std::move(build.error()));
    queue.last_build = *build;
  }
  return queue;
}

// An unreadable file, a failed parse and an id that is not a UUID are treated alike: the next
// candidate is tried. If neither file is usable, the result is an empty queue under a new
// installation id, which is not written to disk here. An error is returned only when that id
// cannot be drawn.
Result<EventQueue> load_analytics_queue(const std::filesystem::path& path) {
  for (const auto& candidate : {path, queue_backup_path(path)}) {
    auto text = platform::read_user_data_file(candidate, kQueueFileMaxBytes);
    if (!text) continue;
    auto queue = parse_event_queue(*text);
    if (!queue || !parse_uuid(queue->installation_id)) continue;
    return queue;
  }
  return new_event_queue();
}

// Trims the caller's queue along with the text, so both hold the same events afterwards.
std::string serialize_event_queue(EventQueue& queue, std::size_t max_bytes) {
  std::vector<std::string> pieces;
  pieces.reserve(queue.events.size());
  std::size_t events_bytes = 0;
  for (const auto& event : queue.events) {
    pieces.push_back(to_compact_json(queued_event_to_json(event)));
    events_bytes += pieces.back().size();
  }
  std::string head = "{\"installation_id\":";
  append_json_string(head, queue.installation_id);
  head += ",\"events\":[";
  const std::string tail = "],\"last_build\":" + std::to_string(queue.last_build) + "}";
  // Size of the text if events before `first` were left out. It relies on events_bytes having been
  // reduced for them already.
  const auto total = [&](std::size_t first) {
    const std::size_t count = pieces.size() - first;
    const std::size_t commas = count > 0 ? count - 1 : 0;
    return head.size() + events_bytes + commas + tail.size();
  };
  // Drops the oldest events one by one until the text fits. With 80 bytes of head and tail, events
  // of 100, 200 and 300 bytes and a limit of 600, the total is 682 with two commas; without the
  // first event it is 581, so two remain.
  std::size_t first = 0;
  while (first < pieces.size() && total(first) > max_bytes) events_bytes -= pieces[first++].size();
  if (first > 0) queue.events.erase(queue.events.begin(), queue.events.begin() + static_cast<std::ptrdiff_t>(first));
  std::string text = std::move(head);
  for (std::size_t i = first; i < pieces.size(); ++i) {
    if (i > first) text.push_back(',');
    text += pieces[i];
  }
  text += tail;
  return text;
}

Status save_analytics_queue(const std::filesystem::path& path, EventQueue& queue) {
  // Serialising may drop events, so it works on a copy. If the write fails, the caller's queue
  // still has all of them.
  EventQueue trimmed = queue;
  const std::string text = serialize_event_queue(trimmed);
  if (auto written = platform::write_file_atomically(path, text, platform::FileAccess::kUserOnly); !written) {
    return written;
  }
  // Older versions saved through these two names; with the new content in
  // place they are stale. Removing one that cannot be removed is harmless
  // (the loader prefers the main file and the next save retries), and a link
  // is removed, never followed.
  (void)remove_if_present(queue_backup_path(path));
  (void)remove_if_present(queue_temporary_path(path));
  // Only now that the file is written does the caller's queue lose the events that did not fit.
  queue = std::move(trimmed);
  return ok();
}

bool push_queued_event(EventQueue& queue, QueuedEvent event) {
  if (queue.events.size() >= kQueueCapacity) return false;
  queue.events.push_back(std::move(event));
  return true;
}

// Both ends of the time window are kept: an event exactly kQueueMaxAgeSeconds old stays. The
// future limit removes events stamped by a clock that ran well ahead of `now`.
void prune_queued_events(EventQueue& queue, std::int64_t now) {
  std::erase_if(queue.events, [now](const QueuedEvent& event) {
    return event.occurred_at < now - kQueueMaxAgeSeconds || event.occurred_at > now + kQueueMaxFutureSeconds;
  });
  // Cuts from the back, so the events queued first survive, and only after expired ones have made
  // room.
  if (queue.events.size() > kQueueCapacity) queue.events.resize(kQueueCapacity);
}

// Matching by id rather than by position keeps events that were queued or pruned since the batch
// was built from upsetting the removal. Unknown and repeated ids have no effect.
void remove_acknowledged_events(EventQueue& queue, std::span<const std::string> ids) {
  const std::unordered_set<std::string> acknowledged(ids.begin(), ids.end());
  std::erase_if(queue.events, [&](const QueuedEvent& event) { return acknowledged.contains(event.id); });
}

}  // namespace velutrin::statistics
