// The program's pages over the loopback host, for the browser tests: the
// embedded pages, the windows of the compiled-in table, the shell's commands,
// stand-ins for back-end parts not built yet (stand_in_back_end.h) and a few
// commands of the tests' own, which script those stand-ins, push events and
// read what the pages called. Prints one JSON line with the address of every
// window, then serves until its standard input closes.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "commands/shell_commands.h"
#include "platform/threads.h"
#include "shell/app_context.h"
#include "shell/window_labels.h"
#include "shell/window_shell.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/e2e/ai_back_end.h"
#include "tests/e2e/blocked_file.h"
#include "tests/e2e/clipboard_back_end.h"
#include "tests/e2e/desktop_back_end.h"
#include "tests/e2e/model_mirror_back_end.h"
#include "tests/e2e/screenshot_back_end.h"
#include "tests/e2e/settings_back_end.h"
#include "tests/e2e/stand_in_back_end.h"
#include "tests/support/loopback_host/loopback_host.h"

namespace {

using namespace velutrin;

class NoSleeper final : public Sleeper {
 public:
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

// A window that no part of the program creates: its page falls back to the
// editor.
constexpr std::string_view kUnlistedLabel = "unlisted_label";

// The commands each window's pages called, in the order they reached the
// back end; the tests' own commands are left out.
class CallLog {
 public:
  void record(const std::string& label, const std::string& command) {
    if (command.starts_with("e2e_")) return;
    const std::lock_guard lock(mutex_);
    calls_[label].push_back(command);
  }
  commands::Json calls_of(const std::string& label) const {
    const std::lock_guard lock(mutex_);
    const auto found = calls_.find(label);
    return found == calls_.end() ? commands::Json::array() : commands::Json(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>, std::less<>> calls_;
};

Status add_test_commands(commands::Dispatcher& dispatcher, testing::LoopbackHost& host, const CallLog& log,
                         testing::ScriptedVoiceStatus& voice) {
  using commands::Answer;
  using commands::ArgType;
  using commands::Args;
  using commands::CallContext;
  using commands::Json;
  using commands::Route;
  std::vector<commands::CommandEntry> entries;
  entries.push_back({"e2e_echo", Route::sync, {{"value", ArgType::u32}, {"text", ArgType::text}},
                     [](const Args& args, const CallContext& call) -> Result<Answer> {
                       return commands::json_value(
                           Json{{"value", args.u32("value")}, {"text", args.text("text")}, {"window", call.window_label}});
                     },
                     {}});
  entries.push_back({"e2e_emit", Route::sync, {{"text", ArgType::text}},
                     [&host](const Args& args, const CallContext&) -> Result<Answer> {
                       if (auto sent = host.emit("e2e-event", Json(args.text("text")).dump()); !sent) {
                         return fail(sent.error());
                       }
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"e2e_progress", Route::async, {{"onProgress", ArgType::channel}, {"steps", ArgType::u32}},
                     [](const Args& args, const CallContext&) -> Result<Answer> {
                       for (std::uint32_t step = 1; step <= args.u32("steps"); ++step) {
                         args.channel("onProgress").send(Json{{"step", step}}.dump());
                       }
                       return commands::json_value(Json("done"));
                     },
                     {}});
  entries.push_back({"e2e_eval", Route::sync, {{"label", ArgType::text}, {"script", ArgType::text}},
                     [&host](const Args& args, const CallContext&) -> Result<Answer> {
                       if (auto ran = host.eval(args.text("label"), args.text("script")); !ran) return fail(ran.error());
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"e2e_bytes", Route::sync, {},
                     [](const Args&, const CallContext&) -> Result<Answer> {
                       return commands::RawBytes{{0x89, 'P', 'N', 'G', 0, 255}};
                     },
                     {}});
  entries.push_back({"e2e_send_event", Route::sync, {{"event", ArgType::text}, {"payload", ArgType::text}},
                     [&host](const Args& args, const CallContext&) -> Result<Answer> {
                       if (auto sent = host.emit(args.text("event"), args.text("payload")); !sent) {
                         return fail(sent.error());
                       }
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"e2e_set_voice_status",
                     Route::sync,
                     {{"starting", ArgType::boolean}, {"recording", ArgType::boolean}, {"transcribing", ArgType::boolean}},
                     [&voice](const Args& args, const CallContext&) -> Result<Answer> {
                       voice.set({args.boolean("starting"), args.boolean("recording"), args.boolean("transcribing")});
                       return commands::json_null();
                     },
                     {}});
  // Sync, so it runs on the UI thread after every earlier message of the
  // same page: asked from a page, the log holds all that page sent before.
  entries.push_back({"e2e_call_log", Route::sync, {{"label", ArgType::text}},
                     [&log](const Args& args, const CallContext&) -> Result<Answer> {
                       return commands::json_value(log.calls_of(args.text("label")));
                     },
                     {}});
  entries.push_back({"e2e_window_state", Route::sync, {{"label", ArgType::text}},
                     [&host](const Args& args, const CallContext&) -> Result<Answer> {
                       const auto state = host.window_state(args.text("label"));
                       if (!state) return fail("Window not found: " + args.text("label"));
                       return commands::json_value(
                           Json{{"visible", state->visible}, {"focused", state->focused}, {"pageLoads", state->page_loads}});
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

// What Alt+Y does once it has the selected text: the shell's hand-off to
// the editor, by the pending store and by event at once; and once it has
// failed: the shell's hand-off of the reason (the flow sends its event).
Status add_editor_hand_off_command(commands::Dispatcher& dispatcher, shell::WindowShell& windows) {
  if (auto added = dispatcher.add(
          {"e2e_open_text_in_editor", commands::Route::sync, {{"text", commands::ArgType::text}},
           [&windows](const commands::Args& args, const commands::CallContext&) -> Result<commands::Answer> {
             windows.open_text_in_editor(args.text("text"));
             return commands::json_null();
           },
           {}});
      !added) {
    return added;
  }
  return dispatcher.add({"e2e_open_failure_in_editor", commands::Route::sync, {{"error", commands::ArgType::text}},
                         [&windows](const commands::Args& args, const commands::CallContext&) -> Result<commands::Answer> {
                           windows.open_failure_in_editor(args.text("error"));
                           return commands::json_null();
                         },
                         {}});
}

// `--keep-alive-ms=N` makes idle events streams get their comment line
// every N ms instead of every ten seconds, so that tests meet it often.
std::chrono::milliseconds keep_alive_from(int argc, char** argv) {
  constexpr std::string_view flag = "--keep-alive-ms=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (!arg.starts_with(flag)) continue;
    int ms = 0;
    const auto digits = arg.substr(flag.size());
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    if (error == std::errc{} && end == digits.data() + digits.size() && ms > 0) return std::chrono::milliseconds(ms);
  }
  return std::chrono::seconds(10);
}

// `--desktop` puts the program's running parts (keyboard path on a
// simulated session, account, dictation) behind the settings path;
// `--x11-clipboard` the clipboard path on the X display (with
// `--unreadable-clipboard-history` over a history it cannot read); `--model-mirror`
// the speech model download against a fake mirror.
bool has_flag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == flag) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  auto context = shell::build_app_context(shell::AssetStore(shell::embedded_pages()));
  if (!context) {
    std::cerr << context.error() << "\n";
    return 1;
  }
  auto spawner = platform::make_system_spawner();
  testing::LoopbackHost host(shell::make_asset_resolver(context->assets), *spawner, keep_alive_from(argc, argv));
  if (auto started = host.start(); !started) {
    std::cerr << started.error() << "\n";
    return 1;
  }
  commands::TaskRuntime runtime(*spawner, 4);
  commands::Dispatcher dispatcher(runtime);
  // The pages are refused what the program refuses them.
  commands::refuse_program_only_commands(dispatcher);
  testing::FakeNativeWindows native;
  NoSleeper sleeper;
  shell::WindowShell windows(host, native, sleeper, *spawner, shell::ShellPorts{});
  CallLog log;
  testing::ScriptedVoiceStatus voice;
  // The real settings path goes in before the stand-ins, which then leave
  // its commands alone.
  testing::SettingsBackEnd settings(host);
  // `--system-settings-unserved`: the back end changes neither the touchpad
  // nor the accessibility settings, as the Linux program answers.
  if (has_flag(argc, argv, "--system-settings-unserved")) {
    settings.serve_system_settings({.touchpad_block = false, .accessibility_shortcut_policy = false});
  }
  // `--model-mirror` (with `--desktop`): no model is installed, and the
  // download goes to a fake mirror serving the test model's archive.
  std::unique_ptr<testing::ModelMirrorBackEnd> mirror;
  if (has_flag(argc, argv, "--model-mirror")) {
    auto started = testing::ModelMirrorBackEnd::start(VELUTRIN_E2E_SPEECH_MODEL, settings.runtime_folder());
    if (!started) {
      std::cerr << started.error() << "\n";
      return 1;
    }
    mirror = std::move(*started);
  }
  std::optional<testing::DesktopBackEnd> desktop;
  if (has_flag(argc, argv, "--desktop")) {
    desktop.emplace(testing::DesktopBackEndPorts{host, windows, native, settings.store(), settings.hotkeys(),
                                                 settings.runtime_folder(),
                                                 mirror ? std::filesystem::path() : std::filesystem::path(VELUTRIN_E2E_SPEECH_MODEL),
                                                 mirror ? &mirror->http() : nullptr,
                                                 // `--hooks-unseen`: the hooks see none of the user's keys, as on Linux.
                                                 !has_flag(argc, argv, "--hooks-unseen")});
    settings.extend_apply_ports([&desktop](app::ApplyPorts& ports) { desktop->fill_apply_ports(ports); });
    settings.use_keyboard_assistance(
        [&desktop](commands::KeyboardAssistancePorts& ports) { desktop->fill_keyboard_assistance(ports); });
    for (const auto& added : {desktop->start(), desktop->add_commands(dispatcher),
                              mirror ? mirror->add_commands(dispatcher) : ok()}) {
      if (!added) {
        std::cerr << added.error() << "\n";
        return 1;
      }
    }
  }
  // The screenshot feature on the real screen; no commands without a display.
  testing::ScreenshotBackEnd screenshots(host, native, *spawner,
                                         [&windows](std::string_view label) { (void)windows.open_window_by_label(label); });
  // `--ai`: the AI editor's own commands against a fake web service, on the
  // same settings store and the shell's hand-off of captured texts. It signs
  // in by writing a token to the settings, so a first run starts without it.
  // With `--desktop` the running parts serve those commands themselves.
  std::optional<testing::AiBackEnd> ai;
  if (!desktop && has_flag(argc, argv, "--ai")) ai.emplace(host, settings.store(), windows.editor_hand_off());
  for (const auto& added : {commands::add_shell_commands(dispatcher, windows), settings.add_commands(dispatcher),
                            ai ? ai->add_commands(dispatcher) : ok(), add_editor_hand_off_command(dispatcher, windows),
                            screenshots.add_commands(dispatcher),
                            testing::add_stand_in_commands(dispatcher, host, voice),
                            add_test_commands(dispatcher, host, log, voice),
                            // The settings folder's files made unreadable (the user dictionaries).
                            testing::add_blocked_file_commands(dispatcher, "runtime", settings.runtime_folder())}) {
    if (!added) {
      std::cerr << added.error() << "\n";
      return 1;
    }
  }
  // The clipboard path works on an X display: only for the tests that run
  // on one and ask for it.
  std::unique_ptr<testing::ClipboardBackEnd> clipboard;
  if (has_flag(argc, argv, "--x11-clipboard")) {
    auto started = testing::ClipboardBackEnd::start(windows, has_flag(argc, argv, "--unreadable-clipboard-history"));
    if (!started) {
      std::cerr << started.error() << "\n";
      return 1;
    }
    clipboard = std::move(*started);
    if (auto added = clipboard->add_commands(dispatcher); !added) {
      std::cerr << added.error() << "\n";
      return 1;
    }
  }
  host.set_invoke_handler([&log, dispatch = dispatcher.handler()](platform::Invoke call) {
    log.record(call.window_label, call.command);
    return dispatch(std::move(call));
  });
  host.set_page_grants(context->grants);
  for (const auto& spec : context->windows) (void)host.create_window(spec);
  // The windows that set-up's builders and the region capture create, which
  // do not exist yet, and one label nothing creates.
  if (auto created = testing::create_indicator_windows(host); !created) {
    std::cerr << created.error() << "\n";
    return 1;
  }
  platform::WindowSpec overlay;
  overlay.label = "screenshot_overlay";
  (void)host.create_window(overlay);
  // The voice prompt, as dictation opens it when the model is missing.
  if (mirror) {
    if (auto opened = windows.open_window_by_label(shell::labels::voice_prompt); !opened) {
      std::cerr << opened.error() << "\n";
      return 1;
    }
  }
  platform::WindowSpec unlisted;
  unlisted.label = std::string(kUnlistedLabel);
  (void)host.create_window(unlisted);

  commands::Json addresses = commands::Json::object();
  for (const auto& label : host.window_labels()) addresses[label] = host.open_url(label);
  addresses["origin"] = "http://127.0.0.1:" + std::to_string(host.port());
  std::cout << addresses.dump() << std::endl;

  auto watcher = spawner->spawn({"e2e-stdin", 0}, [&host] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    host.exit(0);
  });
  if (!watcher) return 1;
  const auto code = host.run(nullptr);
  watcher->join();
  return code ? *code : 1;
}
