#include "clipboard_manager/history_store.h"

#include <algorithm>
#include <expected>
#include <regex>
#include <set>
#include <system_error>

#include "clipboard_manager/content_id.h"
#include "clipboard_manager/entry_summary.h"
#include "clipboard_manager/history_file.h"
#include "clipboard_manager/local_timestamp.h"
#include "common/log.h"
#include "common/path_text.h"
#include "common/unicode.h"
#include "platform/file_replace.h"
#include "platform/png_codec.h"
#include "platform/user_data_files.h"

namespace velutrin::clipboard_manager {

namespace fs = std::filesystem;

namespace {

// The image files the history writes, and nothing else, are cleaned up.
bool is_history_image_name(const std::string& name) {
  return name.size() > 6 && name.starts_with("I_") && name.ends_with(".png") &&
         is_valid_content_id("I:" + name.substr(2, name.size() - 6));
}

// The last component of a stored path, whichever slash the system that
// wrote it used.
std::string_view stored_file_name(std::string_view stored_path) {
  const auto slash = stored_path.find_last_of("/\\");
  return slash == std::string_view::npos ? stored_path : stored_path.substr(slash + 1);
}

bool kind_matches_id(const ClipboardEntry& entry) {
  return (entry.id[0] == 'T' && entry.kind == kTextKind) || (entry.id[0] == 'I' && entry.kind == kImageKind);
}

Status make_private_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  return ok();
}

}  // namespace

ClipboardHistoryStore::ClipboardHistoryStore(HistoryStoreDeps deps) : deps_(std::move(deps)) {}

fs::path ClipboardHistoryStore::history_path() const { return deps_.runtime_folder / kHistoryFileName; }

fs::path ClipboardHistoryStore::images_folder() const { return deps_.runtime_folder / kHistoryImagesFolder; }

fs::path ClipboardHistoryStore::image_path_for_id(std::string_view id) const {
  // "I:0123abcd-24" is stored as I_0123abcd-24.png.
  return images_folder() / ("I_" + std::string(id.substr(2)) + ".png");
}

std::optional<fs::path> ClipboardHistoryStore::image_file(const ClipboardEntry& entry) const {
  if (entry.kind != kImageKind || !is_valid_content_id(entry.id) || entry.id[0] != 'I') return std::nullopt;
  fs::path path = image_path_for_id(entry.id);
  // The stored folder may be spelled any way (moved, other slashes, doubled
  // separators, other letter case): only the file name has to be the id's.
  if (stored_file_name(entry.content) != path_to_utf8(path.filename())) return std::nullopt;
  return path;
}

Status ClipboardHistoryStore::prepare_folders() const {
  if (auto made = make_private_folder(deps_.runtime_folder); !made) {
    log_line("failed to create clipboard storage directory " + path_to_utf8(deps_.runtime_folder) + ": " +
             made.error());
    return made;
  }
  if (auto made = make_private_folder(images_folder()); !made) {
    log_line("failed to create clipboard image directory " + path_to_utf8(images_folder()) + ": " +
             made.error());
    return made;
  }
  return ok();
}

std::string ClipboardHistoryStore::now_stamp() const {
  const WallTime now = deps_.clock.wall();
  return format_local_timestamp(now, deps_.utc_offset ? deps_.utc_offset(now) : std::chrono::seconds(0));
}

namespace {

struct SavedHistory {
  std::vector<ClipboardEntry> entries;
  // The file was there but is not what we read, and now lies beside as
  // .bad: its pictures stay, since it still names them.
  bool set_aside = false;
};

// The history file's entries, or why this system cannot read it now.
std::expected<SavedHistory, std::string> read_saved_history(const fs::path& path) {
  SavedHistory saved;
  // Only "no such file" is no history: a status the system cannot give (an
  // input/output error) leaves the file to the read below, which fails and
  // leaves it alone, rather than clearing its pictures and writing over it.
  std::error_code status_error;
  if (fs::status(path, status_error).type() == fs::file_type::not_found) return saved;
  auto bytes = platform::read_user_data_file(path, kHistoryFileMaxBytes);
  // Unreadable now (rights, a lock, a file too large) but perhaps fine later.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto decoded = decode_history(*bytes);
  if (decoded) {
    saved.entries = std::move(*decoded);
    return saved;
  }
  // Kept for the user (and for us), never silently replaced by the next
  // add's empty history.
  std::error_code error;
  fs::rename(path, fs::path(path).concat(".bad"), error);
  if (error) {
    return std::unexpected(path_to_utf8(path) + " holds no history and could not be set aside: " + decoded.error());
  }
  log_line("the clipboard history could not be read and was kept as " + path_to_utf8(path.filename()) +
           ".bad: " + decoded.error());
  saved.set_aside = true;
  return saved;
}

}  // namespace

