#include "clipboard_manager/history_paste_back.h"

#include "common/base64.h"
#include "common/utf.h"
#include "platform/png_codec.h"
#include "platform/user_data_files.h"

namespace velutrin::clipboard_manager {

HistoryPasteBack::HistoryPasteBack(ClipboardGate& gate, platform::Clipboard& clipboard, ClipboardHistoryStore& store,
                                   platform::WindowSystem& windows, input::KeyInjector& injector, Sleeper& sleeper,
                                   Spawner& spawner, PasteBackPorts ports)
    : gate_(gate),
      clipboard_(clipboard),
      store_(store),
      windows_(windows),
      injector_(injector),
      sleeper_(sleeper),
      spawner_(spawner),
      ports_(std::move(ports)) {}

HistoryPasteBack::~HistoryPasteBack() { join_paste(); }

void HistoryPasteBack::join_paste() {
  const std::lock_guard lock(paste_mutex_);
  paste_worker_.join();
}

Result<std::string> HistoryPasteBack::read_image_file(const ClipboardEntry& entry) const {
  // Only the entry's own file in history_images: a path written into the
  // history file by someone else is a missing file, not a file to read.
  const auto file = store_.image_file(entry);
  if (!file) return fail("The image file of this entry is missing");
  return platform::read_user_data_file(*file, kImageFileMaxBytes);
}

Status HistoryPasteBack::select_entry(std::string_view id) {
  {
    const auto lock = gate_.lock_operation();
    const auto entry = store_.find(id);
    if (!entry) return fail("Entry not found");
    gate_.suppress_capture(suppression_margin::select_entry);
    if (entry->kind == kImageKind) {
      auto bytes = read_image_file(*entry);
      if (!bytes) return std::unexpected(bytes.error());
      auto image = platform::decode_png(*bytes);
      if (!image) return std::unexpected(image.error());
      if (auto written = clipboard_.write_image(*image); !written) return written;
    } else if (auto written = clipboard_.write_text(utf8_to_utf16(entry->content)); !written) {
      return written;
    }
    // Counted before the hide, so that an opener still retrying the focus
    // sees the choice and leaves the window hidden.
    entries_chosen_.fetch_add(1);
    if (ports_.hide_history_window) static_cast<void>(ports_.hide_history_window());
  }
  const platform::Hwnd target = remembered_;
  const std::lock_guard lock(paste_mutex_);
  paste_worker_.join();  // one paste at a time, in the order chosen
  auto worker = spawner_.spawn({.name = "clipboard-paste-back"}, [this, target] { send_paste_to_window(target); });
  if (!worker) return std::unexpected(worker.error());
  paste_worker_ = std::move(*worker);
  return ok();
}

void HistoryPasteBack::send_paste_to_window(platform::Hwnd window) {
  if (window != 0 && windows_.is_window(window)) {
    windows_.set_foreground_window(window);
    sleeper_.sleep_for(Millis(120));
  }
  injector_.send_ctrl_v();
  if (ports_.paste_sent) ports_.paste_sent();
}

Result<std::string> HistoryPasteBack::image_data_url(std::string_view id) const {
  const auto entry = store_.find(id);
  if (!entry) return fail("Entry not found");
  if (entry->kind != kImageKind) return fail("Entry is not an image");
  auto bytes = read_image_file(*entry);
  if (!bytes) return std::unexpected(bytes.error());
  return "data:image/png;base64," + encode_base64(*bytes);
}

}  // namespace velutrin::clipboard_manager
