// Copying and saving a selected region, the editor's copy and save, and
// the folders Save writes to as the settings and the system name them.
#include "screenshot/region_actions.h"

#include <gtest/gtest.h>

#include <fstream>

#include "commands/arguments.h"
#include "common/file_read.h"
#include "platform/png_codec.h"
#include "screenshot/screenshot_files.h"
#include "screenshot_fixture.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::screenshot {
namespace {

using testing::CaptureFixture;
using testing::FakeClipboard;
using testing::FakeEnvironment;

platform::RgbaImage read_png(const std::filesystem::path& path) {
  return platform::decode_png(read_file(path).value()).value();
}

class RegionActionsTest : public CaptureFixture {
 protected:
  RegionActionsTest() {
    // One display whose pixels all differ, so a shifted crop shows.
    platform::RgbaImage image{40, 20, {}};
    for (std::uint32_t y = 0; y < 20; ++y) {
      for (std::uint32_t x = 0; x < 40; ++x) {
        image.pixels.insert(image.pixels.end(),
                            {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
      }
    }
    screen.set_screens({{{0, 0, 40, 20, 1.0}, image}});
    environment.variables["USERPROFILE"] = (folder.path() / "profile").string();
    environment.folders[platform::KnownFolder::profile] = folder.path() / "home";
  }

  RegionActions& actions() {
    if (!actions_) {
      actions_ = std::make_unique<RegionActions>(
          capture(), RegionActionPorts{settings, clipboard, gate,
                                       [this](const platform::RgbaImage& image) { history.push_back(image); },
                                       [this](std::string_view event) {
                                         const std::lock_guard lock(events_mutex);
                                         events.emplace_back(event);
                                       },
                                       environment, folder.path() / "runtime", clock,
                                       [](WallTime) { return std::chrono::seconds{3600}; }});
    }
    return *actions_;
  }

  test_support::TempFolder folder;
  FakeClipboard clipboard;
  clipboard_manager::ClipboardGate gate{clock};
  FakeEnvironment environment;
  std::vector<platform::RgbaImage> history;
  std::unique_ptr<RegionActions> actions_;
};

TEST_F(RegionActionsTest, CopyPutsExactlyTheSelectionOnTheClipboardAndEndsTheCapture) {
  const auto id = open();
  ASSERT_TRUE(actions().copy_region(id, CaptureRect{5, 3, 10, 12}));
  ASSERT_TRUE(clipboard.image);
  EXPECT_EQ(clipboard.image->width, 10U);
  EXPECT_EQ(clipboard.image->height, 12U);
  EXPECT_EQ(clipboard.image->pixels[0], 5);
  EXPECT_EQ(clipboard.image->pixels[1], 3);
  ASSERT_EQ(history.size(), 1U);
  EXPECT_EQ(history.front(), *clipboard.image);
  EXPECT_EQ(capture().active_capture_id(), 0U);
  EXPECT_EQ(recorded_events(), std::vector<std::string>{"screenshot_success"});
}

TEST_F(RegionActionsTest, CopyAddsToTheHistoryOnlyWhenItIsOn) {
  settings.record.general.clipboard_history_enabled = false;
  const auto id = open();
  ASSERT_TRUE(actions().copy_region(id, CaptureRect{0, 0, 10, 10}));
  EXPECT_TRUE(clipboard.image);
  EXPECT_TRUE(history.empty());
}

TEST_F(RegionActionsTest, AFailedActionLeavesTheCaptureRunning) {
  const auto id = open();
  clipboard.fails = true;
  EXPECT_EQ(actions().copy_region(id, CaptureRect{0, 0, 10, 10}).error(),
            "Clipboard image failed: the clipboard is held by another program");
  EXPECT_EQ(actions().copy_region(id, CaptureRect{31, 0, 10, 10}).error(), "Selection is outside captured desktop");
  EXPECT_EQ(actions().save_region(id, CaptureRect{0, 0, 10, 10}, std::string("relative.png")).error(),
            "Failed to save screenshot: the path must be absolute");
  EXPECT_EQ(capture().active_capture_id(), id);
  EXPECT_TRUE(host.window("screenshot_overlay")->visible);
  EXPECT_TRUE(recorded_events().empty());
}

// The overlay tells a failed save from a failed capture by the answer: every
// way a save fails begins with the same words, the folder that cannot be
// made too, and says why.
TEST_F(RegionActionsTest, EveryFailedSaveSaysTheSaveFailedAndWhy) {
  const auto id = open();
  const auto file = folder.path() / "a-file";
  { std::ofstream(file) << "not a folder"; }
  const auto under_a_file = (file / "shots" / "shot.png").string();
  const auto answer = actions().save_region(id, CaptureRect{0, 0, 10, 10}, under_a_file);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("Failed to save screenshot: ")) << answer.error();
  EXPECT_GT(answer.error().size(), std::string_view("Failed to save screenshot: ").size() + 3) << answer.error();
  EXPECT_EQ(capture().active_capture_id(), id);
  // The editor's save of the same picture answers alike.
  const auto editor = actions().save_image(platform::RgbaImage{10, 10, std::vector<std::uint8_t>(400, 9)}, under_a_file);
  ASSERT_FALSE(editor);
  EXPECT_EQ(editor.error(), answer.error());
}

TEST_F(RegionActionsTest, CropChecksComeInOrder) {
  // "too small" is checked before whether a capture runs at all.
  EXPECT_EQ(actions().copy_region(0, CaptureRect{0, 0, 9, 200}).error(), "Region is too small");
  EXPECT_EQ(actions().copy_region(0, CaptureRect{0, 0, 10, 10}).error(), "Screenshot session is not active");
  const auto id = open();
  EXPECT_EQ(actions().copy_region(id + 1, CaptureRect{0, 0, 10, 10}).error(), "Screenshot session is not active");
  EXPECT_EQ(actions().copy_region(id, CaptureRect{0, 0, 200, 9}).error(), "Region is too small");
  EXPECT_TRUE(actions().copy_region(id, CaptureRect{30, 10, 10, 10})) << "10 × 10 at the corner is accepted";
}

TEST_F(RegionActionsTest, SaveWritesAPixelExactPngAndReturnsItsPath) {
  const auto id = open();
  const auto target = folder.path() / "out" / "shot.png";
  const auto saved = actions().save_region(id, CaptureRect{2, 4, 12, 10}, "  " + target.string() + " ");
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, target.string());
  const auto image = read_png(target);
  EXPECT_EQ(image.width, 12U);
  EXPECT_EQ(image.pixels[0], 2);
  EXPECT_EQ(image.pixels[1], 4);
  EXPECT_EQ(image.pixels[3], 255);
  EXPECT_EQ(recorded_events(), std::vector<std::string>{"screenshot_success"});
  EXPECT_EQ(capture().active_capture_id(), 0U);
}

TEST_F(RegionActionsTest, SaveWithoutAPathUsesTheFolderSettingOrTheDefault) {
  const platform::RgbaImage image{2, 1, {1, 2, 3, 4, 5, 6, 7, 0}};
  // 5 March 14:00 UTC at UTC+1.
  const std::string name = "velutrin_screen_05_03_15-00_00_00.png";
  settings.record.general.screenshot_save_folder = "  " + (folder.path() / "chosen").string() + "  ";
  auto saved = actions().save_image(image, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (folder.path() / "chosen" / name).string());
  EXPECT_EQ(read_png(folder.path() / "chosen" / name), image) << "alpha included";

  settings.record.general.screenshot_save_folder = "   ";
  saved = actions().save_image(image, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, (folder.path() / "profile" / "Pictures" / "Velutrin" / name).string());
}

// A folder typed as in a shell, "~" for the home folder, is where Save
// writes; the folder is made when missing.
TEST_F(RegionActionsTest, ATildeFolderIsInTheHomeFolder) {
  const platform::RgbaImage image{1, 1, {1, 2, 3, 255}};
  const std::string name = "velutrin_screen_05_03_15-00_00_00.png";
  const auto home = folder.path() / "home";
  struct Case {
    std::string setting;
    std::filesystem::path written;
  };
  const std::vector<Case> cases{
      {"~/Shots", home / "Shots" / name},
      {"  ~//Shots ", home / "Shots" / name},
      {"~", home / name},
      {"~/", home / name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("setting \"" + c.setting + "\"");
    settings.record.general.screenshot_save_folder = c.setting;
    const auto saved = actions().save_image(image, std::nullopt);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(*saved, c.written.string());
    EXPECT_EQ(read_png(c.written), image);
  }
}

// Save as opens its dialog where Save writes: the proposal is the default
// name in the chosen folder, else in the default one, and that folder is
// there for the dialog to open in.
TEST_F(RegionActionsTest, SaveAsProposesTheDefaultNameInTheFolderSaveWritesTo) {
  const std::string name = "velutrin_screen_05_03_15-00_00_00.png";
  const auto chosen = folder.path() / "chosen";
  const auto default_folder = folder.path() / "profile" / "Pictures" / "Velutrin";
  struct Case {
    std::string setting;
    std::filesystem::path folder;
  };
  const std::vector<Case> cases{
      {"  " + chosen.string() + "  ", chosen},
      {"   ", default_folder},
      // Save refuses a relative folder, saying why; the dialog opens in the
      // default one.
      {"relative/folder", default_folder},
      // "~" is the home folder for both.
      {"~/Shots", folder.path() / "home" / "Shots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("setting \"" + c.setting + "\"");
    settings.record.general.screenshot_save_folder = c.setting;
    EXPECT_EQ(actions().save_as_proposal(), (c.folder / name).string());
    EXPECT_TRUE(std::filesystem::is_directory(c.folder));
  }
}

// Where the system names no pictures folder, screenshots go to the data
// folder, whose own subfolders stay user-only.
TEST_F(RegionActionsTest, TheDataFoldersScreenshotFolderIsUserOnly) {
  environment.variables.erase("USERPROFILE");
  settings.record.general.screenshot_save_folder = "";
  const platform::RgbaImage image{1, 1, {1, 2, 3, 255}};
  const auto saved = actions().save_image(image, std::nullopt);
  ASSERT_TRUE(saved) << saved.error();
  const auto screenshots = folder.path() / "runtime" / "screenshots";
  EXPECT_EQ(std::filesystem::path(*saved).parent_path(), screenshots);
#ifndef _WIN32
  const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
  EXPECT_EQ(std::filesystem::status(screenshots).permissions() & others, std::filesystem::perms::none);
#endif
}

TEST_F(RegionActionsTest, PagePathsMustBeAbsolutePngFilesWithoutParentSteps) {
  const platform::RgbaImage image{1, 1, {1, 2, 3, 255}};
  struct Case {
    std::optional<std::string> path;
    std::string folder;
    std::string error;
  };
  const auto base = folder.path().string();
  const std::vector<Case> cases{
      {std::string("   "), "", "Save path is empty"},
      {base + "/note.txt", "", "Failed to save screenshot: only .png files can be written"},
      {base + "/a/../b.png", "", "Failed to save screenshot: the path must not contain \"..\""},
      {std::string("b.png"), "", "Failed to save screenshot: the path must be absolute"},
      {std::nullopt, "relative/folder",
       "Failed to save screenshot: the screenshot folder in Settings, \"relative/folder\", is not a full path; "
       "choose a full path in Settings, Screenshots"},
      {std::nullopt, " ~someone/Shots ",
       "Failed to save screenshot: the screenshot folder in Settings, \"~someone/Shots\", is not a full path; "
       "choose a full path in Settings, Screenshots"},
      {std::nullopt, base + "/x/../y", "Failed to save screenshot: the path must not contain \"..\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.value_or("(none) in " + c.folder));
    settings.record.general.screenshot_save_folder = c.folder;
    EXPECT_EQ(actions().save_image(image, c.path).error(), c.error);
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "note.txt")) << "no file is left";
}

TEST_F(RegionActionsTest, AFailedWriteKeepsTheOldFile) {
  const auto target = folder.path() / "keep.png";
  { std::ofstream(target) << "old"; }
  const platform::RgbaImage empty{0, 0, {}};
  EXPECT_TRUE(actions().save_image(empty, target.string()).error().starts_with("Failed to save screenshot: "));
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "old");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 1U) << "no temporary file is left";
}

