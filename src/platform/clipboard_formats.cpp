#include "platform/clipboard_formats.h"

#include <algorithm>

namespace velutrin::platform {
namespace {

namespace cf = standard_format;

bool is_display_or_private(std::uint32_t format) {
  return format == cf::owner_display || format == cf::display_bitmap || format == cf::display_metafile_picture ||
         format == cf::display_enhanced_metafile ||
         (format >= cf::private_first && format <= cf::gdi_object_last);
}

}  // namespace

std::vector<FormatKeeping> keeping_of_formats(std::span<const std::uint32_t> listed) {
  const auto has = [&](std::uint32_t format) { return std::ranges::find(listed, format) != listed.end(); };
  const bool has_unicode = has(cf::unicode_text);
  const bool has_bitmap = has(cf::dib) || has(cf::dib_v5);
  const bool has_metafile = has(cf::enhanced_metafile);
  bool bitmap_kept = false;
  std::vector<FormatKeeping> keeping;
  keeping.reserve(listed.size());
  for (const std::uint32_t format : listed) {
    FormatKeeping answer = FormatKeeping::copy_bytes;
    if (format == cf::text || format == cf::oem_text) {
      answer = has_unicode ? FormatKeeping::made_by_system : FormatKeeping::copy_bytes;
    } else if (format == cf::dib || format == cf::dib_v5) {
      // The first listed is the one the owner placed; the other follows it
      // as the system's conversion.
      answer = bitmap_kept ? FormatKeeping::made_by_system : FormatKeeping::copy_bytes;
      bitmap_kept = true;
    } else if (format == cf::bitmap || format == cf::palette) {
      answer = has_bitmap ? FormatKeeping::made_by_system : FormatKeeping::cannot_keep;
    } else if (format == cf::enhanced_metafile) {
      answer = FormatKeeping::copy_metafile;
    } else if (format == cf::metafile_picture) {
      answer = has_metafile ? FormatKeeping::made_by_system : FormatKeeping::cannot_keep;
    } else if (is_display_or_private(format)) {
      answer = FormatKeeping::cannot_keep;
    }
    keeping.push_back(answer);
  }
  return keeping;
}

}  // namespace velutrin::platform
