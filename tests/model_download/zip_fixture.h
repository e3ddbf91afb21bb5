// ZIP archives made in the test with libzip's writer: model archives in the
// layouts a mirror might ship, and hostile ones (entries that climb out,
// links, bombs).
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/path_text.h"
#include "voice_dictation/model_files.h"

namespace velutrin::testing {

struct ZipEntry {
  std::string name;  // a trailing "/" makes a folder
  std::string content;
  // Unix mode stored in the external attributes (0120777 marks a link).
  std::optional<std::uint32_t> unix_mode;
};

// Writes the entries to `path`, deflated; false when libzip refused.
inline bool write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path_to_utf8(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return false;
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    if (entry.name.ends_with('/')) {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip reads the buffer at zip_close, and the entries outlive it.
      zip_source_t* source = zip_source_buffer(archive, entry.content.data(), entry.content.size(), 0);
      if (source == nullptr) break;
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) {
      zip_discard(archive);
      return false;
    }
    if (entry.unix_mode) {
      zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       *entry.unix_mode << 16);
    }
  }
  return zip_close(archive) == 0;
}

// The four model files under `prefix` ("" for the archive's top level),
// each holding its own name so a test can tell which model is installed.
inline std::vector<ZipEntry> model_entries(const std::string& prefix, const std::string& tag = "new") {
  std::vector<ZipEntry> entries;
  if (!prefix.empty()) entries.push_back({prefix, {}, std::nullopt});
  for (const auto name : voice_dictation::kVoiceModelFiles) {
    entries.push_back({prefix + std::string(name), tag + ":" + std::string(name), std::nullopt});
  }
  return entries;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::string content(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

inline void write_file(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// A model folder as an earlier install left it.
inline void install_model_folder(const std::filesystem::path& folder, const std::string& tag) {
  for (const auto name : voice_dictation::kVoiceModelFiles) {
    write_file(folder / std::string(name), tag + ":" + std::string(name));
  }
}

}  // namespace velutrin::testing
