// The engine's page commands through the dispatcher, with the real hook and
// engine typing on the simulated session.
#include "autoswitch/autoswitch_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "autoswitch/engine_console.h"
#include "autoswitch/user_dictionary_file.h"
#include "common/file_read.h"
#include "common/path_text.h"
#include "common/utf.h"
#include "tests/support/fake_host/fake_host.h"
#include "hook_engine_fixture.h"
#include "platform/threads.h"

namespace velutrin::keyboard_hook::testing {
namespace {

using velutrin::testing::FakeHost;

// Reaches the engine console the way a page does: call() goes through the fake host to the
// dispatcher, which runs the command against the console built on the fixture's engine, logs and
// dictionaries. Commands run on real threads from the system spawner, while the engine types in
// the simulated session.
class AutoswitchCommandsTest : public HookEngineTest {
 protected:
  void SetUp() override {
    HookEngineTest::SetUp();
    host.set_invoke_handler(dispatcher.handler());
    ASSERT_TRUE(autoswitch::add_autoswitch_commands(dispatcher, &console));
  }

  struct Reply {
    std::string json;
    std::string error;
  };
  // An absent result or error becomes an empty string, so an empty error means success. A command
  // that succeeds without a result still answers with the JSON text "null".
  Reply call(std::string_view command, std::string_view args = "{}") {
    const auto answer = host.invoke("settings", command, args);
    EXPECT_TRUE(answer->taken) << command;
    return {answer->json.value_or(""), answer->error.value_or("")};
  }
  Json json_of(std::string_view command, std::string_view args = "{}") {
    const Reply reply = call(command, args);
    // The error is reported before parsing, because parsing the empty result of a failed command
    // throws.
    EXPECT_EQ(reply.error, "") << command;
    return Json::parse(reply.json);
  }

  // The runtime refers to the spawner and the dispatcher to the runtime, so they are declared in
  // this order and destroyed in reverse.
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  FakeHost host;
  // The path given here comes back as exe= in the first line of the live trace, and 344 as
  // build=344 in the diagnostic bundle.
  autoswitch::EngineConsole console{autoswitch::EngineConsolePorts{
      engine, log, dictionaries, desktop, desktop, [] { return true; },
      [] { return Result<std::string>(std::string("C:\\Program Files\\Velutrin\\Velutrin.exe")); }, 344}};
};

TEST_F(AutoswitchCommandsTest, DiagnosticsFollowTheTypingInTheirFieldOrder) {
  desktop.open_window({.title = "Notes"});
  Json diagnostics = json_of("get_autoswitch_diagnostics");
  std::vector<std::string> keys;
  for (const auto& [key, value] : diagnostics.items()) keys.push_back(key);
  // Comparing lists checks the order too, so a field that is added, dropped or moved fails the
  // test.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "enabled", "hook_auto_layout_enabled", "replacement_active", "dictionary_prompt_active",
                      "shift_action_pending", "word_buffer", "pending_delimiter_vk", "pending_delimiter_text",
                      "deferred_key_count", "foreground_lang", "foreground_hwnd", "foreground_title",
                      "foreground_process", "foreground_is_velutrin", "en_dict_count", "ru_dict_count",
                      "en_user_dict_count", "ru_user_dict_count", "zhe_to_colon_enabled", "debug_log_enabled",
                      "debug_log_path", "errors_log_path", "diagnostics_log_path", "live_trace_enabled",
                      "live_trace_path", "last_commit", "suppressed_auto_switch_active"}));
  EXPECT_TRUE(diagnostics["last_commit"].is_null());
  EXPECT_FALSE(diagnostics["debug_log_enabled"].get<bool>());
  EXPECT_TRUE(diagnostics["debug_log_path"].is_null());
  EXPECT_EQ(diagnostics["foreground_title"], "Notes");
  EXPECT_EQ(diagnostics["ru_dict_count"], 12);

  // The space commits "hello", whose alt text is the same keys on the Russian layout, "руддщ". The
  // letters "wor" have no delimiter yet and stay in the word buffer.
  ASSERT_TRUE(desktop.type("hello wor"));
  diagnostics = json_of("get_autoswitch_diagnostics");
  EXPECT_EQ(diagnostics["word_buffer"], "wor");
  // No longer reversible: a revert would erase the letters typed after it.
  EXPECT_EQ(diagnostics["last_commit"],
            Json::parse(R"({"text":"hello","alt":"руддщ","lang":"en","delimiter":" ","age_ms":0,)"
                        R"("reversible_by_shift":false})"));
  // Clearing drops the last commit along with the open word.
  EXPECT_EQ(json_of("clear_autoswitch_typing_buffer"), nullptr);
  diagnostics = json_of("get_autoswitch_diagnostics");
  EXPECT_EQ(diagnostics["word_buffer"], "");
  EXPECT_TRUE(diagnostics["last_commit"].is_null());
}

