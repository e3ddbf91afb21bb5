// What the history window does with an entry: list, delete, show an image,
// and put an entry back on the clipboard and paste it into the program that
// was in front when the window was opened.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "clipboard_manager/clipboard_gate.h"
#include "clipboard_manager/history_store.h"
#include "common/sleeper.h"
#include "common/spawner.h"
#include "input/key_injector.h"
#include "platform/clipboard.h"
#include "platform/window_system.h"

namespace velutrin::clipboard_manager {

struct PasteBackPorts {
  // Hides the history window (the shell's hide of "history").
  std::function<Status()> hide_history_window;
  // Counts a paste for the usage statistics ("clipboard_paste_sent").
  std::function<void()> paste_sent;
};

class HistoryPasteBack {
 public:
  HistoryPasteBack(ClipboardGate& gate, platform::Clipboard& clipboard, ClipboardHistoryStore& store,
                   platform::WindowSystem& windows, input::KeyInjector& injector, Sleeper& sleeper, Spawner& spawner,
                   PasteBackPorts ports);
  ~HistoryPasteBack();
  HistoryPasteBack(const HistoryPasteBack&) = delete;
  HistoryPasteBack& operator=(const HistoryPasteBack&) = delete;

  // The window in front when the history was opened from a hotkey: where a
  // chosen entry is pasted. 0 forgets it.
  void remember_paste_target(platform::Hwnd window) { remembered_ = window; }
  [[nodiscard]] platform::Hwnd paste_target() const { return remembered_; }

  [[nodiscard]] std::vector<ClipboardEntry> history() const { return store_.entries(); }
  [[nodiscard]] std::optional<std::string> history_unreadable_reason() const { return store_.unreadable_reason(); }
  [[nodiscard]] Status delete_entry(std::string_view id) { return store_.remove(id); }
  // Puts the entry on the clipboard, hides the window and pastes on a worker.
  // On a failure the window stays and nothing is pasted.
  [[nodiscard]] Status select_entry(std::string_view id);
  // "data:image/png;base64," and the entry's file as it is.
  [[nodiscard]] Result<std::string> image_data_url(std::string_view id) const;

  // Brings the target to the front (when it still exists) and sends Ctrl+V.
  void send_paste_to_window(platform::Hwnd window);
  // Waits for the paste worker.
  void join_paste();

  // How many entries were chosen so far: the opener stops bringing the
  // window forward once the user has chosen one, which hid it.
  [[nodiscard]] std::uint64_t entries_chosen() const { return entries_chosen_.load(); }

 private:
  [[nodiscard]] Result<std::string> read_image_file(const ClipboardEntry& entry) const;

  ClipboardGate& gate_;
  platform::Clipboard& clipboard_;
  ClipboardHistoryStore& store_;
  platform::WindowSystem& windows_;
  input::KeyInjector& injector_;
  Sleeper& sleeper_;
  Spawner& spawner_;
  PasteBackPorts ports_;
  std::atomic<platform::Hwnd> remembered_{0};
  std::atomic<std::uint64_t> entries_chosen_{0};
  std::mutex paste_mutex_;
  Thread paste_worker_;
};

}  // namespace velutrin::clipboard_manager
