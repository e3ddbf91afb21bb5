// Unpacking and installing the model archive, on the real file system with
// archives written by libzip: the layouts a mirror may ship, the swap with
// an earlier model, and archives that must never be written out.
#include "model_download/model_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder/temp_folder.h"
#include "voice_dictation/model_files.h"
#include "zip_fixture.h"

namespace velutrin::model_download {
namespace {

namespace fs = std::filesystem;
using testing::install_model_folder;
using testing::model_entries;
using testing::read_file;
using testing::write_zip;
using testing::ZipEntry;

constexpr ArchiveLimits kLimits{16, 1024 * 1024};

class ModelArchiveTest : public ::testing::Test {
 protected:
  [[nodiscard]] fs::path archive() const { return voice_dictation::partial_download_path(folder.path()); }
  [[nodiscard]] fs::path extracting() const { return voice_dictation::extracting_dir(folder.path()); }
  [[nodiscard]] fs::path model() const { return voice_dictation::voice_model_dir(folder.path()); }
  [[nodiscard]] fs::path models() const { return model().parent_path(); }

  std::optional<ExtractError> unpack(const std::vector<ZipEntry>& entries, const ArchiveLimits& limits = kLimits) {
    fs::create_directories(models());
    EXPECT_TRUE(write_zip(archive(), entries));
    return extract_voice_model_archive(archive(), extracting(), model(), limits);
  }

  [[nodiscard]] std::string installed(std::string_view file) const { return read_file(model() / std::string(file)); }

