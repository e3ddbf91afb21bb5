// Screenshots as files on this system: where Save may write (full paths
// only, network folders by name as well as drives on Windows), writing into
// such folders, the default folder and name, and PNGs sent by pages. Built
// for both systems, so each system's paths are tried where they are real.
#include "screenshot/screenshot_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "commands/arguments.h"
#include "common/base64.h"
#include "common/file_read.h"
#include "common/path_text.h"
#include "network_share/network_share.h"
#include "platform/png_codec.h"
#include "temp_folder/temp_folder.h"
#include "tests/support/screenshot_fakes/screenshot_fakes.h"

namespace velutrin::screenshot {
namespace {

using testing::FakeEnvironment;

constexpr std::string_view default_name = "velutrin_screen_01_02_03-04_05_06.png";
const std::string not_full = "Failed to save screenshot: the path must be absolute";

std::string folder_not_full(std::string_view folder) {
  return "Failed to save screenshot: the screenshot folder in Settings, \"" + std::string(folder) +
         "\", is not a full path; choose a full path in Settings, Screenshots";
}

struct TargetCase {
  std::optional<std::string> page_path;
  std::string settings_folder;
  std::string expected;  // the target, or the error
  bool saves;
};

// Save's rule, as the editor's Save as (a page path) and Save (the folder in
// Settings) meet it: a full path of this system, whatever form it takes
// there, and nothing the current drive or folder would decide.
TEST(ScreenshotFiles, SaveTakesTheFullPathsOfThisSystem) {
  const std::vector<TargetCase> cases{
      {std::string("shot.png"), "", not_full, false},
      {std::nullopt, "Shots", folder_not_full("Shots"), false},
#if defined(_WIN32)
      {std::string("C:\\Users\\You\\Pictures\\shot.png"), "", "C:\\Users\\You\\Pictures\\shot.png", true},
      {std::string("\\\\server\\share\\Shots\\shot.png"), "", "\\\\server\\share\\Shots\\shot.png", true},
      {std::string("//server/share/Shots/shot.png"), "", "//server/share/Shots/shot.png", true},
      {std::string("\\\\?\\C:\\Users\\You\\shot.png"), "", "\\\\?\\C:\\Users\\You\\shot.png", true},
      {std::string("\\\\?\\UNC\\server\\share\\shot.png"), "", "\\\\?\\UNC\\server\\share\\shot.png", true},
      {std::string("\\\\server\\share\\..\\other\\shot.png"), "",
       "Failed to save screenshot: the path must not contain \"..\"", false},
      {std::string("\\Shots\\shot.png"), "", not_full, false},
      {std::string("C:shot.png"), "", not_full, false},
      {std::nullopt, "\\\\server\\share\\Shots", "\\\\server\\share\\Shots\\" + std::string(default_name), true},
      {std::nullopt, "\\\\?\\C:\\Shots", "\\\\?\\C:\\Shots\\" + std::string(default_name), true},
      {std::nullopt, "\\\\server", folder_not_full("\\\\server"), false},
      {std::nullopt, "C:Shots", folder_not_full("C:Shots"), false},
      // As Explorer's "Copy as path" gives it.
      {std::nullopt, "\"\\\\server\\share\\Shots\"", "\\\\server\\share\\Shots\\" + std::string(default_name), true},
      {std::nullopt, "C:\\Users\\CON",
       "Failed to save screenshot: the screenshot folder in Settings, \"C:\\Users\\CON\", holds the name \"CON\", which "
       "Windows cannot create; choose another folder in Settings, Screenshots",
       false},
#else
      // As a terminal copies a name with a blank.
      {std::nullopt, "'/home/me/My Pictures'", "/home/me/My Pictures/" + std::string(default_name), true},
      {std::nullopt, "\"Shots\"", folder_not_full("Shots"), false},
      {std::string("/home/me/Pictures/shot.png"), "", "/home/me/Pictures/shot.png", true},
      {std::nullopt, "/home/me/Shots", "/home/me/Shots/" + std::string(default_name), true},
      {std::string("C:\\Users\\You\\shot.png"), "", not_full, false},
      {std::string("\\\\server\\share\\Shots\\shot.png"), "", not_full, false},
      {std::nullopt, "\\\\server\\share\\Shots", folder_not_full("\\\\server\\share\\Shots"), false},
#endif
  };
  const std::filesystem::path default_folder = path_from_utf8("/unused");
  for (const auto& [page_path, settings_folder, expected, saves] : cases) {
    SCOPED_TRACE(page_path.value_or("(none) in " + settings_folder));
    const auto target = screenshot_target(page_path, settings_folder, default_folder, default_name, std::nullopt);
    EXPECT_EQ(target.has_value(), saves);
    EXPECT_EQ(target ? path_to_utf8(*target) : target.error(), expected);
  }
}

// The folder field's check is Save's rule, on each system: the table holds
// both systems' answers, and the settings page's stand-in back end answers
// from the same table, so the page is tested against what this code says.
TEST(ScreenshotFiles, TheFolderTableIsSavesRuleOnThisSystem) {
#if defined(_WIN32)
  constexpr std::string_view system = "windows";
#else
  constexpr std::string_view system = "linux";
#endif
  const auto text = read_file(path_from_utf8(VELUTRIN_SCREENSHOT_FOLDER_CASES));
  ASSERT_TRUE(text) << text.error();
  const auto cases = commands::Json::parse(*text);
  ASSERT_FALSE(cases.empty());
  test_support::TempFolder home;
  for (const auto& row : cases) {
    const auto folder = row.at("folder").get<std::string>();
    SCOPED_TRACE(folder);
    const bool usable =
        screenshot_target(std::nullopt, folder, home.path(), default_name, home.path()).has_value();
    EXPECT_EQ(usable, row.at(std::string(system)).get<bool>());
  }
}

// What Save writes to a network folder by name (and to the long forms of a
// drive or a share) lands there, the folder made as it would be on a drive.
TEST(ScreenshotFiles, AScreenshotSavesIntoANetworkFolderByName) {
  struct Place {
    std::optional<std::string> page_path;
    std::string settings_folder;
    std::filesystem::path written;  // where the file must then be
  };
  test_support::TempFolder data;
  std::vector<Place> places;
  const auto share = test_support::NetworkShare::make();
  if (share) {
    const auto name = path_to_utf8(share->name());
    const auto server_and_share = name.substr(2);
    places.push_back({name + "\\Shots\\shot.png", "", share->folder() / "Shots" / "shot.png"});
    places.push_back({std::nullopt, name + "\\Daily", share->folder() / "Daily" / default_name});
    places.push_back({"\\\\?\\UNC\\" + server_and_share + "\\Long\\shot.png", "",
                      share->folder() / "Long" / "shot.png"});
  }
#if defined(_WIN32)
  places.push_back({"\\\\?\\" + path_to_utf8(data.path() / "Long" / "shot.png"), "", data.path() / "Long" / "shot.png"});
#endif
  if (places.empty()) GTEST_SKIP() << "this system has no network folder by name for a test";
  const platform::RgbaImage image{2, 1, {10, 20, 30, 255, 40, 50, 60, 255}};
  for (const auto& [page_path, settings_folder, written] : places) {
    SCOPED_TRACE(page_path.value_or("(none) in " + settings_folder));
    const auto target = screenshot_target(page_path, settings_folder, data.path(), default_name, std::nullopt);
    ASSERT_TRUE(target) << target.error();
    const auto saved = write_screenshot_png(image, *target, data.path());
    ASSERT_TRUE(saved) << saved.error();
    const auto bytes = read_file(written);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(platform::decode_png(*bytes).value(), image);
  }
}

TEST(ScreenshotFiles, DefaultNameIsLocalTimeWithHundredths) {
  using namespace std::chrono;
  struct Case {
    WallTime time;
    seconds offset;
    std::string name;
  };
  const auto day = [](int month, int date) { return sys_days{year{2026} / month / date}; };
  const std::vector<Case> cases{
      {day(3, 5) + hours{14} + minutes{7} + seconds{9} + milliseconds{420}, seconds{0},
       "velutrin_screen_05_03_14-07_09_42.png"},
      {day(12, 1) + hours{9} + minutes{5} + seconds{3} + milliseconds{7}, seconds{0},
       "velutrin_screen_01_12_09-05_03_00.png"},
      {day(12, 31) + hours{23} + minutes{30}, hours{5} + minutes{30}, "velutrin_screen_01_01_05-00_00_00.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_screenshot_filename(c.time, c.offset), c.name);
}

// Windows names the profile; elsewhere the system's pictures folder holds
// the screenshots; only a system that knows neither keeps them in the data
// folder.
TEST(ScreenshotFiles, DefaultFolderIsVelutrinInThePictures) {
  FakeEnvironment environment;
  EXPECT_EQ(default_screenshot_folder(environment, "/run/velutrin"), std::filesystem::path("/run/velutrin/screenshots"));
  environment.folders[platform::KnownFolder::pictures] = "/home/ann/Bilder";
  EXPECT_EQ(default_screenshot_folder(environment, "/run/velutrin"),
            std::filesystem::path("/home/ann/Bilder/Velutrin"));
  environment.variables["USERPROFILE"] = "/home/ann";
  EXPECT_EQ(default_screenshot_folder(environment, "/run/velutrin"),
            std::filesystem::path("/home/ann/Pictures/Velutrin"));
}

TEST(ScreenshotFiles, PagePngsDecodeWithOrWithoutThePrefix) {
  const platform::RgbaImage image{2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  const auto base64 = encode_base64(*platform::encode_png(image));
  for (const auto& text : {base64, "data:image/png;base64," + base64, "  \n data:image/png;base64, " + base64 + "\t"}) {
    const auto decoded = decode_png_base64_image(text);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, image);
  }
  const auto padded = encode_base64(*platform::encode_png(image) + "x");
  const auto unpadded = padded.substr(0, padded.find('='));
  ASSERT_NE(unpadded, padded);
  EXPECT_TRUE(decode_png_base64_image(unpadded).error().starts_with("Invalid screenshot image data: "));
  const auto garbage = decode_png_base64_image(encode_base64("not a picture"));
  ASSERT_FALSE(garbage);
  EXPECT_FALSE(garbage.error().starts_with("Invalid screenshot image data")) << "the reader's own text";
  EXPECT_FALSE(decode_png_base64_image(std::string(max_page_image_base64_bytes + 4, 'A')));
}

}  // namespace
}  // namespace velutrin::screenshot