bool ClipboardHistoryStore::tidy_loaded(std::vector<ClipboardEntry>& loaded) const {
  bool changed = false;
  std::set<std::string> seen;
  std::vector<ClipboardEntry> kept;
  for (ClipboardEntry& entry : loaded) {
    if (!is_valid_content_id(entry.id) || !kind_matches_id(entry) || !seen.insert(entry.id).second ||
        kept.size() >= kMaxHistoryEntries) {
      changed = true;
      continue;
    }
    kept.push_back(std::move(entry));
  }
  for (ClipboardEntry& entry : kept) {
    // An image found by its file name is named where it is now, so the
    // pages and the paste-back reach it in this folder.
    if (const auto file = image_file(entry); file && entry.content != path_to_utf8(*file)) {
      entry.content = path_to_utf8(*file);
      changed = true;
    }
  }
  loaded = std::move(kept);
  return changed;
}

void ClipboardHistoryStore::load() {
  auto saved = read_saved_history(history_path());
  if (!saved) {
    log_line("the clipboard history could not be read, so it is left alone and this session's copies are "
             "kept until it can be: " +
             saved.error());
    const std::lock_guard lock(mutex_);
    entries_.clear();
    loaded_ = true;
    unreadable_ = std::move(saved.error());
    return;
  }
  const bool changed = tidy_loaded(saved->entries);
  const std::lock_guard lock(mutex_);
  entries_ = std::move(saved->entries);
  loaded_ = true;
  unreadable_.reset();
  // PNGs no entry names: left by a lost file or a crash between writes.
  std::set<fs::path> referenced;
  for (const ClipboardEntry& entry : entries_) {
    if (auto file = image_file(entry)) referenced.insert(*file);
  }
  std::error_code error;
  for (fs::directory_iterator it(images_folder(), error), end; !saved->set_aside && !error && it != end;
       it.increment(error)) {
    const std::string name = path_to_utf8(it->path().filename());
    if (is_history_image_name(name) && !referenced.contains(it->path())) {
      std::error_code removal;
      fs::remove(it->path(), removal);
    }
  }
  if (changed) save_locked();
}

std::optional<std::string> ClipboardHistoryStore::unreadable_reason() const {
  const std::lock_guard lock(mutex_);
  return unreadable_;
}

bool ClipboardHistoryStore::join_saved_history_locked() {
  auto saved = read_saved_history(history_path());
  if (!saved) {
    unreadable_ = std::move(saved.error());
    return false;
  }
  unreadable_.reset();
  static_cast<void>(tidy_loaded(saved->entries));
  std::set<std::string> ids;
  for (const ClipboardEntry& entry : entries_) ids.insert(entry.id);
  for (ClipboardEntry& entry : saved->entries) {
    if (!deleted_while_unreadable_.contains(entry.id) && ids.insert(entry.id).second) {
      entries_.push_back(std::move(entry));
    }
  }
  deleted_while_unreadable_.clear();
  while (entries_.size() > kMaxHistoryEntries) {
    remove_image_of_locked(entries_.back());
    entries_.pop_back();
  }
  log_line("the clipboard history can be read again; this session's copies were added to it");
  return true;
}

void ClipboardHistoryStore::save_locked() {
  // The file may still hold the user's history: never written over.
  if (unreadable_ && !join_saved_history_locked()) return;
  if (auto saved = platform::write_file_atomically(history_path(), encode_history(entries_),
                                                   platform::FileAccess::kUserOnly);
      !saved) {
    log_line("failed to save the clipboard history: " + saved.error());
  }
}

