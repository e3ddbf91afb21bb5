// The simulated clipboard: formats in the order they were put, the sequence
// number, the process that owns the content, the change listener's window
// thread and scripted failures. Guarded by the virtual time's mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/spawner.h"
#include "platform/clipboard.h"

namespace velutrin::sim {

// The names the simulated session gives the formats it knows.
namespace clipboard_format {
inline constexpr std::string_view unicode_text = "#13";  // CF_UNICODETEXT, UTF-16LE without the final 0
inline constexpr std::string_view png = "PNG";
inline constexpr std::string_view dib = "#8";      // CF_DIB
inline constexpr std::string_view dib_v5 = "#17";  // CF_DIBV5
inline constexpr std::string_view exclude_from_monitors = "ExcludeClipboardContentFromMonitorProcessing";
inline constexpr std::string_view can_include_in_history = "CanIncludeInClipboardHistory";
}  // namespace clipboard_format

struct SimClipboardState {
  platform::ClipboardSnapshot content;
  std::uint32_t sequence{1};
  platform::ProcessId owner{0};
  int failing_opens{0};   // the next opens find the clipboard held by another program
  int failing_writes{0};  // the next SetClipboardData calls fail
  std::function<void()> listener;
  std::uint64_t pending_updates{0};
  Thread listener_thread;
  bool listener_started{false};

  [[nodiscard]] const std::string* find(std::string_view format) const;
  // Replaces the content and counts the change for the listener.
  void replace(platform::ClipboardSnapshot next, platform::ProcessId by);
  [[nodiscard]] std::optional<std::u16string> text() const;

  // What EnumClipboardFormats lists: each placed format, followed by those
  // Windows makes from it on demand (CF_DIBV5 and CF_BITMAP beside CF_DIB,
  // the 8-bit texts beside CF_UNICODETEXT), with their format numbers;
  // `placed` is null for a made one.
  struct Listed {
    std::uint32_t id;
    const platform::ClipboardFormatData* placed;
  };
  [[nodiscard]] std::vector<Listed> listed() const;
};

[[nodiscard]] std::string utf16le_bytes(std::u16string_view text);
[[nodiscard]] std::u16string from_utf16le_bytes(std::string_view bytes);

}  // namespace velutrin::sim