  test_support::TempFolder folder;
};

TEST(EntryNames, OnlyPlainRelativeNamesMayBeWritten) {
  struct Case {
    std::string name;
    bool safe;
  };
  const std::vector<Case> cases{
      {"vocab.txt", true},
      {"velutrin-model-v3/", true},
      {"velutrin-model-v3/nemo128.onnx", true},
      {"a/b/c.d", true},
      {"..", false},
      {"../vocab.txt", false},
      {"model/../../vocab.txt", false},
      {"model/./vocab.txt", false},
      {"/etc/passwd", false},
      {"C:/Windows/evil.dll", false},
      {"C:evil", false},
      {"model\\..\\evil", false},
      {"model//vocab.txt", false},
      {"", false},
      {"vocab.txt:stream", false},
      {"model/NUL", false},
      {"con.txt", false},
      {"trailing./vocab.txt", false},
      {"line\nbreak", false},
      // Looks like UTF-8 to libzip, has no name on Windows: overlong "/",
      // past U+10FFFF, an encoded surrogate.
      {"model/\xC0\xAF.txt", false},
      {"\xF4\x90\x80\x80.txt", false},
      {"\xED\xA0\x80.txt", false},
      {"\xD0\xBC\xD0\xBE\xD0\xB4\xD0\xB5\xD0\xBB\xD1\x8C/vocab.txt", true},
      // Names Windows will not create.
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"CONIN$", false},
      {"model/conout$.txt", false},
      {"COM\xC2\xB9.txt", false},
      {"lpt\xC2\xB3", false},
      {"nul .txt", false},
      {"com10", true},
      {std::string(255, 'n'), true},
      {"model/" + std::string(256, 'n'), false},
  };
  for (const auto& [name, safe] : cases) {
    EXPECT_EQ(!unsafe_entry_name(name).has_value(), safe) << name;
  }
}

TEST_F(ModelArchiveTest, EveryLayoutAMirrorShipsInstallsTheFourFiles) {
  struct Case {
    std::string label;
    std::vector<ZipEntry> entries;
  };
  std::vector<ZipEntry> named_among_others = model_entries("velutrin-model-v3/");
  named_among_others.push_back({"README.txt", "notes", std::nullopt});
  const std::vector<Case> cases{
      {"the model's own folder", model_entries("velutrin-model-v3/")},
      {"the model's own folder beside other files", named_among_others},
      {"one folder of another name", model_entries("parakeet-tdt-int8/")},
      {"the files at the top level", model_entries("")},
  };
  for (const auto& [label, entries] : cases) {
    SCOPED_TRACE(label);
    fs::remove_all(models());
    const auto failed = unpack(entries);
    ASSERT_FALSE(failed.has_value()) << failed->text;
    EXPECT_TRUE(voice_dictation::is_voice_model_installed(folder.path()));
    EXPECT_EQ(installed("vocab.txt"), "new:vocab.txt");
    // Nothing is left over: the archive, the unpack folder and the old model go.
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_FALSE(fs::exists(extracting()));
    EXPECT_FALSE(fs::exists(replacing_dir(model())));
  }
}

TEST_F(ModelArchiveTest, ANewModelReplacesTheOldOneWhole) {
  install_model_folder(model(), "old");
  testing::write_file(model() / "stale.bin", "from the old model");
  ASSERT_FALSE(unpack(model_entries("velutrin-model-v3/")).has_value());
  EXPECT_EQ(installed("encoder-model.int8.onnx"), "new:encoder-model.int8.onnx");
  EXPECT_FALSE(fs::exists(model() / "stale.bin"));
  EXPECT_FALSE(fs::exists(replacing_dir(model())));
}

TEST_F(ModelArchiveTest, UnsafeOrBrokenArchivesAreRefusedAndTheInstalledModelStays) {
  std::vector<ZipEntry> slip = model_entries("");
  slip.push_back({"../escaped.txt", "outside", std::nullopt});
  std::vector<ZipEntry> absolute = model_entries("");
  absolute.push_back({"/escaped.txt", "outside", std::nullopt});
  std::vector<ZipEntry> link = model_entries("");
  link.push_back({"escape", "../../..", 0120777});
  std::vector<ZipEntry> bomb = model_entries("");
  bomb.push_back({"zeros.bin", std::string(2 * 1024 * 1024, '\0'), std::nullopt});
  std::vector<ZipEntry> crowd = model_entries("");
  for (int i = 0; i < 20; ++i) crowd.push_back({"extra" + std::to_string(i) + ".txt", "x", std::nullopt});
  std::vector<ZipEntry> no_vocab = model_entries("velutrin-model-v3/");
  no_vocab.pop_back();
  std::vector<ZipEntry> vocab_folder = no_vocab;
  vocab_folder.push_back({"velutrin-model-v3/vocab.txt/", {}, std::nullopt});
  std::vector<ZipEntry> file_then_folder = model_entries("");
  file_then_folder.push_back({"a", "file", std::nullopt});
  file_then_folder.push_back({"a/b", "inside", std::nullopt});
  std::vector<ZipEntry> folder_then_file = model_entries("");
  folder_then_file.push_back({"A/b", "inside", std::nullopt});
  folder_then_file.push_back({"a", "file", std::nullopt});
  std::vector<ZipEntry> not_utf8 = model_entries("");
  not_utf8.push_back({"\xED\xA0\x80.txt", "surrogate", std::nullopt});
  std::vector<ZipEntry> long_part = model_entries("");
  long_part.push_back({std::string(300, 'n'), "long", std::nullopt});
  std::vector<ZipEntry> long_name = model_entries("");
  std::string deep;
  for (int part = 0; part < 5; ++part) deep += std::string(250, 'd') + "/";
  long_name.push_back({deep + "vocab.txt", "deep", std::nullopt});

  struct Case {
    std::string label;
    std::vector<ZipEntry> entries;
    std::string text;
  };
  const std::vector<Case> cases{
      {"an entry climbing out", slip,
       "Failed to extract model archive: entry \"../escaped.txt\" leaves the model folder"},
      {"an absolute entry", absolute, "Failed to extract model archive: entry \"/escaped.txt\" is an absolute path"},
      {"a symbolic link", link, "Failed to extract model archive: entry \"escape\" is a symbolic link"},
      {"a bomb", bomb,
       "Failed to extract model archive: the archive unpacks to more than the 1048576 bytes a model may have"},
      {"too many entries", crowd,
       "Failed to extract model archive: the archive holds 24 entries, more than the 16 a model may have"},
      {"no vocabulary", no_vocab, "Extracted voice model is missing vocab.txt"},
      {"a folder where the vocabulary belongs", vocab_folder, "Extracted voice model is missing vocab.txt"},
      // Names the listing must refuse: written out, each failed as if our
      // disk were at fault, and the same archive was unpacked again and
      // again.
      {"a file, then a folder of its name", file_then_folder,
       "Failed to extract model archive: entry \"a/b\" is inside a file"},
      {"a folder, then a file of its name", folder_then_file,
       "Failed to extract model archive: entry \"a\" is both a file and a folder"},
      {"a name that is not UTF-8", not_utf8, "Failed to extract model archive: an entry's name is not UTF-8"},
      {"a name over 1024 bytes", long_name,
       "Failed to extract model archive: an entry's name is longer than 1024 bytes"},
      {"a name part over 255 bytes", long_part,
       "Failed to extract model archive: entry \"" + std::string(300, 'n') + "\" has a part longer than 255 bytes"},
  };
  for (const auto& [label, entries, text] : cases) {
    SCOPED_TRACE(label);
    fs::remove_all(folder.path() / "models");
    fs::remove(folder.path() / "escaped.txt");
    install_model_folder(model(), "old");
    const auto failed = unpack(entries);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->text, text);
    EXPECT_TRUE(failed->archive_fault);
    EXPECT_EQ(installed("vocab.txt"), "old:vocab.txt");
    EXPECT_FALSE(fs::exists(folder.path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(models() / "escaped.txt"));
  }
}

TEST_F(ModelArchiveTest, ACutShortOrForeignFileIsNoArchive) {
  fs::create_directories(models());
  ASSERT_TRUE(write_zip(archive(), model_entries("velutrin-model-v3/")));
  const std::string whole = read_file(archive());
  for (const std::string& bytes : {whole.substr(0, whole.size() / 2), std::string("<html>not found</html>")}) {
    testing::write_file(archive(), bytes);
    const auto failed = extract_voice_model_archive(archive(), extracting(), model(), kLimits);
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->text.starts_with("Failed to open downloaded zip archive: ")) << failed->text;
    EXPECT_TRUE(failed->archive_fault);
    EXPECT_FALSE(voice_dictation::is_voice_model_installed(folder.path()));
  }
}