void ClipboardHistoryStore::remove_image_of_locked(const ClipboardEntry& entry) const {
  // A history that could not be read may name the same picture.
  if (unreadable_) return;
  if (const auto file = image_file(entry)) {
    std::error_code error;
    fs::remove(*file, error);
  }
}

void ClipboardHistoryStore::move_to_top_locked(std::size_t index) {
  ClipboardEntry entry = std::move(entries_[index]);
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  entry.timestamp = now_stamp();
  entries_.insert(entries_.begin(), std::move(entry));
}

void ClipboardHistoryStore::insert_locked(ClipboardEntry entry) {
  entries_.insert(entries_.begin(), std::move(entry));
  while (entries_.size() > kMaxHistoryEntries) {
    remove_image_of_locked(entries_.back());
    entries_.pop_back();
  }
}

void ClipboardHistoryStore::add_text(std::string_view text) {
  if (unicode::trim(text).empty() || text.size() > kMaxHistoryTextBytes) return;
  {
    const std::lock_guard lock(mutex_);
    if (loaded_) {
      const std::string id = clipboard_content_id("T:", text);
      const auto found = std::ranges::find(entries_, id, &ClipboardEntry::id);
      if (found != entries_.end()) {
        move_to_top_locked(static_cast<std::size_t>(found - entries_.begin()));
      } else {
        insert_locked({id, now_stamp(), std::string(kTextKind), std::string(text), summarize_clipboard_text(text)});
      }
      save_locked();
    }
  }
  if (deps_.refresh) deps_.refresh();
}

void ClipboardHistoryStore::add_image(const platform::RgbaImage& image) {
  const auto bytes = platform::rgba_byte_count(image.width, image.height);
  if (!bytes || image.width == 0 || image.height == 0 || image.pixels.size() < *bytes) return;
  {
    const std::lock_guard lock(mutex_);
    if (loaded_) {
      const std::string_view pixels(reinterpret_cast<const char*>(image.pixels.data()), *bytes);
      const std::string id = clipboard_content_id("I:", pixels);
      const auto found = std::ranges::find(entries_, id, &ClipboardEntry::id);
      if (found != entries_.end()) {
        move_to_top_locked(static_cast<std::size_t>(found - entries_.begin()));
        save_locked();
      } else {
        const fs::path file = image_path_for_id(id);
        platform::RgbaImage exact = image;
        exact.pixels.resize(*bytes);
        auto png = platform::encode_png(exact);
        auto written = png ? platform::write_file_atomically(file, *png, platform::FileAccess::kUserOnly)
                           : Status(fail(png.error()));
        if (written) {
          insert_locked({id, now_stamp(), std::string(kImageKind), path_to_utf8(file),
                         summarize_clipboard_image(image.width, image.height)});
          save_locked();
        } else {
          log_line("failed to save a clipboard image: " + written.error());
        }
      }
    }
  }
  if (deps_.refresh) deps_.refresh();
}

std::vector<ClipboardEntry> ClipboardHistoryStore::entries() const {
  const std::lock_guard lock(mutex_);
  return entries_;
}

std::optional<ClipboardEntry> ClipboardHistoryStore::find(std::string_view id) const {
  const std::lock_guard lock(mutex_);
  const auto found = std::ranges::find(entries_, id, &ClipboardEntry::id);
  if (found == entries_.end()) return std::nullopt;
  return *found;
}

Status ClipboardHistoryStore::remove(std::string_view id) {
  {
    const std::lock_guard lock(mutex_);
    const auto found = std::ranges::find(entries_, id, &ClipboardEntry::id);
    if (found == entries_.end()) return fail("Entry not found");
    if (unreadable_) deleted_while_unreadable_.insert(found->id);
    remove_image_of_locked(*found);
    entries_.erase(found);
    save_locked();
  }
  if (deps_.refresh) deps_.refresh();
  return ok();
}

bool ClipboardHistoryStore::note_content_id(std::string_view id) {
  const std::lock_guard lock(last_id_mutex_);
  if (last_content_id_ && *last_content_id_ == id) return false;
  last_content_id_ = std::string(id);
  return true;
}

void ClipboardHistoryStore::forget_content_id() {
  const std::lock_guard lock(last_id_mutex_);
  last_content_id_.reset();
}

}  // namespace velutrin::clipboard_manager
