#include "model_download/model_archive.h"

#include <zip.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "common/path_text.h"
#include "common/utf.h"
#include "voice_dictation/model_files.h"

namespace velutrin::model_download {
namespace fs = std::filesystem;
namespace {

// The longest name one folder entry may have on the systems we write to.
constexpr std::size_t kMaxNamePartBytes = 255;
// The longest entry name: with the unpack folder before it, the path stays
// within what Linux takes (4096 bytes), so no name in a listing that passed
// fails for its length when it is written.
constexpr std::size_t kMaxNameBytes = 1024;

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

// Unix file types as ZIP writers store them in the high half of the
// external attributes.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeFile = 0100000;
constexpr std::uint32_t kTypeFolder = 0040000;
constexpr std::uint32_t kTypeLink = 0120000;

std::string zip_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool reserved_device_name(std::string_view part) {
  std::string stem = lower_ascii(part.substr(0, part.find('.')));
  while (stem.ends_with(' ')) stem.pop_back();
  // Windows also takes the superscript digits one to three as port numbers.
  static const std::set<std::string, std::less<>> names{
      "con",  "prn",  "aux",  "nul",  "conin$", "conout$", "com1", "com2", "com3", "com4", "com5", "com6", "com7",
      "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5",   "lpt6",    "lpt7", "lpt8", "lpt9", "com\u00b9",
      "com\u00b2", "com\u00b3", "lpt\u00b9", "lpt\u00b2", "lpt\u00b3"};
  return names.contains(stem);
}

// The listing has refused every name this system would not take, so what
// goes wrong while a checked listing is written is this system's doing (the
// disk full, a quota, out of file handles, an I/O error): the same bytes
// install once that has passed, and they are kept.
ExtractError unpack_failure(std::string reason, const std::error_code& error) {
  return ExtractError{"Failed to extract model archive: " + std::move(reason) +
                          (error ? ": " + error.message() : std::string()),
                      false};
}

std::error_code last_errno() { return {errno, std::generic_category()}; }

ExtractError archive_fault(std::string reason) {
  return ExtractError{"Failed to extract model archive: " + std::move(reason), true};
}

// Whether libzip's error comes from the archive's own bytes (not a ZIP, cut
// short, inconsistent, a checksum or compressed data that does not hold, a
// method it cannot read) rather than from this system: libzip marks every
// failure to open, read or seek the file as a system error, and running out
// of memory is ours as well.
bool archive_bytes_at_fault(zip_error_t* error) {
  const int code = zip_error_code_zip(error);
  switch (zip_error_system_type(error)) {
    case ZIP_ET_SYS:
      return false;
    case ZIP_ET_ZLIB:
      return zip_error_code_system(error) == Z_DATA_ERROR;
    default:
      return code != ZIP_ER_MEMORY && code != ZIP_ER_INTERNAL && code != ZIP_ER_CANCELLED;
  }
}

bool archive_bytes_at_fault(int zip_code) {
  zip_error_t error;
  zip_error_init_with_code(&error, zip_code);
  const bool at_fault = archive_bytes_at_fault(&error);
  zip_error_fini(&error);
  return at_fault;
}

ExtractError zip_failure(std::string reason, zip_error_t* error) {
  return ExtractError{"Failed to extract model archive: " + std::move(reason) + zip_error_strerror(error),
                      archive_bytes_at_fault(error)};
}

struct Entry {
  zip_uint64_t index{0};
  std::string name;
  bool folder{false};
};

// Reads the central directory and refuses the archive before anything is
// written when any entry is unsafe or the whole is too big.
std::optional<ExtractError> list_entries(zip_t* archive, const ArchiveLimits& limits, std::vector<Entry>& entries) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return archive_fault("cannot read the archive's entries");
  if (static_cast<std::uint64_t>(count) > limits.max_entries) {
    return archive_fault("the archive holds " + std::to_string(count) + " entries, more than the " +
                         std::to_string(limits.max_entries) + " a model may have");
  }
  std::uint64_t declared = 0;
  // Folded to lower case: on Windows "A.onnx" and "a.onnx" are one file.
  std::set<std::string> seen;
  // Every folder the entries need, named or not, and every file: one name
  // cannot be both ("a" then "a/b").
  std::set<std::string, std::less<>> folders;
  std::set<std::string, std::less<>> files;
  for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
      return archive_fault(std::string("cannot read entry ") + std::to_string(index) + ": " +
                           zip_strerror(archive));
    }
    Entry entry{index, stat.name, false};
    if (const auto unsafe = unsafe_entry_name(entry.name)) return archive_fault(*unsafe);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
      return archive_fault("entry \"" + entry.name + "\" is encrypted");
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX) {
      const std::uint32_t type = (attributes >> 16) & kTypeMask;
      if (type == kTypeLink) return archive_fault("entry \"" + entry.name + "\" is a symbolic link");
      if (type != 0 && type != kTypeFile && type != kTypeFolder) {
        return archive_fault("entry \"" + entry.name + "\" is neither a file nor a folder");
      }
    }
    entry.folder = entry.name.ends_with('/');
    std::string key = lower_ascii(entry.folder ? std::string_view(entry.name).substr(0, entry.name.size() - 1)
                                               : std::string_view(entry.name));
    for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
      const std::string_view parent = std::string_view(key).substr(0, slash);
      if (files.contains(parent)) return archive_fault("entry \"" + entry.name + "\" is inside a file");
      folders.emplace(parent);
    }
    if (entry.folder ? files.contains(key) : folders.contains(key)) {
      return archive_fault("entry \"" + entry.name + "\" is both a file and a folder");
    }
    (entry.folder ? folders : files).insert(key);
    if (!seen.insert(std::move(key)).second) return archive_fault("entry \"" + entry.name + "\" appears twice");
    if ((stat.valid & ZIP_STAT_SIZE) != 0) {
      if (stat.size > limits.max_unpacked_bytes - std::min(declared, limits.max_unpacked_bytes)) {
        return archive_fault("the archive unpacks to more than the " + std::to_string(limits.max_unpacked_bytes) +
                             " bytes a model may have");
      }
      declared += stat.size;
    }
    entries.push_back(std::move(entry));
  }
  return std::nullopt;
}

