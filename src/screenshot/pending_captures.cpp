/*
 * Keeps finished captures in a map ordered by id and answers questions about them from several
 * threads. Each method takes the one mutex for its own run and hands out copies, so a caller's
 * result stays valid after the entry is trimmed or removed. Two calls in a row are not one step:
 * an entry seen by the first may be gone at the second.
 */
#include "screenshot/pending_captures.h"

#include "commands/arguments.h"

namespace velutrin::screenshot {

std::string pending_meta_json(const PendingCaptureMeta& meta) {
  return commands::Json{{"capture_id", meta.capture_id},
                        {"width", meta.width},
                        {"height", meta.height},
                        {"captured_at_ms", meta.captured_at_ms}}
      .dump();
}

// Replacing an id leaves the count as it was. With ids 1 to 10 stored, putting 11 erases 1; a new
// capture with an id below the ten held would itself be erased.
void PendingCaptures::put(PendingCapture capture) {
  const std::lock_guard lock(mutex_);
  const auto id = capture.meta.capture_id;
  entries_.insert_or_assign(id, std::move(capture));
  // The map is ordered by id, and ids grow with time: the front is oldest.
  while (entries_.size() > max_pending_captures) entries_.erase(entries_.begin());
}

void PendingCaptures::remove(std::uint64_t capture_id) {
  const std::lock_guard lock(mutex_);
  entries_.erase(capture_id);
}

void PendingCaptures::clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
}

// Unlike meta(), this also says yes to an entry whose PNG is empty.
bool PendingCaptures::contains(std::uint64_t capture_id) const {
  const std::lock_guard lock(mutex_);
  return entries_.contains(capture_id);
}

// Walks from the largest id down and skips empty PNGs: with 4 filled and 5 empty, the answer is 4.
std::optional<PendingCaptureMeta> PendingCaptures::newest() const {
  const std::lock_guard lock(mutex_);
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (!it->second.png.empty()) return it->second.meta;
  }
  return std::nullopt;
}

std::vector<PendingCaptureMeta> PendingCaptures::metas() const {
  const std::lock_guard lock(mutex_);
  std::vector<PendingCaptureMeta> all;
  for (const auto& [id, capture] : entries_) {
    if (!capture.png.empty()) all.push_back(capture.meta);
  }
  return all;
}

std::optional<PendingCaptureMeta> PendingCaptures::meta(std::uint64_t capture_id) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(capture_id);
  if (found == entries_.end() || found->second.png.empty()) return std::nullopt;
  return found->second.meta;
}

// Returns the entry even when its PNG is empty, so the caller has to check the bytes.
std::optional<PendingCapture> PendingCaptures::entry(std::uint64_t capture_id) const {
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(capture_id);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

// Copies the bytes and leaves the entry in place; remove() or clear() drops it.
Result<std::string> PendingCaptures::take_png(std::uint64_t expected_capture_id) const {
  if (expected_capture_id == 0) {
    // newest() locks the mutex itself, and std::mutex is not recursive, so it has to run before
    // the lock below. An entry removed in between is reported by the find as no pending
    // screenshot.
    const auto newest_meta = newest();
    if (!newest_meta) return fail("No pending screenshot");
    expected_capture_id = newest_meta->capture_id;
  }
  const std::lock_guard lock(mutex_);
  const auto found = entries_.find(expected_capture_id);
  if (found == entries_.end()) return fail("No pending screenshot");
  if (found->second.png.empty()) return fail("Pending screenshot is empty");
  return found->second.png;
}

}  // namespace velutrin::screenshot
