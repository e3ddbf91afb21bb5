/*
 * Builds the JSON body for the front of the event queue, posts it to the collector mirrors and
 * checks the answer. Events too large to travel alone have to be dropped first, since otherwise
 * the batch built from the queue would come out empty. The batch keeps copies of its events next
 * to the body, because the acknowledgement is checked against their ids. The queue itself is not
 * changed by sending; the accepted ids go back to the caller.
 */
#include "statistics/collector.h"

#include "common/build_settings.h"
#include "common/json_write.h"
#include "common/strict_json.h"

namespace velutrin::statistics {

std::vector<std::string> analytics_collector_urls() {
  return {"https://" + std::string(build::mirror_primary_host) + std::string(kCollectorPath),
          "https://" + std::string(build::mirror_secondary_host) + std::string(kCollectorPath)};
}

namespace {

// Leaves the events array open: both callers append the events and close the text with "]}".
// Sharing it keeps the size measured for a single event equal to the size of a real batch.
std::string batch_head(const std::string& installation_id, const std::string& language) {
  std::string head = "{\"schema\":1,\"project\":\"app\",\"installation_id\":";
  append_json_string(head, installation_id);
  head += ",\"language\":";
  append_json_string(head, language);
  head += ",\"events\":[";
  return head;
}

}  // namespace

std::string analytics_batch_body(const std::string& installation_id, const std::string& language,
                                 std::span<const QueuedEvent> events) {
  std::string body = batch_head(installation_id, language);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (i > 0) body.push_back(',');
    body += to_compact_json(queued_event_to_json(events[i]));
  }
  body += "]}";
  return body;
}

// Serialises up to kBatchMaxEvents events once, then drops pieces from the back until the body
// fits. With 100 bytes for head and tail and events of 9000, 7000 and 3000 bytes, the size starts
// at 19102 with two commas; dropping the last gives 16101, so two events go out.
AnalyticsBatch build_analytics_batch(const EventQueue& queue, const std::string& language) {
  AnalyticsBatch batch;
  batch.installation_id = queue.installation_id;
  batch.language = language;
  const std::string head = batch_head(queue.installation_id, language);
  const std::size_t count = std::min(queue.events.size(), kBatchMaxEvents);
  std::vector<std::string> pieces;
  std::size_t size = head.size() + 2;  // "]}"
  for (std::size_t i = 0; i < count; ++i) {
    pieces.push_back(to_compact_json(queued_event_to_json(queue.events[i])));
    size += pieces.back().size() + (i > 0 ? 1 : 0);
  }
  while (!pieces.empty() && size > kBatchMaxBodyBytes) {
    // Takes back exactly what the piece added: its text and the comma before it, which the first
    // piece never had.
    size -= pieces.back().size() + (pieces.size() > 1 ? 1 : 0);
    pieces.pop_back();
  }
  batch.events.assign(queue.events.begin(), queue.events.begin() + static_cast<std::ptrdiff_t>(pieces.size()));
  batch.body = head;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) batch.body.push_back(',');
    batch.body += pieces[i];
  }
  batch.body += "]}";
  return batch;
}

// Stops at the first event that fits, so a large one further back stays for now.
// build_analytics_batch cuts the batch off before it, and it is dropped here once it reaches the
// front. The language must be the one used for the batch, as it counts towards the size.
std::vector<std::string> drop_unsendable_events(EventQueue& queue, const std::string& language) {
  std::vector<std::string> dropped;
  std::size_t first = 0;
  while (first < queue.events.size() &&
         analytics_batch_body(queue.installation_id, language, std::span(&queue.events[first], 1)).size() >
             kBatchMaxBodyBytes) {
    dropped.push_back(queue.events[first].name);
    ++first;
  }
  queue.events.erase(queue.events.begin(), queue.events.begin() + static_cast<std::ptrdiff_t>(first));
  return dropped;
}

// One bad entry rejects the whole answer, so a caller never removes events on the word of a
// malformed reply. Accepting only part of the batch is valid, and repeated ids are returned as
// they came.
std::optional<std::vector<std::string>> parse_analytics_ack(std::string_view body,
                                                            std::span<const QueuedEvent> batch_events) {
  const auto document = parse_strict_json(body);
  if (!document || !document->is_object()) return std::nullopt;
  const Json* success = find_member(*document, "success");
  const Json* accepted = find_member(*document, "accepted");
  if (success == nullptr || !success->is_boolean()) return std::nullopt;
  if (accepted == nullptr || !accepted->is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& item : accepted->get_ref<const Json::array_t&>()) {
    if (!item.is_string()) return std::nullopt;
    ids.push_back(item.get<std::string>());
  }
  if (!success->get<bool>() || ids.empty()) return std::nullopt;
  for (const auto& id : ids) {
    const bool in_batch =
        std::any_of(batch_events.begin(), batch_events.end(), [&](const QueuedEvent& event) { return event.id == id; });
    if (!in_batch) return std::nullopt;
  }
  return ids;
}

platform::HttpClientOptions collector_client_options() {
  platform::HttpClientOptions options;
  options.connect_timeout = std::chrono::seconds(3);
  options.total_timeout = std::chrono::seconds(10);
  options.max_body_bytes = kAckMaxBodyBytes;
  return options;
}

// Every mirror gets the same body with the same event ids. A transport error, a status outside 200
// to 299 or an unusable acknowledgement moves on to the next URL, and only the last failure is
// reported. With no URLs the initial text is the error.
Result<std::vector<std::string>> send_analytics_batch(platform::HttpClient& client, const AnalyticsBatch& batch,
                                                      std::span<const std::string> urls) {
  if (batch.events.empty()) return fail("an empty batch is not sent");
  std::string last_error = "no collector address";
  for (const auto& url : urls) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = batch.body;
    // A redirect answer such as 302 then fails the status check below and counts as a failure of
    // this mirror.
    request.follow_redirects = false;
    auto response = client.send(request);
    if (!response) {
      last_error = url + ": " + response.error();
      continue;
    }
    if (response->head.status < 200 || response->head.status > 299) {
      last_error = url + ": status " + std::to_string(response->head.status);
      continue;
    }
    if (auto ids = parse_analytics_ack(response->body, batch.events)) return std::move(*ids);
    last_error = url + ": not a valid acknowledgement";
  }
  return fail(last_error);
}

}  // namespace velutrin::statistics
