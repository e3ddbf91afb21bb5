// The WebKitGTK host on a real (virtual) display: windows by label, the page
// bridge both ways, placement in the work area and painted content.
#include "platform/linux/webkit_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "commands/dispatcher.h"
#include "common/sleeper.h"
#include "platform/threads.h"
#include "platform/ui_answer.h"
#include "queued_question/queued_question.h"
#include "shell/app_context.h"
#include "shell/window_shell.h"

namespace velutrin {
namespace {

class NoSleeper final : public Sleeper {
 public:
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

class WebKitHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto built = shell::build_app_context(shell::AssetStore(shell::embedded_pages()));
    ASSERT_TRUE(built) << built.error();
    context = std::move(*built);
    handle = platform::gtk::make_webkit_host({shell::make_asset_resolver(context.assets), false, "com.velutrin", {}});
    ASSERT_NE(handle, nullptr) << "no display";
    native = platform::make_native_windows(host());
    host().set_page_grants(context.grants);
    ASSERT_TRUE(dispatcher.add({"test_report", commands::Route::sync, {{"text", commands::ArgType::text}},
                                [this](const commands::Args& args, const commands::CallContext& call)
                                    -> Result<commands::Answer> {
                                  const std::lock_guard lock(mutex);
                                  reports.push_back(call.window_label + ":" + args.text("text"));
                                  return commands::json_value(commands::Json{{"echo", args.text("text")}});
                                },
                                {}}));
    host().set_invoke_handler(dispatcher.handler());
  }

  platform::Host& host() { return handle->host(); }

  bool reported(const std::string& text) {
    return handle->pump_until(
        [&] {
          const std::lock_guard lock(mutex);
          return std::find(reports.begin(), reports.end(), text) != reports.end();
        },
        20000);
  }

  // A script that makes the page call test_report with `text`, then reports
  // the answer it got and every event that arrives.
  static std::string page_script(const std::string& text) {
    return R"JS((() => {
      const port = window.chrome.webview;
      let next = 1000;
      const call = (text) => port.postMessage(JSON.stringify({kind: 'invoke', id: next++, command: 'test_report', args: {text}}));
      port.addEventListener('message', (e) => {
        const m = JSON.parse(e.data);
        if (m.kind === 'reply' && m.ok && m.value && m.value.echo === ')JS" + text + R"JS(') call('answered');
        if (m.kind === 'reply' && !m.ok) call('rejected:' + m.error);
        if (m.kind === 'event') call('event:' + m.event + ':' + JSON.stringify(m.payload));
        if (m.kind === 'hello') call('hello:' + m.label);
      });
      call(')JS" + text + R"JS(');
      port.postMessage(JSON.stringify({kind: 'invoke', id: 1, command: 'no_such_command', args: {}}));
    })())JS";
  }

  shell::AppContext context;
  std::unique_ptr<platform::gtk::WebKitHostHandle> handle;
  std::unique_ptr<platform::NativeWindows> native;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  std::mutex mutex;
  std::vector<std::string> reports;
};

// The web view's own storage and cache folders are the user's alone, like
// every folder the program makes, and apart from the folder scripts/run
// keeps the program's own files in (the user's data folder's "velutrin").
TEST_F(WebKitHostTest, TheWebViewsDataAndCacheFoldersAreUserOnlyAndApartFromTheProgramsFiles) {
  const auto base = [](const char* variable, const char* below_home) {
    const char* set = std::getenv(variable);
    if (set != nullptr && *set != '\0') return std::filesystem::path(set);
    return std::filesystem::path(std::getenv("HOME")) / below_home;
  };
  const auto program_data = base("XDG_DATA_HOME", ".local/share") / "velutrin";
  for (const auto& folder : {program_data / "webview", base("XDG_CACHE_HOME", ".cache") / "velutrin" / "webview"}) {
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::mask,
              std::filesystem::perms::owner_all)
        << folder;
  }
  // A page loaded and stored something: nothing of the web view's lands
  // beside the program's files.
  for (const auto& spec : context.windows) ASSERT_TRUE(host().create_window(spec)) << spec.label;
  NoSleeper sleeper;
  shell::WindowShell windows(host(), *native, sleeper, *spawner, shell::ShellPorts{});
  ASSERT_TRUE(windows.open_window_by_label("main"));
  ASSERT_TRUE(handle->pump_until([&] { return handle->frame("main").has_value(); }, 20000));
  for (const char* name : {"storage", "mediakeys"}) {
    EXPECT_FALSE(std::filesystem::exists(program_data / name)) << name;
  }
}

