// The downloaded model archive, unpacked for real into a scratch folder:
// nothing is ever written outside the unpack folder and the model folder,
// every name written is UTF-8, and the blame is put where it belongs. In
// this healthy scratch folder every failure is the archive's own (the caller
// deletes those bytes and fetches them afresh); an archive that installed
// fails again when the process is out of file handles, and that failure is
// never the archive's (the caller keeps the bytes).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "common/utf.h"
#include "file_handles/file_handles_used_up.h"
#include "fuzz_check.h"
#include "model_download/model_archive.h"

namespace {

namespace fs = std::filesystem;

// Every path below `root`, links not followed: only the folders that were
// there, the archive, and what lies inside the unpack and model folders.
void check_tree(const fs::path& root, const fs::path& allowed_a, const fs::path& allowed_b, const fs::path& archive) {
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end; !error && it != end;
       it.increment(error)) {
    const fs::path& path = it->path();
    const std::u8string name = path.filename().u8string();
    velutrin::fuzz::check(velutrin::is_valid_utf8(std::string(name.begin(), name.end())), "every name is UTF-8");
    velutrin::fuzz::check(!fs::is_symlink(it->symlink_status()), "no link is written");
    const bool inside = path == archive || path == archive.parent_path() || path == archive.parent_path().parent_path() ||
                        path == allowed_a || path == allowed_b ||
                        path.native().starts_with(allowed_a.native() + "/") ||
                        path.native().starts_with(allowed_b.native() + "/");
    velutrin::fuzz::check(inside, "nothing is written outside the unpack and model folders");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  static const fs::path root = [] {
    const fs::path made = fs::temp_directory_path() / ("velutrin-fuzz-archive-" + std::to_string(::getpid()));
    return made;
  }();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  const fs::path models = root / "data" / "models";
  fs::create_directories(models);
  const fs::path archive = models / "velutrin-model-v3.zip.part";
  const fs::path extracting = models / "velutrin-model-v3.extracting";
  const fs::path model = models / "velutrin-model-v3";
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const model_download::ArchiveLimits limits{64, 1U << 20U};
  const auto failed = model_download::extract_voice_model_archive(archive, extracting, model, limits);
  if (failed) {
    fuzz::check(is_valid_utf8(failed->text), "an error text is UTF-8");
    fuzz::check(failed->archive_fault, "in a healthy folder a failure is the archive's own");
  }
  check_tree(root, extracting, model, archive);
  if (failed) return 0;

  fs::remove_all(model, ignored);
  std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::optional<model_download::ExtractError> local;
  for (const int spare : {0, 1}) {
    {
      const test_support::FileHandlesUsedUp used_up(spare);
      local = model_download::extract_voice_model_archive(archive, extracting, model, limits);
    }
    fuzz::check(local.has_value() && !local->archive_fault, "running out of file handles is not the archive's fault");
  }
  return 0;
}