TEST_F(AutoswitchCommandsTest, SnapshotWhileTypingGoesOnLosesNoKey) {
  sim::SimWindow& editor = desktop.open_window();
  std::atomic<bool> typing{true};
  std::atomic<int> snapshots{0};
  // A real thread that asks the console directly, without the dispatcher, as fast as it can while
  // the keys are typed.
  std::thread reader([&] {
    while (typing.load()) {
      (void)console.diagnostics();
      snapshots.fetch_add(1);
    }
  });
  // A steady typist: every word is re-typed while the next is typed.
  desktop.set_typing_interval(std::chrono::milliseconds(60));
  bool typed = true;
  // A failure is kept in a flag and asserted only after the join: leaving the test here would
  // destroy a thread that is still joinable, and that ends the whole program.
  for (int i = 0; i < 20 && typed; ++i) typed = desktop.type("ghbdtn hello ").has_value();
  finish();
  typing.store(false);
  reader.join();
  ASSERT_TRUE(typed);
  std::string expected;
  // "ghbdtn" is "привет" typed on the English layout and gets replaced, while "hello" stays. A key
  // lost or doubled in any of the twenty rounds changes the text.
  for (int i = 0; i < 20; ++i) expected += "привет hello ";
  EXPECT_EQ(editor.text(), expected);
  // Without at least one snapshot the test would have shown nothing.
  EXPECT_GT(snapshots.load(), 0);
}

TEST_F(AutoswitchCommandsTest, DebugLoggingAndLiveTraceFromThePage) {
  desktop.open_window();
  const Reply on = call("set_autoswitch_debug_logging", R"({"enabled":true})");
  // The answer is the log's path as a JSON string; dump adds the same quotes and escapes to the
  // expected one.
  EXPECT_EQ(on.json, Json(path_to_utf8(dicts_dir_ / "auto_switch.log")).dump());
  EXPECT_EQ(json_of("set_autoswitch_live_trace", R"({"enabled":true,"clear":true})"), nullptr);
  ASSERT_TRUE(desktop.type("ghbdtn "));
  finish();
  // Sequence number 0 asks for the trace from its beginning, so the session's start line comes
  // first.
  const Json chunk = json_of("get_autoswitch_live_trace_since", R"({"afterSeq":0})");
  ASSERT_FALSE(chunk["lines"].empty());
  EXPECT_NE(chunk["lines"][0].get<std::string>().find(
                "[session] START autoswitch=true hook=true exe=C:\\Program Files\\Velutrin\\Velutrin.exe"),
            std::string::npos);
  std::string all;
  for (const auto& line : chunk["lines"]) all += line.get<std::string>() + "\n";
  // With debug logging on, the trace names the word and the decision.
  EXPECT_NE(all.find("[commit] action=replace_scheduled token=\"ghbdtn\" -> \"привет\" langs en/ru"),
            std::string::npos)
      << all;
  EXPECT_TRUE(json_of("get_autoswitch_diagnostics")["live_trace_enabled"].get<bool>());

  EXPECT_EQ(json_of("append_autoswitch_diagnostic_note", R"({"note":"typed in notes"})"), nullptr);
  // The search begins at the bracket that ends the line's prefix, so the text inside the prefix is
  // left open.
  EXPECT_NE(read_file(dicts_dir_ / "autoswitch-diagnostics.log").value_or("").find("] typed in notes\n"),
            std::string::npos);

  const std::string bundle = json_of("get_autoswitch_diagnostic_bundle").get<std::string>();
  // The bundle holds the diagnostics as indented JSON, with the same first field as the command's
  // answer.
  EXPECT_TRUE(bundle.starts_with("=== Velutrin autoswitch diagnostic bundle ===\nbuild=344\n\n"
                                 "--- diagnostics JSON ---\n{\n  \"enabled\": true,"));
  EXPECT_NE(bundle.find("\n\n--- live trace (" + path_to_utf8(dicts_dir_ / "autoswitch-live-trace.log") + ") ---\n"),
            std::string::npos);
  // No error was logged, so the errors heading is followed directly by the next section.
  EXPECT_NE(bundle.find("\n\n--- errors tail ---\n\n\n--- debug log tail ---\n"), std::string::npos);

  // Switching on answers with a path, switching off with null. It also stops the live trace, which
  // was switched on by a command of its own.
  EXPECT_EQ(call("set_autoswitch_debug_logging", R"({"enabled":false})").json, "null");
  EXPECT_FALSE(json_of("get_autoswitch_diagnostics")["live_trace_enabled"].get<bool>());
}