TEST_F(WebKitHostTest, TableWindowsStartHiddenAndOpenShowPlaceAndHide) {
  for (const auto& spec : context.windows) ASSERT_TRUE(host().create_window(spec)) << spec.label;
  EXPECT_EQ(host().window_labels().size(), 6U);
  for (const auto& spec : context.windows) EXPECT_EQ(host().is_visible(spec.label), false) << spec.label;

  NoSleeper sleeper;
  shell::WindowShell windows(host(), *native, sleeper, *spawner, shell::ShellPorts{});
  ASSERT_TRUE(windows.open_window_by_label("main"));
  EXPECT_EQ(host().is_visible("main"), true);
  const auto area = handle->work_area();
  ASSERT_TRUE(area);
  ASSERT_TRUE(handle->pump_until(
      [&] {
        const auto frame = handle->frame("main");
        return frame && frame->right - frame->left == std::min(1120, area->right - area->left);
      },
      5000));
  const auto frame = handle->frame("main");
  ASSERT_TRUE(frame);
  EXPECT_GE(frame->left, area->left);
  EXPECT_GE(frame->top, area->top);
  EXPECT_LE(frame->right, area->right);
  EXPECT_LE(frame->bottom, area->bottom);
  EXPECT_TRUE(handle->pump_until([&] { return handle->is_active("main").value_or(false); }, 5000));

  ASSERT_TRUE(windows.hide_app_window("main"));
  EXPECT_EQ(host().is_visible("main"), false);
  EXPECT_EQ(host().is_visible("settings"), false);
}

TEST_F(WebKitHostTest, PagesCallCommandsAndReceiveEvents) {
  int loads = 0;
  for (const std::string label : {"main", "settings"}) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.visible = true;
    spec.size = {640, 480};
    spec.on_page_load = [&loads](std::string_view) { ++loads; };
    ASSERT_TRUE(host().create_window(spec));
  }
  ASSERT_TRUE(handle->pump_until([&] { return loads >= 2; }, 20000));
  for (const std::string label : {"main", "settings"}) {
    ASSERT_TRUE(host().eval(label, page_script("from-" + label)));
    ASSERT_TRUE(reported(label + ":from-" + label)) << label;
    EXPECT_TRUE(reported(label + ":answered"));
    EXPECT_TRUE(reported(label + ":rejected:Command no_such_command not found"));
  }
  ASSERT_TRUE(host().emit("app-theme-changed", R"("dark")"));
  EXPECT_TRUE(reported(R"(main:event:app-theme-changed:"dark")"));
  EXPECT_TRUE(reported(R"(settings:event:app-theme-changed:"dark")"));
  ASSERT_TRUE(host().emit_to("settings", "settings-open-tab", R"("account")"));
  EXPECT_TRUE(reported(R"(settings:event:settings-open-tab:"account")"));
  EXPECT_FALSE(host().emit("bad", "{not json"));
}

TEST_F(WebKitHostTest, AShownPageIsPaintedAndAReloadFiresThePageLoadHook) {
  int loads = 0;
  platform::WindowSpec spec;
  spec.label = "voice_prompt";
  spec.entry = "voice.html";
  spec.visible = true;
  spec.size = {640, 560};
  spec.background = platform::Rgba{2, 6, 23, 255};
  spec.on_page_load = [&loads](std::string_view) { ++loads; };
  ASSERT_TRUE(host().create_window(spec));
  ASSERT_TRUE(handle->pump_until([&] { return loads >= 1; }, 20000));
  // Give the page a moment to paint after its scripts ran.
  handle->pump_until([] { return false; }, 500);
  const auto snapshot = handle->snapshot("voice_prompt", 10000);
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_GT(snapshot->width, 100);
  EXPECT_GT(snapshot->distinct_colours, 3);
  ASSERT_TRUE(host().eval("voice_prompt", "location.reload()"));
  EXPECT_TRUE(handle->pump_until([&] { return loads >= 2; }, 20000));
}