TEST_F(RegionActionsTest, SettingsSnapshotNamesTheDefaultFolder) {
  settings.record.general.screenshot_save_folder = "D:\\Shots";
  const auto expected = R"({"enabled":true,"copy_to_clipboard":true,"save_enabled":true,"save_folder":"D:\\Shots",)"
                        R"("default_save_folder":)" +
                        commands::Json((folder.path() / "profile" / "Pictures" / "Velutrin").string()).dump() + "}";
  EXPECT_EQ(actions().settings_json(), expected);
}

// A profile folder whose name is not UTF-8 (bytes of another encoding):
// the snapshot shows U+FFFD where those bytes are instead of failing.
TEST_F(RegionActionsTest, SettingsSnapshotShowsAFolderNameThatIsNotUtf8) {
  environment.variables["USERPROFILE"] = (folder.path() / "\xcf\xf0\xee\xf4\xe8\xeb\xfc").string();
  std::string json;
  try {
    json = actions().settings_json();
  } catch (const std::exception& error) {
    FAIL() << "the snapshot threw: " << error.what();
  }
  const auto snapshot = commands::Json::parse(json);
  EXPECT_EQ(snapshot["default_save_folder"].get<std::string>(),
            (folder.path() / "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD" / "Pictures" / "Velutrin").string());
}

}  // namespace
}  // namespace velutrin::screenshot