// A data folder whose name is not UTF-8 (bytes of another encoding, which
// Linux allows): the answers show its path with U+FFFD where those bytes
// are, and never fail because of it; the switch itself works.
TEST_F(AutoswitchCommandsTest, AnswersShowAFolderNameThatIsNotUtf8) {
  const std::string odd_name = "data-\xcf\xf0\xe8\xe2\xe5\xf2";  // "Привет" in Windows-1251
  const std::filesystem::path odd_folder = dicts_dir_ / odd_name;
  std::filesystem::create_directories(odd_folder);
  // This console gets log files in the odd folder but shares the engine and dictionaries with the
  // fixture.
  autoswitch::EngineLogFiles odd_log{odd_folder, time, {}};
  autoswitch::EngineConsole odd_console{autoswitch::EngineConsolePorts{
      engine, odd_log, dictionaries, desktop, desktop, [] { return true; },
      [odd_folder] { return Result<std::string>(path_to_utf8(odd_folder / "Velutrin")); }, 344}};
  commands::Dispatcher odd_dispatcher{runtime};
  ASSERT_TRUE(autoswitch::add_autoswitch_commands(odd_dispatcher, &odd_console));
  FakeHost odd_host;
  odd_host.set_invoke_handler(odd_dispatcher.handler());
  // The fixture's call() is bound to its own host and console, so this one does the same for the
  // odd pair and expects no error from any command.
  const auto odd_call = [&](std::string_view command, std::string_view args) {
    const auto answer = odd_host.invoke("settings", command, args);
    EXPECT_TRUE(answer->taken) << command;
    EXPECT_EQ(answer->error.value_or(""), "") << command;
    return answer->json.value_or("");
  };
  // None of the six bytes is followed by a continuation byte, so each is invalid alone and becomes
  // one U+FFFD, six in all.
  const std::string shown = to_valid_utf8(path_to_utf8(dicts_dir_)) + "/data-\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD";
  const std::string replaced = to_valid_utf8(odd_name);
  ASSERT_EQ(replaced, "data-\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");

  const std::string on = odd_call("set_autoswitch_debug_logging", R"({"enabled":true})");
  // The text is checked first because parse would throw on bytes that are not UTF-8.
  ASSERT_TRUE(Json::accept(on)) << on;
  EXPECT_EQ(Json::parse(on), shown + "/auto_switch.log");
  // The flag file lies in the folder with the original bytes: the replacement characters are only
  // for showing and never reach the file system.
  EXPECT_TRUE(std::filesystem::exists(odd_folder / "debug_autoswitch.flag")) << "logging is on";

  EXPECT_EQ(odd_call("set_autoswitch_live_trace", R"({"enabled":true,"clear":true})"), "null");
  const Json chunk = Json::parse(odd_call("get_autoswitch_live_trace_since", R"({"afterSeq":0})"));
  ASSERT_FALSE(chunk["lines"].empty());
  EXPECT_NE(chunk["lines"][0].get<std::string>().find("exe=" + shown + "/Velutrin"), std::string::npos)
      << chunk["lines"][0];

  const Json diagnostics = Json::parse(odd_call("get_autoswitch_diagnostics", "{}"));
  EXPECT_EQ(diagnostics["debug_log_path"], shown + "/auto_switch.log");
  EXPECT_EQ(diagnostics["errors_log_path"], shown + "/autoswitch-errors.log");
  EXPECT_EQ(diagnostics["diagnostics_log_path"], shown + "/autoswitch-diagnostics.log");
  EXPECT_EQ(diagnostics["live_trace_path"], shown + "/autoswitch-live-trace.log");

  const Json bundle = Json::parse(odd_call("get_autoswitch_diagnostic_bundle", "{}"));
  EXPECT_NE(bundle.get<std::string>().find("--- live trace (" + shown + "/autoswitch-live-trace.log) ---"),
            std::string::npos);
  EXPECT_EQ(odd_call("set_autoswitch_debug_logging", R"({"enabled":false})"), "null");
}

