// Regions handed to the screenshot editor, kept in memory until its page
// takes and clears them. At most ten are kept; the oldest (smallest ids)
// go first.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace velutrin::screenshot {

inline constexpr std::size_t max_pending_captures = 10;

struct PendingCaptureMeta {
  std::uint64_t capture_id{0};
  std::uint32_t width{0};
  std::uint32_t height{0};
  std::uint64_t captured_at_ms{0};
  friend bool operator==(const PendingCaptureMeta&, const PendingCaptureMeta&) = default;
};

struct PendingCapture {
  std::string png;
  PendingCaptureMeta meta;
};

// {"capture_id":…,"width":…,"height":…,"captured_at_ms":…}, compact.
[[nodiscard]] std::string pending_meta_json(const PendingCaptureMeta& meta);

class PendingCaptures {
 public:
  // Stores (or replaces) the capture, then trims to the limit.
  void put(PendingCapture capture);
  void remove(std::uint64_t capture_id);
  void clear();
  [[nodiscard]] bool contains(std::uint64_t capture_id) const;

  // Entries without bytes do not count for the queries.
  [[nodiscard]] std::optional<PendingCaptureMeta> newest() const;
  [[nodiscard]] std::vector<PendingCaptureMeta> metas() const;
  [[nodiscard]] std::optional<PendingCaptureMeta> meta(std::uint64_t capture_id) const;
  [[nodiscard]] std::optional<PendingCapture> entry(std::uint64_t capture_id) const;
  // A copy of the PNG; 0 names the newest. "No pending screenshot" /
  // "Pending screenshot is empty".
  [[nodiscard]] Result<std::string> take_png(std::uint64_t expected_capture_id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::uint64_t, PendingCapture> entries_;
};

}  // namespace velutrin::screenshot
