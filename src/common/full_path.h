// Whether a path names one place whatever the current drive and folder are,
// and where its root ends. Code that decides this for a path a user or page
// gave asks here, never std::filesystem::path::is_absolute(): MinGW's
// libstdc++ sees no root name in "\\server\share\..." or "\\?\C:\...", so it
// calls a network folder by name, or a long path, relative.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velutrin {

// The number of UTF-16 code units of the root of a full Windows path: a
// drive with its root ("C:\", "C:/"), a network share by name
// ("\\server\share", either separator, with the separator after it when
// there is one), or the long forms "\\?\C:\" and "\\?\UNC\server\share" (the
// same after "\\.\"). Nothing for a path read from the current drive or
// folder ("Shots", "\Shots", "C:Shots"), a server without its share, and a
// device that is not a drive or a share ("\\.\pipe\name"). Given as text so
// that the rule can be checked on every system.
[[nodiscard]] std::optional<std::size_t> windows_full_path_root_size(std::u16string_view text);
// The same for UTF-8 text, in bytes.
[[nodiscard]] std::optional<std::size_t> windows_full_path_root_size(std::string_view utf8);

// Whether `path` is full on this system: the rule above on Windows, a
// leading "/" elsewhere.
[[nodiscard]] bool is_full_path(const std::filesystem::path& path);

// The root of a full path on this system ("C:\", "\\server\share\", "/");
// nothing when the path is not full.
[[nodiscard]] std::optional<std::filesystem::path> full_path_root(const std::filesystem::path& path);

}  // namespace velutrin
