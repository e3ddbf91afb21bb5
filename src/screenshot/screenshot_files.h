// Screenshots as files and as page data: the default folder and file name,
// the checks a page-given path or folder must pass, writing the PNG so a
// failure never leaves a partial file, and decoding a PNG a page sent as
// base64.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"
#include "platform/clipboard.h"
#include "platform/environment.h"

namespace velutrin::screenshot {

// Base64 text a page may send: a PNG of an 8K screen is far smaller.
inline constexpr std::size_t max_page_image_base64_bytes = std::size_t{64} << 20;
inline constexpr std::string_view png_data_url_prefix = "data:image/png;base64,";

// %USERPROFILE%\Pictures\Velutrin when USERPROFILE is set (Windows), else
// "Velutrin" in the system's pictures folder (the XDG pictures directory on
// Linux), else the folder "screenshots" of the runtime folder.
[[nodiscard]] std::filesystem::path default_screenshot_folder(const platform::Environment& environment,
                                                              const std::filesystem::path& runtime_folder);

// "velutrin_screen_DD_MM_HH-mm_SS_CC.png" in local time, CC the hundredths
// of the second.
[[nodiscard]] std::string default_screenshot_filename(WallTime now, std::chrono::seconds utc_offset);

// The settings' screenshot folder as a path: trimmed, and a leading "~"
// (alone, or before a separator) read as the user's home folder, as typed
// in a shell. Empty when the setting is blank; "~" stays as typed when no
// home folder is known.
[[nodiscard]] std::filesystem::path settings_screenshot_folder(std::string_view setting,
                                                               const std::optional<std::filesystem::path>& home);

// Where a screenshot goes: the page's path, trimmed ("Save path is empty"
// when nothing is left); without one, the default name in the settings'
// folder (above) or, when that is blank, in the default folder. A page
// decides both path and folder, so each must be a full path of this system
// (on Windows a drive's or a network folder's by name) and free of ".."
// and the file must be a ".png": a page can never steer the write to a
// relative place or another kind of file. A settings folder that is not a
// full path is refused with words that name the setting, so the user knows
// what to change.
[[nodiscard]] Result<std::filesystem::path> screenshot_target(const std::optional<std::string>& page_path,
                                                              std::string_view settings_folder,
                                                              const std::filesystem::path& default_folder,
                                                              std::string_view default_name,
                                                              const std::optional<std::filesystem::path>& home);

// Creates a screenshot folder with its parents: user-only inside the data
// folder, whose own subfolders stay private; elsewhere (the pictures
// folder, a folder the user chose) as the system makes folders.
[[nodiscard]] Status create_screenshot_folder(const std::filesystem::path& folder,
                                              const std::filesystem::path& data_folder);

// Creates the file's folder (above), then writes the PNG through a
// temporary file and a rename: a failed write leaves the old file as it was
// and no partial file. Returns the path as text, U+FFFD for what cannot be
// shown. Every failure, a folder that cannot be made too, begins with
// "Failed to save screenshot: ".
[[nodiscard]] Result<std::string> write_screenshot_png(const platform::RgbaImage& image,
                                                       const std::filesystem::path& path,
                                                       const std::filesystem::path& data_folder);

// Decodes "data:image/png;base64,..." or the bare base64, surrounding white
// space allowed; the length and the declared pixel count are checked
// before any memory is taken for them.
[[nodiscard]] Result<platform::RgbaImage> decode_png_base64_image(std::string_view text);

}  // namespace velutrin::screenshot