TEST_F(ModelArchiveTest, AMissingArchiveIsNotTheArchivesFault) {
  fs::create_directories(models());
  const auto failed = extract_voice_model_archive(archive(), extracting(), model(), kLimits);
  ASSERT_TRUE(failed.has_value());
  EXPECT_TRUE(failed->text.starts_with("Failed to open downloaded archive: ")) << failed->text;
  EXPECT_FALSE(failed->archive_fault);
}

// A quit while a model of hundreds of MB is unpacked: the unpacking looks
// between entries and between the chunks of one entry, and ends at the first
// look after the quit, the archive kept and the installed model untouched.
TEST_F(ModelArchiveTest, AQuitEndsTheUnpackingAtItsNextChunk) {
  auto entries = model_entries("velutrin-model-v3/");
  // Many chunks: the encoder is the model's big file.
  const std::size_t encoder_size = std::size_t{1} << 20;
  entries[1].content.assign(encoder_size, 'e');
  ASSERT_EQ(entries[1].name, "velutrin-model-v3/encoder-model.int8.onnx");
  struct Case {
    std::string when;
    int quit_at_look;  // the look (1 = the first) that sees the quit
  };
  const std::vector<Case> cases{{"before the first entry", 1}, {"inside the encoder", 5}};
  for (const auto& [when, quit_at_look] : cases) {
    SCOPED_TRACE(when);
    install_model_folder(model(), "old");
    fs::create_directories(models());
    ASSERT_TRUE(write_zip(archive(), entries));
    int looks = 0;
    int looks_after_quit = 0;
    const auto stopped = [&, quit_at = quit_at_look] {
      ++looks;
      if (looks > quit_at) ++looks_after_quit;
      return looks >= quit_at;
    };
    const auto failed = extract_voice_model_archive(archive(), extracting(), model(), {16, 16 << 20}, stopped);
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->text, unpack_stopped_text);
    EXPECT_FALSE(failed->archive_fault);
    EXPECT_EQ(looks_after_quit, 0);
    EXPECT_TRUE(fs::is_regular_file(archive()));
    EXPECT_EQ(installed("vocab.txt"), "old:vocab.txt");
    EXPECT_FALSE(fs::exists(extracting() / "velutrin-model-v3" / "vocab.txt"));
    std::error_code error;
    const auto written = fs::file_size(extracting() / "velutrin-model-v3" / "encoder-model.int8.onnx", error);
    if (!error) {
      EXPECT_LT(written, encoder_size);
    }
  }
  // Without a quit the same archive installs.
  EXPECT_EQ(extract_voice_model_archive(archive(), extracting(), model(), {16, 16 << 20}, [] { return false; }),
            std::nullopt);
  EXPECT_EQ(installed("encoder-model.int8.onnx").size(), encoder_size);
}

TEST_F(ModelArchiveTest, ASwapCutShortByACrashIsMendedAtTheNextStart) {
  // Crash after the old model was moved aside, before the new one moved in.
  install_model_folder(replacing_dir(model()), "old");
  restore_interrupted_replacement(model());
  EXPECT_TRUE(voice_dictation::is_voice_model_installed(folder.path()));
  EXPECT_EQ(installed("vocab.txt"), "old:vocab.txt");
  EXPECT_FALSE(fs::exists(replacing_dir(model())));

  // Crash after the new model moved in, before the old one was removed.
  install_model_folder(replacing_dir(model()), "old");
  install_model_folder(model(), "new");
  restore_interrupted_replacement(model());
  EXPECT_EQ(installed("vocab.txt"), "new:vocab.txt");
  EXPECT_FALSE(fs::exists(replacing_dir(model())));
}

}  // namespace
}  // namespace velutrin::model_download
