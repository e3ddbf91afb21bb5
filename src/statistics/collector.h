// The upload to the statistics collector: batches of the oldest queued events
// as one JSON POST, tried on the mirrors in order, acknowledged by the ids the
// collector stored.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/http.h"
#include "statistics/event_queue.h"

namespace velutrin::statistics {

inline constexpr std::size_t kBatchMaxEvents = 20;
inline constexpr std::size_t kBatchMaxBodyBytes = 16384;
inline constexpr std::size_t kAckMaxBodyBytes = 8192;
inline constexpr std::string_view kCollectorPath = "/api/analytics/collect.php";

struct AnalyticsBatch {
  std::string installation_id;
  std::string language;
  std::vector<QueuedEvent> events;
  std::string body;  // the compact JSON that is sent
};

// https://<mirror 1>/api/analytics/collect.php, then the same on mirror 2,
// from the build's host names.
[[nodiscard]] std::vector<std::string> analytics_collector_urls();

// The body a batch of these events would have.
[[nodiscard]] std::string analytics_batch_body(const std::string& installation_id, const std::string& language,
                                               std::span<const QueuedEvent> events);

// The oldest events (at most 20) whose body fits in 16,384 bytes; newer
// events are left out until it fits. The batch is empty when even the oldest
// event alone does not fit.
[[nodiscard]] AnalyticsBatch build_analytics_batch(const EventQueue& queue, const std::string& language);

// Removes, from the front of the queue, events that cannot be uploaded even
// alone, so they never block the events behind them. Returns their names.
[[nodiscard]] std::vector<std::string> drop_unsendable_events(EventQueue& queue, const std::string& language);

// The accepted ids of a valid acknowledgement of this batch: success true, a
// non-empty `accepted` naming only events of the batch.
[[nodiscard]] std::optional<std::vector<std::string>> parse_analytics_ack(std::string_view body,
                                                                          std::span<const QueuedEvent> batch_events);

// An HTTPS client with the collector's limits: no redirects, 3 s to connect,
// 10 s per request, answers of at most 8,192 bytes.
[[nodiscard]] platform::HttpClientOptions collector_client_options();

// POSTs the batch to each URL in turn until one answers with a valid
// acknowledgement; an error when none did.
[[nodiscard]] Result<std::vector<std::string>> send_analytics_batch(platform::HttpClient& client,
                                                                    const AnalyticsBatch& batch,
                                                                    std::span<const std::string> urls);

}  // namespace velutrin::statistics