TEST_F(WebKitHostTest, PagesStayOnTheEmbeddedOriginAndUseOnlyGrantedOperations) {
  int loads = 0;
  platform::WindowSpec spec;
  spec.label = "settings";
  spec.visible = true;
  spec.on_page_load = [&loads](std::string_view) { ++loads; };
  ASSERT_TRUE(host().create_window(spec));
  ASSERT_TRUE(handle->pump_until([&] { return loads >= 1; }, 20000));
  ASSERT_TRUE(host().eval("settings", R"JS((() => {
      const port = window.chrome.webview;
      port.addEventListener('message', (e) => {
        const m = JSON.parse(e.data);
        if (m.kind === 'reply' && m.id === 7) port.postMessage(JSON.stringify({kind: 'invoke', id: 8, command: 'test_report', args: {text: 'focus:' + (m.ok ? 'allowed' : m.error)}}));
      });
      port.postMessage(JSON.stringify({kind: 'window', id: 7, op: 'set_focus', args: {}}));
      location.href = 'https://example.invalid/';
    })())JS"));
  EXPECT_TRUE(reported("settings:focus:window.set_focus not allowed on window 'settings'"));
  handle->pump_until([] { return false; }, 300);
  EXPECT_EQ(loads, 1);  // the navigation away was refused
}

// Pages of windows opened after the engine started run in the process it
// started, and still get the bridge of their own window.
TEST_F(WebKitHostTest, WindowsOpenedAfterThePageEngineStartedLoadAndTalk) {
  ASSERT_TRUE(host().start_page_engine());
  ASSERT_TRUE(host().start_page_engine());  // a second call changes nothing
  int loads = 0;
  for (const std::string label : {"main", "settings"}) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.visible = label == "main";
    spec.on_page_load = [&loads](std::string_view) { ++loads; };
    ASSERT_TRUE(host().create_window(spec));
  }
  ASSERT_TRUE(handle->pump_until([&] { return loads >= 2; }, 20000));
  for (const std::string label : {"main", "settings"}) {
    ASSERT_TRUE(host().eval(label, page_script("engine-" + label)));
    EXPECT_TRUE(reported(label + ":engine-" + label)) << label;
  }
  ASSERT_TRUE(host().emit_to("settings", "settings-open-tab", R"("voice")"));
  EXPECT_TRUE(reported(R"(settings:event:settings-open-tab:"voice")"));
}

// The web processes this process started, as the system lists them.
int own_web_processes() {
  const std::string self = std::filesystem::read_symlink("/proc/self").string();
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state, parent;
    if (!(stat >> pid >> name >> state >> parent) || parent != self) continue;
    if (name.starts_with("(WebKitWebProc")) ++count;
  }
  return count;
}

// All page windows, hidden ones included, share one web process; the window
// shown first has its page first, and the hidden ones load theirs after it,
// ready for their first showing.
TEST_F(WebKitHostTest, PageWindowsShareOneWebProcessAndTheShownOneLoadsFirst) {
  std::vector<std::string> loaded;
  for (auto spec : context.windows) {
    spec.on_page_load = [&loaded](std::string_view label) { loaded.emplace_back(label); };
    ASSERT_TRUE(host().create_window(spec)) << spec.label;
  }
  ASSERT_TRUE(host().show("settings"));
  ASSERT_TRUE(handle->pump_until([&] { return loaded.size() >= context.windows.size(); }, 60000))
      << loaded.size() << " of " << context.windows.size() << " pages loaded";
  EXPECT_EQ(loaded.front(), "settings");
  EXPECT_EQ(own_web_processes(), 1);
  // A hidden window's page answers as soon as it is shown.
  ASSERT_TRUE(host().show("history"));
  ASSERT_TRUE(host().eval("history", page_script("background-history")));
  EXPECT_TRUE(reported("history:background-history"));
}

