// The screenshot and text-recognition commands as pages call them: who may
// call what, a capture driven end to end through the commands, and text
// recognition's answers.
#include "screenshot/screenshot_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "common/base64.h"
#include "common/path_text.h"
#include "platform/png_codec.h"
#include "platform/threads.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/support/screenshot_fakes/screenshot_fakes.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::screenshot {
namespace {

// Pages are played here by calls that name a window label, a command and JSON arguments, which go
// through the fake host to the dispatcher and on to the screenshot parts registered with it.
// `call` waits for the answer, and the tests then compare its exact text and look into the shared
// fakes for what happened behind it: the active capture, the recorded events, the clipboard, the
// windows and the text-recognition engine. Order matters within a test, since a capture, a pending
// image or a recorded event left by one call decides what the next one answers. The last test
// needs none of this and calls the JSON writers directly.
class ScreenshotCommandsTest : public ::testing::Test {
 protected:
  // The handler is in place before a test makes its first call. EXPECT is used because a
  // constructor cannot hold an ASSERT, which returns from the function around it.
  ScreenshotCommandsTest() {
    host.set_invoke_handler(dispatcher.handler());
    EXPECT_TRUE(parts.register_on(dispatcher));
  }

  // An answer with the absent parts flattened to empty values. A command that answers with nothing
  // still gives the JSON text "null", so an empty `json` means that no JSON came.
  struct Answer {
    std::string json;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  // Polls because the answer may arrive after `invoke` has returned. It stops at the first of
  // JSON, bytes or error, and after 5000 sleeps of at least 1 ms it gives up and returns three
  // empty fields. `taken` is checked separately, to show that a handler accepted the command at
  // all.
  Answer call(std::string_view label, std::string_view command, std::string_view args = "{}") {
    const auto answer = host.invoke(label, command, args);
    for (int i = 0; i < 5000 && !(answer->json || answer->bytes || answer->error); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(answer->taken) << command;
    return Answer{answer->json.value_or(""), answer->bytes.value_or(std::vector<std::uint8_t>{}),
                  answer->error.value_or("")};
  }

  // Members are built in this order and destroyed in reverse, so each must stand below what it is
  // given: the runtime takes the spawner, the dispatcher takes the runtime, and `parts` takes the
  // host, the fakes and the folder. Being last, `parts` goes first, while those still exist.
  test_support::TempFolder folder;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  velutrin::testing::FakeHost host;
  velutrin::testing::FakeNativeWindows native;
  testing::PlainScreen screen;
  testing::ScreenshotParts parts{host, native, screen, *spawner, folder.path()};
};

TEST_F(ScreenshotCommandsTest, ACaptureRunsEndToEndThroughTheCommands) {
  EXPECT_EQ(call("main", "start_region_capture").json, "null");
  // The start command may answer before the capture has its id, and 0 stands for no active
  // capture, so the test waits for a nonzero id.
  for (int i = 0; i < 2000 && parts.capture.active_capture_id() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(parts.capture.active_capture_id(), 1U);
  // The capture is under way as soon as it has its id; the overlay page asks
  // for its state only once the screen is taken and the overlay shown.
  auto state = call("screenshot_overlay", "get_region_capture_state");
  // Only this one error is retried. Another error, or a state, leaves the loop at once and meets
  // the comparison below.
  for (int i = 0; i < 2000 && state.error == "Region capture was not prepared"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    state = call("screenshot_overlay", "get_region_capture_state");
  }
  // Compared as text, so the order of the fields and the form 1.0 instead of 1 are part of what is
  // checked.
  EXPECT_EQ(state.json, R"({"bounds":{"x":0,"y":0,"width":64,"height":32},"capture_id":1,"image_width":64,)"
                        R"("image_height":32,"window_scale_factor":1.0})");
  const auto background = call("screenshot_overlay", "get_region_capture_background", R"({"captureId":1})");
  ASSERT_GT(background.bytes.size(), 2U);
  // The background comes as raw bytes, not JSON, and is not a PNG, whose first byte would be 0x89.
  EXPECT_EQ(background.bytes[0], 0xFF);
  // The capture id must match even while a capture is active: 2 is refused while 1 is still
  // running.
  EXPECT_EQ(call("screenshot_overlay", "get_region_capture_background", R"({"captureId":2})").error,
            "No overlay background");

  const auto path = (folder.path() / "region.png").string();
  // The region lies inside the 64 by 32 screen, covering x from 4 to 20 and y from 2 to 12.
  // Dumping the path as JSON quotes it and escapes the backslashes of a Windows path, which plain
  // joining would leave as broken JSON.
  const auto saved = call("screenshot_overlay", "capture_region_and_save_to_disk",
                          R"({"captureId":1,"x":4,"y":2,"width":16,"height":10,"path":)" + commands::Json(path).dump() + "}");
  ASSERT_EQ(saved.error, "");
  EXPECT_EQ(saved.json, commands::Json(path).dump());
  // Saving ends the capture, so the id returns to 0 and a late cancel for capture 1 finds its
  // session gone.
  EXPECT_EQ(parts.capture.active_capture_id(), 0U);
  EXPECT_EQ(call("screenshot_overlay", "cancel_region_capture", R"({"captureId":1})").error,
            "Screenshot session expired");
  // One event for the whole run: neither the refused background nor the refused cancel adds
  // another.
  EXPECT_EQ(parts.events(), std::vector<std::string>{"screenshot_success"});
}

// Save as asks for the name it proposes; its dialog opens where that name
// lies, which must be where Save writes.
TEST_F(ScreenshotCommandsTest, TheSaveAsProposalLiesInTheScreenshotFolder) {
  parts.settings.record.general.screenshot_save_folder = (folder.path() / "Shots").string();
  const auto proposal = call("screenshot_editor", "get_default_screenshot_filename");
  ASSERT_EQ(proposal.error, "");
  const auto path = std::filesystem::path(commands::Json::parse(proposal.json).get<std::string>());
  EXPECT_EQ(path.parent_path(), folder.path() / "Shots");
  // Only the start of the name is compared, because the rest depends on the time of the call.
  EXPECT_TRUE(path.filename().string().starts_with("velutrin_screen_")) << path;
  // The test never makes this folder, so asking for the proposal is what creates it.
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "Shots"));
}

// The settings page asks the back end whether Save could write into a typed
// folder, by the same rule Save applies on this system, and for the
// system's own example of a full folder path: the default folder.
TEST_F(ScreenshotCommandsTest, TheFolderCheckFollowsSavesRuleOnThisSystem) {
#ifdef _WIN32
  const bool drive_letters = true;
#else
  const bool drive_letters = false;
#endif
  const auto full = path_to_utf8(folder.path() / "Shots");
  parts.environment.folders[platform::KnownFolder::profile] = folder.path() / "home";
  struct Case {
    std::string typed;
    bool usable;
  };
  // Blank text is usable. A full path is still refused when it holds "..", and "~" counts only
  // alone or before a slash, so "~someone" is not taken as a home folder. The last two forms are
  // full paths on Windows alone.
  const std::vector<Case> cases{
      {"", true},
      {"   ", true},
      {full, true},
      {"~/Shots", true},
      {"~", true},
      {"Shots", false},
      {"relative/folder", false},
      {full + "/../elsewhere", false},
      {"~someone/Shots", false},
      {"C:\\Users\\You\\Pictures\\Velutrin", drive_letters},
      {"\\\\server\\share\\Shots", drive_letters},
  };
  for (const auto& [typed, usable] : cases) {
    SCOPED_TRACE(typed);
    const auto answer = call("settings", "check_screenshot_folder", R"({"folder":)" + commands::Json(typed).dump() + "}");
    // An unusable folder is a normal answer with `usable` false, not an error.
    ASSERT_EQ(answer.error, "");
    const auto record = commands::Json::parse(answer.json);
    EXPECT_EQ(record.at("usable").get<bool>(), usable);
    // The example does not depend on the typed text, so the same folder is expected in each round.
    const auto example = record.at("example").get<std::string>();
    EXPECT_EQ(example, path_to_utf8(parts.actions.default_folder()));
    EXPECT_TRUE(path_from_utf8(example).is_absolute()) << example;
  }
  // The check stores nothing.
  EXPECT_TRUE(parts.settings.record.general.screenshot_save_folder.empty());
}

TEST_F(ScreenshotCommandsTest, TheFrozenDesktopAndPendingImagesAnswerOnlyTheirOwnPage) {
  // Each command is paired with a page that may not call it.
  for (const auto& [label, command] : std::vector<std::pair<std::string, std::string>>{
           {"main", "get_region_capture_state"},
           {"settings", "get_region_capture_background"},
           {"main", "take_pending_screenshot_png"},
           {"screenshot_overlay", "take_pending_screenshot_png_base64"},
           {"history", "pending_screenshot_meta"},
           {"main", "pending_screenshot_metas"},
           {"main", "pending_screenshot_meta_by_id"},
           {"main", "clear_pending_screenshot_capture"},
           {"main", "clear_pending_screenshot_image"}}) {
    SCOPED_TRACE(label + " " + command);
    // Gives each command the arguments it takes, so that the refusal comes from the calling page
    // and not from a missing argument. For example, `pending_screenshot_meta_by_id` gets an
    // expected id, while `pending_screenshot_metas` gets an empty object.
    const auto args = command.find("background") != std::string::npos ? R"({"captureId":1})"
                      : command.find("clear_pending_screenshot_capture") != std::string::npos
                          ? R"({"captureId":1})"
                      : command.find("take") != std::string::npos || command.ends_with("by_id")
                          ? R"({"expectedCaptureId":0})"
                          : "{}";
    EXPECT_EQ(call(label, command, args).error, "Command `" + command + "` is not available to this window");
  }
  // The bytes are no real PNG, so they come back unchanged only if the commands pass them on
  // without decoding.
  parts.pending.put(PendingCapture{"png-bytes", PendingCaptureMeta{4, 2, 3, 5}});
  EXPECT_EQ(call("screenshot_editor", "pending_screenshot_metas").json,
            R"([{"capture_id":4,"width":2,"height":3,"captured_at_ms":5}])");
  EXPECT_EQ(call("screenshot_editor", "pending_screenshot_meta").json,
            R"({"capture_id":4,"width":2,"height":3,"captured_at_ms":5})");
  // Asking about an id that is not pending answers null, whereas taking an image that is not there
  // is an error, as the last check shows.
  EXPECT_EQ(call("screenshot_editor", "pending_screenshot_meta_by_id", R"({"expectedCaptureId":3})").json, "null");
  // An expected id of 0 accepts whatever is pending, here capture 4. Taking does not remove the
  // image: the next call takes it again by its id, and only the clear makes that same call fail.
  EXPECT_EQ(call("screenshot_editor", "take_pending_screenshot_png_base64", R"({"expectedCaptureId":0})").json,
            "\"" + encode_base64("png-bytes") + "\"");
  const auto raw = call("screenshot_editor", "take_pending_screenshot_png", R"({"expectedCaptureId":4})").bytes;
  EXPECT_EQ(std::string(raw.begin(), raw.end()), "png-bytes");
  EXPECT_EQ(call("screenshot_editor", "clear_pending_screenshot_image").json, "null");
  EXPECT_EQ(call("screenshot_editor", "take_pending_screenshot_png", R"({"expectedCaptureId":4})").error,
            "No pending screenshot");
}

TEST_F(ScreenshotCommandsTest, TheEditorsCopyHidesItAndItsSaveKeepsItOpen) {
  ASSERT_TRUE(host.create_window(velutrin::testing::window_spec("screenshot_editor", true)));
  const platform::RgbaImage image{1, 1, {9, 8, 7, 255}};
  const auto data_url = "data:image/png;base64," + encode_base64(*platform::encode_png(image));
  // The failing copy comes first, while the editor is still visible, because the successful one
  // hides it.
  parts.clipboard.fails = true;
  EXPECT_FALSE(call("screenshot_editor", "copy_screenshot_to_clipboard",
                    commands::Json{{"imagePngBase64", data_url}}.dump())
                   .error.empty());
  EXPECT_TRUE(host.window("screenshot_editor")->visible) << "a failed copy leaves the editor open";
  parts.clipboard.fails = false;
  EXPECT_EQ(call("screenshot_editor", "copy_screenshot_to_clipboard",
                 commands::Json{{"imagePngBase64", data_url}}.dump())
                .json,
            "null");
  // PNG is lossless, so the decoded image must equal the original pixel exactly.
  EXPECT_EQ(parts.clipboard.image, image);
  EXPECT_FALSE(host.window("screenshot_editor")->visible);

  const auto path = (folder.path() / "edited.png").string();
  const auto saved = call("screenshot_editor", "save_screenshot",
                          commands::Json{{"imagePngBase64", data_url}, {"path", path}}.dump());
  EXPECT_EQ(saved.json, commands::Json(path).dump());
  EXPECT_TRUE(parts.events().empty()) << "the editor's own buttons record no usage";
}

TEST_F(ScreenshotCommandsTest, TextRecognitionAnswersAndCountsEachOutcomeOnce) {
  EXPECT_EQ(call("screenshot_editor", "get_windows_ocr_support").json,
            R"({"supported":true,"language":"en-US","reason":null})");
  const platform::RgbaImage image{1, 1, {0, 0, 0, 255}};
  const auto png = encode_base64(*platform::encode_png(image));
  platform::OcrResult result;
  result.text = "Hi";
  result.language = "en-US";
  // One line holding one word with the same rectangle. The whole numbers come out as 1.0 and so
  // on, because the writer treats coordinates as floating point.
  result.lines.push_back(platform::OcrLine{"Hi", platform::OcrRect{1, 2, 3, 4}, {{"Hi", {1, 2, 3, 4}}}});
  parts.ocr.answer = result;
  const auto answered = call("screenshot_editor", "ocr_screenshot_png_base64", commands::Json{{"imagePngBase64", png}}.dump());
  EXPECT_EQ(answered.json, R"({"text":"Hi","language":"en-US","lines":[{"text":"Hi","bounds":{"x":1.0,"y":2.0,)"
                           R"("width":3.0,"height":4.0},"words":[{"text":"Hi","bounds":{"x":1.0,"y":2.0,"width":3.0,)"
                           R"("height":4.0}}]}]})");
  EXPECT_EQ(parts.events(), std::vector<std::string>{"ocr_success"});

  // Three refusals: a valid PNG behind a data URL prefix, which the copy command accepts but this
  // one does not; sound base64 whose content is not a PNG; and base64 short of its last character,
  // so its length is no longer a multiple of four.
  for (const auto& refused : {"data:image/png;base64," + png, encode_base64("GIF89a not a png at all"),
                              png.substr(0, png.size() - 1)}) {
    EXPECT_FALSE(call("screenshot_editor", "ocr_screenshot_png_base64",
                      commands::Json{{"imagePngBase64", refused}}.dump())
                     .error.empty());
  }
  // The single entry is the successful read above. The refused inputs never got that far, yet each
  // still counts as one `ocr_failed`.
  EXPECT_EQ(parts.ocr.read_sizes.size(), 1U) << "nothing but a PNG reaches the engine";
  EXPECT_EQ(parts.events(), (std::vector<std::string>{"ocr_success", "ocr_failed", "ocr_failed", "ocr_failed"}));
}

TEST(OcrJson, WritesNonFiniteNumbersAsNullAndLinesWithoutFiniteWordsWithoutBounds) {
  const float nan = std::nanf("");
  platform::OcrResult result;
  result.text = "a\nb";
  // JSON has no NaN. The word keeps its rectangle with only `x` as null, while the line, having no
  // word with a finite rectangle, loses its bounds altogether.
  result.lines.push_back(platform::OcrLine{"a", platform::OcrRect{nan, nan, 0, 0}, {{"a", {nan, 1, 2, 3}}}});
  // A line without words and without bounds still appears, with null bounds and an empty word
  // list.
  result.lines.push_back(platform::OcrLine{"b", std::nullopt, {}});
  EXPECT_EQ(ocr_result_json(result),
            R"({"text":"a\nb","language":null,"lines":[{"text":"a","bounds":null,"words":[{"text":"a","bounds":)"
            R"({"x":null,"y":1.0,"width":2.0,"height":3.0}}]},{"text":"b","bounds":null,"words":[]}]})");
  EXPECT_EQ(ocr_support_json(platform::OcrSupport{false, std::nullopt, "Windows OCR is unavailable on this PC"}),
            R"({"supported":false,"language":null,"reason":"Windows OCR is unavailable on this PC"})");
}

}  // namespace
}  // namespace velutrin::screenshot
