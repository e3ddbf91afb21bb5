// Unpacking the downloaded model archive and putting the model in place.
// The archive comes from the network, so every entry must stay inside the
// unpack folder, be a plain file or folder, and the whole must stay within
// caps on entry count and unpacked size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velutrin::model_download {

struct ArchiveLimits {
  std::uint64_t max_entries{0};
  std::uint64_t max_unpacked_bytes{0};
};

// The caps this build was made with.
[[nodiscard]] ArchiveLimits build_archive_limits();

struct ExtractError {
  std::string text;
  // The archive itself is at fault (not a ZIP, cut short, unsafe, missing
  // a model file): the same bytes would fail the same way every time, so
  // the caller deletes them rather than unpack them again on the next try.
  bool archive_fault{false};
};

// Why an entry name may not be written inside the unpack folder (absolute,
// a drive letter, a backslash, "..", an empty part, a name the system
// reserves), or nothing when it may.
[[nodiscard]] std::optional<std::string> unsafe_entry_name(std::string_view name);

// Asked between entries and between the chunks of one entry: unpacking a
// model writes hundreds of MB, and a quit must not wait for all of it.
using UnpackStopped = std::function<bool()>;

// Unpacks `archive` into `extracting`, checks the model's four files and
// swaps the result in as `model_dir` (the previous model moved aside to
// "<model_dir>.replacing" and back again when the move fails). On success
// the archive, the unpack folder and the old model are removed. An unpack
// folder that cannot be emptied first (a file in it that cannot be removed)
// fails the unpacking as this system's fault, keeping the archive. Once
// `stopped` answers true the unpacking ends at once, keeping the archive,
// and the installed model stays as it was.
[[nodiscard]] std::optional<ExtractError> extract_voice_model_archive(const std::filesystem::path& archive,
                                                                      const std::filesystem::path& extracting,
                                                                      const std::filesystem::path& model_dir,
                                                                      const ArchiveLimits& limits,
                                                                      const UnpackStopped& stopped = {});

// The error of an unpacking that a quit cut short.
inline constexpr std::string_view unpack_stopped_text = "Failed to extract model archive: the program is quitting";

// The folder an interrupted swap left aside: put back when the model folder
// is missing, removed when the model folder is there.
[[nodiscard]] std::filesystem::path replacing_dir(const std::filesystem::path& model_dir);
void restore_interrupted_replacement(const std::filesystem::path& model_dir);

}  // namespace velutrin::model_download
