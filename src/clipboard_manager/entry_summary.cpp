#include "clipboard_manager/entry_summary.h"

#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::clipboard_manager {

namespace {
constexpr std::size_t kSummaryLimit = 180;
constexpr std::size_t kSummaryKept = 177;
}  // namespace

std::string summarize_clipboard_text(std::string_view text) {
  std::u32string joined;
  bool pending_space = false;
  for (const char32_t c : utf8_to_utf32(text)) {
    if (unicode::is_white_space(c) || c == U'\r' || c == U'\n' || c == U'\t') {
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(U' ');
    pending_space = false;
    joined.push_back(c);
  }
  if (joined.size() > kSummaryLimit) {
    joined.resize(kSummaryKept);
    joined += U"...";
  }
  return utf32_to_utf8(joined);
}

std::string summarize_clipboard_image(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * 4;
  return "[image] " + std::to_string(width) + "x" + std::to_string(height) + " (" + std::to_string(bytes) +
         " bytes)";
}

}  // namespace velutrin::clipboard_manager
