// Which of the formats a Windows clipboard lists a snapshot copies. Windows
// makes some formats from others on demand (CF_DIBV5 and CF_BITMAP from
// CF_DIB and back, the 8-bit texts from the Unicode one, the old metafile
// from the enhanced one) and lists them after the one they are made from;
// copying those too would take a photo's bitmap twice and put back, as
// placed, what the system would make again. Portable, so the simulated
// session decides as Windows' clipboard side does.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velutrin::platform {

// The predefined Windows formats a snapshot knows by number.
namespace standard_format {
inline constexpr std::uint32_t text = 1;
inline constexpr std::uint32_t bitmap = 2;
inline constexpr std::uint32_t metafile_picture = 3;
inline constexpr std::uint32_t oem_text = 7;
inline constexpr std::uint32_t dib = 8;
inline constexpr std::uint32_t palette = 9;
inline constexpr std::uint32_t unicode_text = 13;
inline constexpr std::uint32_t enhanced_metafile = 14;
inline constexpr std::uint32_t dib_v5 = 17;
inline constexpr std::uint32_t owner_display = 0x80;
inline constexpr std::uint32_t display_bitmap = 0x82;
inline constexpr std::uint32_t display_metafile_picture = 0x83;
inline constexpr std::uint32_t display_enhanced_metafile = 0x8E;
inline constexpr std::uint32_t private_first = 0x200;
inline constexpr std::uint32_t gdi_object_last = 0x3FF;
}  // namespace standard_format

enum class FormatKeeping {
  copy_bytes,      // movable memory, copied as it is
  copy_metafile,   // an enhanced metafile handle, kept as its bytes
  made_by_system,  // made again by Windows from a format that is kept
  cannot_keep,     // a handle nobody may copy, or drawn by its owner
};

// One answer per listed format, in the order listed.
[[nodiscard]] std::vector<FormatKeeping> keeping_of_formats(std::span<const std::uint32_t> listed);

}  // namespace velutrin::platform