// A quit decided before the loop runs (handed over during set-up) means the
// loop never runs: a thread that queued a question for the UI thread
// meanwhile hears at once that no answer will come, rather than at the end
// of its time limit, and the quit does not wait for it.
TEST_F(WebKitHostTest, AQuestionLeftQueuedByAQuitBeforeTheLoopIsAnsweredAtOnce) {
  const auto outcome = testing::ask_then_quit_before_the_loop(host(), *spawner);
  ASSERT_TRUE(outcome.loop_code);
  EXPECT_EQ(*outcome.loop_code, 0);
  EXPECT_FALSE(outcome.ran);
  ASSERT_FALSE(outcome.answer);
  EXPECT_EQ(outcome.answer.error(), platform::ui_task_dropped_text);
}

// A later launch handed on at start asks for its window from a thread of its
// own before the loop runs, when no thread holds the main context yet. Its
// task waits for the UI thread: run on the asking thread, GTK would run
// beside the UI thread's set-up, and the asker would hold the main context
// while it waits, so that no loop could answer anyone meanwhile.
TEST_F(WebKitHostTest, ATaskPostedBeforeTheLoopRunsOnTheUiThread) {
  const auto ui_thread = std::this_thread::get_id();
  std::optional<std::thread::id> ran_on;
  Status posted = ok();
  auto poster = spawner->spawn({"test-poster", 0}, [&] {
    posted = host().run_on_ui([&] {
      ran_on = std::this_thread::get_id();
      host().exit(0);
    });
  });
  ASSERT_TRUE(poster) << poster.error();
  poster->join();
  ASSERT_TRUE(posted) << posted.error();
  EXPECT_FALSE(ran_on.has_value()) << "the task ran on the thread that posted it";
  const auto code = host().run({});
  ASSERT_TRUE(code) << code.error();
  ASSERT_TRUE(ran_on.has_value());
  EXPECT_EQ(*ran_on, ui_thread);
}

// Quitting while a box waits for the user closes it: the loop ends and the
// thread that asked for the box gets its answer, instead of the program
// staying up until somebody clicks OK. No box opens after that.
TEST_F(WebKitHostTest, QuittingClosesAnOpenMessageBoxAndRefusesNewOnes) {
  std::atomic<bool> box_returned{false};
  std::atomic<bool> seen_open{false};
  Thread asker;
  Thread quitter;
  const auto started = std::chrono::steady_clock::now();
  const auto code = host().run([&]() -> Status {
    auto box = spawner->spawn({"test-box", 0}, [&] {
      EXPECT_TRUE(host().message_box("Velutrin", "Waiting for the user", platform::MessageBoxKind::warning));
      box_returned = true;
    });
    if (!box) return fail(box.error());
    asker = std::move(*box);
    auto quit = spawner->spawn({"test-quit", 0}, [&] {
      for (int i = 0; i < 200 && !seen_open; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        seen_open = handle->open_dialog_count().value_or(0) == 1;
      }
      host().exit(3);
    });
    if (!quit) return fail(quit.error());
    quitter = std::move(*quit);
    return ok();
  });
  quitter.join();
  asker.join();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 3);
  EXPECT_TRUE(seen_open);
  EXPECT_TRUE(box_returned);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(9));
  // After the quit a box returns at once instead of waiting for the user.
  const auto late = std::chrono::steady_clock::now();
  (void)host().message_box("Velutrin", "Too late", platform::MessageBoxKind::error);
  EXPECT_LT(std::chrono::steady_clock::now() - late, std::chrono::seconds(1));
  EXPECT_EQ(handle->open_dialog_count().value_or(0), 0);
}

}  // namespace
}  // namespace velutrin
