// The persistent queue of events waiting for the collector: at most 10,000
// events, at most 14 days old, mirrored to analytics_queue.json (compact JSON,
// readable by the user only) and replaced crash-safely through a temporary
// and a backup file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "statistics/queued_event.h"

namespace velutrin::statistics {

inline constexpr std::size_t kQueueCapacity = 10000;
inline constexpr std::int64_t kQueueMaxAgeSeconds = 1'209'600;  // 14 days
inline constexpr std::int64_t kQueueMaxFutureSeconds = 300;
inline constexpr std::size_t kQueueFileMaxBytes = 5'000'000;
inline constexpr std::string_view kQueueFileName = "analytics_queue.json";

struct EventQueue {
  std::string installation_id;
  std::vector<QueuedEvent> events;  // oldest first, in intake order
  std::uint32_t last_build{0};
  friend bool operator==(const EventQueue&, const EventQueue&) = default;
};

// A new queue: a fresh installation id, no events, last build 0. Fails only
// when no random id can be drawn.
[[nodiscard]] Result<EventQueue> new_event_queue();

// The names older versions saved through (a fixed temporary name, and the
// old file moved aside). The loader still falls back to the backup; a save
// removes both.
[[nodiscard]] std::filesystem::path queue_temporary_path(const std::filesystem::path& queue_path);
[[nodiscard]] std::filesystem::path queue_backup_path(const std::filesystem::path& queue_path);

// Strict reading of the file's text (unknown top-level keys are ignored,
// missing ones take their defaults; one invalid event rejects the whole text).
[[nodiscard]] Result<EventQueue> parse_event_queue(std::string_view text);

// The queue file, else its backup, else a new queue. Touches no file.
[[nodiscard]] Result<EventQueue> load_analytics_queue(const std::filesystem::path& path);

// The compact JSON of the queue, kept within kQueueFileMaxBytes by removing
// the oldest events (from `queue` as well) until it fits, so the loader
// always accepts what was written.
[[nodiscard]] std::string serialize_event_queue(EventQueue& queue, std::size_t max_bytes = kQueueFileMaxBytes);

// Writes and flushes the temporary file, moves the old file to the backup,
// renames the temporary file into place and removes the backup.
[[nodiscard]] Status save_analytics_queue(const std::filesystem::path& path, EventQueue& queue);

// Appends unless the queue is full; false when the event was discarded.
bool push_queued_event(EventQueue& queue, QueuedEvent event);
// Keeps events with now - 14 days <= occurred_at <= now + 300 s, then the first 10,000.
void prune_queued_events(EventQueue& queue, std::int64_t now);
void remove_acknowledged_events(EventQueue& queue, std::span<const std::string> ids);

}  // namespace velutrin::statistics