// Writes one file entry, counting what is really unpacked against the cap:
// the sizes in the directory are the archive's own claim.
std::optional<ExtractError> write_entry(zip_t* archive, const Entry& entry, const fs::path& target,
                                        const ArchiveLimits& limits, const UnpackStopped& stopped,
                                        std::uint64_t& unpacked) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return unpack_failure("cannot create a folder for " + entry.name, error);
  // The folder was empty and no entry is a link, so anything already here
  // came from this archive under another spelling.
  if (fs::exists(fs::symlink_status(target, error))) {
    return archive_fault("entry \"" + entry.name + "\" appears twice");
  }
  ZipFile source(zip_fopen_index(archive, entry.index, 0));
  if (!source) return zip_failure("cannot read entry \"" + entry.name + "\": ", zip_get_error(archive));
  errno = 0;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) return unpack_failure("cannot create " + entry.name, last_errno());
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    if (stopped && stopped()) return ExtractError{std::string(unpack_stopped_text), false};
    const zip_int64_t read = zip_fread(source.get(), buffer.data(), buffer.size());
    if (read < 0) return zip_failure("cannot read entry \"" + entry.name + "\": ", zip_file_get_error(source.get()));
    if (read == 0) break;
    unpacked += static_cast<std::uint64_t>(read);
    if (unpacked > limits.max_unpacked_bytes) {
      return archive_fault("the archive unpacks to more than the " + std::to_string(limits.max_unpacked_bytes) +
                           " bytes a model may have");
    }
    errno = 0;
    if (!out.write(buffer.data(), read)) return unpack_failure("cannot write " + entry.name, last_errno());
  }
  errno = 0;
  out.close();
  if (!out) return unpack_failure("cannot write " + entry.name, last_errno());
  return std::nullopt;
}

// The unpacked model: a folder of the model's own name, else the one real
// folder the archive holds, else the unpack folder itself.
fs::path model_root(const fs::path& extracting, const fs::path& model_dir) {
  std::error_code error;
  const fs::path named = extracting / model_dir.filename();
  if (fs::is_directory(fs::symlink_status(named, error))) return named;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(extracting, error), end; !error && it != end; it.increment(error)) {
    children.push_back(it->path());
  }
  if (children.size() == 1 && fs::is_directory(fs::symlink_status(children.front(), error))) return children.front();
  return extracting;
}

}  // namespace

std::optional<std::string> unsafe_entry_name(std::string_view name) {
  if (name.empty()) return std::string("an entry has no name");
  // Not quoted: the error text goes to the pages, which take only UTF-8. A
  // name that only looks like UTF-8 (an overlong form, an encoded surrogate,
  // past U+10FFFF) has no file name on Windows.
  if (!is_valid_utf8(name)) return std::string("an entry's name is not UTF-8");
  const std::string quoted = "entry \"" + std::string(name) + "\" ";
  if (name.size() > kMaxNameBytes) return "an entry's name is longer than " + std::to_string(kMaxNameBytes) + " bytes";
  if (name.front() == '/') return quoted + "is an absolute path";
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') return quoted + "contains a backslash";
    if (c == ':') return quoted + "names a drive or a stream";
    if (byte < 0x20 || byte == 0x7F) return quoted + "contains a control character";
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos) {
      return quoted + "contains a character Windows does not allow in names";
    }
  }
  std::string_view rest = name;
  if (rest.ends_with('/')) rest.remove_suffix(1);
  while (true) {
    const auto slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty()) return quoted + "has an empty path part";
    if (part.size() > kMaxNamePartBytes) return quoted + "has a part longer than 255 bytes";
    if (part == "." || part == "..") return quoted + "leaves the model folder";
    if (part.back() == '.' || part.back() == ' ') return quoted + "has a part ending in a dot or a blank";
    if (reserved_device_name(part)) return quoted + "names a device";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::nullopt;
}