TEST_F(AutoswitchCommandsTest, ErrorTailAndPreviewAndDictionaries) {
  {
    // The braces close the stream, so all thirty lines are on disk before the command reads them.
    // Binary mode keeps each line end a single byte.
    std::ofstream errors(dicts_dir_ / "autoswitch-errors.log", std::ios::binary);
    for (int i = 1; i <= 30; ++i) errors << "replacement: line " << i << "\n";
  }
  const std::string tail = json_of("get_autoswitch_error_log_tail", R"({"maxLines":null})").get<std::string>();
  EXPECT_TRUE(tail.starts_with("replacement: line 12\n"));
  EXPECT_TRUE(tail.ends_with("replacement: line 30\n"));
  EXPECT_EQ(json_of("get_autoswitch_error_log_tail", R"({"maxLines":0})"), "");

  // The spaces around the word do not count.
  EXPECT_EQ(json_of("preview_autoswitch_word", R"({"word":" ghbdtn "})")["reason"], "would_auto_switch");

  // The word is stored in lower case, and the answer holds both lists as they stand after the
  // edit.
  EXPECT_EQ(json_of("add_user_dictionary_word", R"({"lang":"en","word":"Rfr"})"),
            Json::parse(R"({"en":["rfr"],"ru":[]})"));
  // An unknown language and a blank word are refused with an error, and the listing that follows
  // shows both dictionaries unchanged.
  EXPECT_EQ(call("add_user_dictionary_word", R"({"lang":"de","word":"rfr"})").error, "Unknown dictionary language.");
  EXPECT_EQ(call("remove_user_dictionary_word", R"({"lang":"en","word":"  "})").error,
            "Word must contain letters or digits.");
  EXPECT_EQ(json_of("get_user_dictionaries"), Json::parse(R"({"en":["rfr"],"ru":[]})"));
  EXPECT_EQ(json_of("reload_autoswitch_dictionaries"), nullptr);
  EXPECT_EQ(json_of("remove_user_dictionary_word", R"({"lang":"en","word":"rfr"})"),
            Json::parse(R"({"en":[],"ru":[]})"));
}

