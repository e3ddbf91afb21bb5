// The clipboard history: the last 100 texts and images the user copied,
// newest first, in memory and in clipboard_history.json of the runtime
// folder, with each image as a PNG in history_images. Every change is saved
// whole and atomically; a file that cannot be read is kept aside as
// clipboard_history.json.bad, never overwritten with an empty history. One
// this system cannot read now (an input/output error, no access) is left
// alone: the session's copies are kept in memory, and every change tries the
// file again, joining them to it once it reads.
//
// Image files are only ever touched at the path derived from the entry's
// id inside history_images: a path in a tampered file steers nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "clipboard_manager/clipboard_entry.h"
#include "common/clock.h"
#include "common/result.h"
#include "platform/clipboard.h"

namespace velutrin::clipboard_manager {

inline constexpr std::size_t kMaxHistoryEntries = 100;
// Texts longer than this (UTF-8 bytes) are not recorded: the whole history
// is rewritten on every change and sent whole to the page.
inline constexpr std::size_t kMaxHistoryTextBytes = 8U << 20U;
// The history file holds at most that many texts of that size, escaped; a
// larger file is not one this program wrote and is not read whole.
inline constexpr std::size_t kHistoryFileMaxBytes = kMaxHistoryEntries * kMaxHistoryTextBytes * 2;
// A PNG of the largest image taken (an 8K screen) stays far below this.
inline constexpr std::size_t kImageFileMaxBytes = std::size_t{256} << 20;
inline constexpr std::string_view kHistoryFileName = "clipboard_history.json";
inline constexpr std::string_view kHistoryImagesFolder = "history_images";

struct HistoryStoreDeps {
  std::filesystem::path runtime_folder;
  const Clock& clock;
  // The local time zone's offset at a moment (platform::local_utc_offset).
  std::function<std::chrono::seconds(WallTime)> utc_offset;
  // Sends "clipboard-history-refresh" to the pages; called with no lock held.
  std::function<void()> refresh;
};

class ClipboardHistoryStore {
 public:
  explicit ClipboardHistoryStore(HistoryStoreDeps deps);
  ClipboardHistoryStore(const ClipboardHistoryStore&) = delete;
  ClipboardHistoryStore& operator=(const ClipboardHistoryStore&) = delete;

  [[nodiscard]] std::filesystem::path history_path() const;
  [[nodiscard]] std::filesystem::path images_folder() const;

  // Creates the runtime and image folders (user-only on Linux).
  [[nodiscard]] Status prepare_folders() const;
  // Reads the file, replacing what is in memory. Later duplicates of an id,
  // entries with a malformed id and entries past the 100th are dropped, and
  // PNGs of history_images that no entry names are removed; a file that
  // changed that way is saved again.
  void load();
  // Why the saved history cannot be read, while it cannot: the list then
  // holds only this session's copies, and the file is not written.
  [[nodiscard]] std::optional<std::string> unreadable_reason() const;

  // Records a text: a repeat moves to the top with a new stamp. A blank text
  // does nothing at all.
  void add_text(std::string_view text);
  // Records an image (RGBA): the PNG is written when the entry is new. Too
  // few pixel bytes do nothing; a failed PNG write adds nothing but still
  // refreshes the pages.
  void add_image(const platform::RgbaImage& image);

  [[nodiscard]] std::vector<ClipboardEntry> entries() const;
  [[nodiscard]] std::optional<ClipboardEntry> find(std::string_view id) const;
  // "Entry not found"; an image entry's PNG is removed with it.
  [[nodiscard]] Status remove(std::string_view id);
  // The PNG of an image entry: its id's file in history_images, and only when
  // the entry's content names that file, in whatever folder it was stored.
  [[nodiscard]] std::optional<std::filesystem::path> image_file(const ClipboardEntry& entry) const;

  // True when `id` differs from the last one noted (it becomes the last).
  bool note_content_id(std::string_view id);
  void forget_content_id();

 private:
  [[nodiscard]] std::string now_stamp() const;
  [[nodiscard]] std::filesystem::path image_path_for_id(std::string_view id) const;
  // Drops later repeats of an id, malformed ids and entries past the cap,
  // and names each picture where it lies now; true when that changed them.
  bool tidy_loaded(std::vector<ClipboardEntry>& loaded) const;
  // Under the store lock: puts the entry on top, trims to the cap (removing
  // evicted PNGs) and saves.
  void insert_locked(ClipboardEntry entry);
  void move_to_top_locked(std::size_t index);
  void save_locked();
  // Under the store lock, while the file could not be read: reads it again
  // and puts the session's entries on top of it. False while it still
  // cannot be read.
  bool join_saved_history_locked();
  void remove_image_of_locked(const ClipboardEntry& entry) const;

  HistoryStoreDeps deps_;
  mutable std::mutex mutex_;
  bool loaded_{false};
  std::vector<ClipboardEntry> entries_;
  std::optional<std::string> unreadable_;
  // Entries the user deleted while the file could not be read: the file may
  // hold them too, and they do not come back when it joins.
  std::set<std::string> deleted_while_unreadable_;
  std::mutex last_id_mutex_;
  std::optional<std::string> last_content_id_;
};

}  // namespace velutrin::clipboard_manager