fs::path replacing_dir(const fs::path& model_dir) {
  fs::path replacing = model_dir;
  replacing += ".replacing";
  return replacing;
}

void restore_interrupted_replacement(const fs::path& model_dir) {
  std::error_code error;
  const fs::path aside = replacing_dir(model_dir);
  if (!fs::is_directory(fs::symlink_status(aside, error))) return;
  if (fs::exists(fs::symlink_status(model_dir, error))) {
    // The new model made it in; only the clean-up was cut short.
    fs::remove_all(aside, error);
    return;
  }
  fs::rename(aside, model_dir, error);
}

std::optional<ExtractError> extract_voice_model_archive(const fs::path& archive, const fs::path& extracting,
                                                        const fs::path& model_dir, const ArchiveLimits& limits,
                                                        const UnpackStopped& stopped) {
  std::error_code error;
  const auto status = fs::status(archive, error);
  if (error) return ExtractError{"Failed to open downloaded archive: " + error.message(), false};
  if (!fs::is_regular_file(status)) return ExtractError{"Failed to open downloaded archive: not a file", false};
  int code = 0;
  const std::string archive_text = path_to_utf8(archive);
  ZipArchive zip(zip_open(archive_text.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
  if (!zip) {
    return ExtractError{"Failed to open downloaded zip archive: " + zip_error_text(code),
                        archive_bytes_at_fault(code)};
  }

  std::vector<Entry> entries;
  if (auto refused = list_entries(zip.get(), limits, entries)) return refused;

  // What an earlier try left here must go first: a leftover file would be
  // met again below as if the archive held it twice. One that cannot be
  // removed (held open by a scanner, locked down) is this system's doing,
  // and the archive is kept for the next try.
  fs::remove_all(extracting, error);
  if (error) {
    return ExtractError{"Failed to create extraction directory: the unpack folder of an earlier try cannot be "
                        "emptied (" + error.message() + "); the downloaded archive is kept",
                        false};
  }
  fs::create_directories(extracting, error);
  if (error) return ExtractError{"Failed to create extraction directory: " + error.message(), false};
  std::uint64_t unpacked = 0;
  for (const auto& entry : entries) {
    if (stopped && stopped()) return ExtractError{std::string(unpack_stopped_text), false};
    const fs::path target = extracting / path_from_utf8(entry.name);
    if (entry.folder) {
      fs::create_directories(target, error);
      if (error) return unpack_failure("cannot create " + entry.name, error);
      continue;
    }
    if (auto failed = write_entry(zip.get(), entry, target, limits, stopped, unpacked)) return failed;
  }
  zip.reset();

  const fs::path root = model_root(extracting, model_dir);
  for (const auto name : voice_dictation::kVoiceModelFiles) {
    if (!fs::is_regular_file(fs::symlink_status(root / std::string(name), error))) {
      return ExtractError{"Extracted voice model is missing " + std::string(name), true};
    }
  }

  const fs::path aside = replacing_dir(model_dir);
  fs::remove_all(aside, error);
  if (fs::exists(fs::symlink_status(model_dir, error))) {
    fs::rename(model_dir, aside, error);
    if (error) return ExtractError{"Failed to prepare existing model replacement: " + error.message(), false};
  }
  fs::rename(root, model_dir, error);
  if (error) {
    const std::string reason = error.message();
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(aside, ignored)) && !fs::exists(fs::symlink_status(model_dir, ignored))) {
      fs::rename(aside, model_dir, ignored);
    }
    return ExtractError{"Failed to move extracted model: " + reason, false};
  }
  fs::remove_all(aside, error);
  fs::remove(archive, error);
  fs::remove_all(extracting, error);
  return std::nullopt;
}

}  // namespace velutrin::model_download

namespace velutrin::model_download {

ArchiveLimits build_archive_limits() {
  return ArchiveLimits{VELUTRIN_MODEL_ARCHIVE_MAX_ENTRIES, VELUTRIN_MODEL_ARCHIVE_MAX_UNPACKED_BYTES};
}

}  // namespace velutrin::model_download