// What the lists cannot show of a file goes beside them: a line that is no
// text, and a file that cannot be read, whose words are then not listed.
TEST_F(AutoswitchCommandsTest, DictionaryFilesThatHoldMoreThanTheirListsSaySo) {
  std::filesystem::create_directories(dicts_dir_ / "dicts");
  // The temporary stream closes at the end of the statement, so the file is complete for the
  // command. The bytes of its second line are not valid UTF-8.
  std::ofstream(dicts_dir_ / "dicts" / "ru_user.txt", std::ios::binary) << "дом\n\xEB\xE5\xF1\n";
  // A folder under the file's name makes reading fail without any change of permissions.
  std::filesystem::create_directories(dicts_dir_ / "dicts" / "en_user.txt");  // no file to read
  const Json listed = json_of("get_user_dictionaries");
  EXPECT_EQ(listed["ru"], Json::parse(R"(["дом"])"));
  // Only the language concerned is named; the same holds for "unreadable", which lists en and not
  // ru.
  EXPECT_EQ(listed["foreign_lines"], Json::parse(R"({"ru":true})"));
  ASSERT_TRUE(listed.contains("unreadable")) << listed.dump();
  // Only the fixed start of the message is compared, which leaves room for details after it.
  EXPECT_TRUE(listed["unreadable"]["en"].get<std::string>().starts_with(autoswitch::kUserDictionaryUnreadableError))
      << listed.dump();
  EXPECT_FALSE(listed["unreadable"].contains("ru"));
  // The line is still reported after an edit, so adding a word does not drop what the list cannot
  // show.
  EXPECT_EQ(json_of("add_user_dictionary_word", R"({"lang":"ru","word":"лес"})")["foreign_lines"],
            Json::parse(R"({"ru":true})"));
}

// A file in UTF-16 with its mark lists its words, and the page hears the
// encoding an edit keeps; a plain UTF-8 file names none.
TEST_F(AutoswitchCommandsTest, ADictionaryFileInAnotherEncodingNamesIt) {
  std::filesystem::create_directories(dicts_dir_ / "dicts");
  // The length is given because the text ends in a zero byte, where a plain literal would be cut
  // to 9 bytes. The ten are the mark FF FE, three letters and the line end at two bytes each; 34
  // 04, low byte first, is U+0434, "д".
  std::ofstream(dicts_dir_ / "dicts" / "ru_user.txt", std::ios::binary)
      << std::string("\xFF\xFE\x34\x04\x3E\x04\x3C\x04\n\0", 10);  // "дом\n"
  std::ofstream(dicts_dir_ / "dicts" / "en_user.txt", std::ios::binary) << "home\n";
  const Json listed = json_of("get_user_dictionaries");
  EXPECT_EQ(listed["ru"], Json::parse(R"(["дом"])"));
  EXPECT_EQ(listed["text_forms"], Json::parse(R"({"ru":"utf-16le"})"));
  // Adding a word keeps the file in UTF-16 instead of rewriting it as UTF-8.
  EXPECT_EQ(json_of("add_user_dictionary_word", R"({"lang":"ru","word":"лес"})")["text_forms"],
            Json::parse(R"({"ru":"utf-16le"})"));
}

TEST_F(AutoswitchCommandsTest, EngineButtons) {
  sim::SimWindow& editor = desktop.open_window();
  EXPECT_EQ(json_of("toggle_autoswitch_layout"), nullptr);
  // Lets the layout change reach the window before its layout is read.
  desktop.settle();
  EXPECT_EQ(editor.layout(), sim::ru_ru_layout);
  // No delimiter follows, so the letters are still an open word when the reset comes.
  ASSERT_TRUE(desktop.type("ab"));
  EXPECT_EQ(json_of("reset_autoswitch_session_state"), nullptr);
  EXPECT_EQ(engine.current_word(), "");
}

// Uses no engine fixture: with a null console the commands can still be registered, and a page
// that calls one gets a readable error instead of an unknown command.
TEST(AutoswitchCommandsWithoutEngine, AnswerThatTheEngineIsNotRunning) {
  auto spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime{*spawner, 1};
  commands::Dispatcher dispatcher{runtime};
  FakeHost host;
  host.set_invoke_handler(dispatcher.handler());
  ASSERT_TRUE(autoswitch::add_autoswitch_commands(dispatcher, nullptr));
  EXPECT_EQ(host.invoke("settings", "get_user_dictionaries", "{}")->error, "The keyboard engine is not running.");
}

}  // namespace
}  // namespace velutrin::keyboard_hook::testing
