// Failures of this system while a sound archive is unpacked (out of file
// handles here; a disk quota or an I/O error alike) are not the archive's
// fault: the caller keeps the downloaded bytes instead of fetching the whole
// model again.
#include <gtest/gtest.h>

#include <string>

#include "file_handles/file_handles_used_up.h"
#include "file_handles/unremovable_file.h"
#include "model_download/model_archive.h"
#include "temp_folder/temp_folder.h"
#include "voice_dictation/model_files.h"
#include "zip_fixture.h"

namespace velutrin::model_download {
namespace {

namespace fs = std::filesystem;

constexpr ArchiveLimits kLimits{16, 1024 * 1024};

// A data folder with the model's whole archive downloaded and nothing
// unpacked yet.
struct DownloadedModel {
  test_support::TempFolder folder;
  fs::path archive = voice_dictation::partial_download_path(folder.path());
  fs::path extracting = voice_dictation::extracting_dir(folder.path());
  fs::path model = voice_dictation::voice_model_dir(folder.path());

  DownloadedModel() { fs::create_directories(model.parent_path()); }
};

TEST(ModelArchiveLocalFailure, OutOfFileHandlesIsNotTheArchivesFault) {
  const DownloadedModel downloaded;
  const auto& [folder, archive, extracting, model] = downloaded;
  ASSERT_TRUE(testing::write_zip(archive, testing::model_entries("velutrin-model-v3/")));

  // No handle left: the archive cannot be opened. One left: the archive
  // opens and its first file cannot be created.
  for (const int spare : {0, 1}) {
    SCOPED_TRACE("spare handles: " + std::to_string(spare));
    std::optional<ExtractError> failed;
    {
      const test_support::FileHandlesUsedUp used_up(spare);
      failed = extract_voice_model_archive(archive, extracting, model, kLimits);
    }
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->archive_fault) << failed->text << "; archive_fault: " << failed->archive_fault;
    EXPECT_TRUE(fs::is_regular_file(archive));
  }
  // With handles to spare again, the same archive installs.
  EXPECT_EQ(extract_voice_model_archive(archive, extracting, model, kLimits), std::nullopt);
  EXPECT_TRUE(voice_dictation::is_voice_model_installed(folder.path()));
}

// A file left in the unpack folder by an earlier try that cannot be removed
// is this system's fault, not the archive's: the unpacking says the folder
// could not be emptied and the downloaded archive stays for the next try.
TEST(ModelArchiveLocalFailure, AnUnpackFolderThatCannotBeEmptiedKeepsTheArchive) {
  const DownloadedModel downloaded;
  const auto& [folder, archive, extracting, model] = downloaded;
  ASSERT_TRUE(testing::write_zip(archive, testing::model_entries("velutrin-model-v3/")));

  test_support::UnremovableFile leftover(extracting / "velutrin-model-v3" / "vocab.txt");
  if (!leftover.holds()) GTEST_SKIP() << "no way to make a file that cannot be removed here";
  const auto failed = extract_voice_model_archive(archive, extracting, model, kLimits);
  ASSERT_TRUE(failed.has_value());
  EXPECT_FALSE(failed->archive_fault) << failed->text;
  EXPECT_TRUE(failed->text.starts_with("Failed to create extraction directory: the unpack folder of an earlier try "
                                       "cannot be emptied"))
      << failed->text;
  EXPECT_TRUE(fs::is_regular_file(archive));
  EXPECT_FALSE(voice_dictation::is_voice_model_installed(folder.path()));

  // Once the file may go, the same archive installs.
  leftover.release();
  EXPECT_EQ(extract_voice_model_archive(archive, extracting, model, kLimits), std::nullopt);
  EXPECT_TRUE(voice_dictation::is_voice_model_installed(folder.path()));
}

}  // namespace
}  // namespace velutrin::model_download
