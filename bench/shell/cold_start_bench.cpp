// How long a user who launches the program looks at nothing or at an empty
// window: from the launch of a fresh process (as a user starts it) to the
// start-up window on the screen ("mapped", a counter) and to that window
// showing its page ("painted", the time). Watched from outside, on the X
// display, the way the user sees it: the window counts as painted once its
// inner part shows more than a blank colour.
//
// Two starts: a returning user whose settings say to open the editor, and a
// first run, which opens the welcome window. Beside them, the yardstick: a
// program that is only a window with a web view showing a small page, drawn
// as the program's views are; what it takes is the web view's own start on
// this desktop, which no order of the program's set-up can take away. Each launch has a data folder
// and instance socket of its own and ends by SIGTERM (the program's own quit
// steps); the caches a desktop keeps between launches (fonts, shaders, the
// web view's) are shared, and the first launch, which fills them, is not
// counted.
//
// VELUTRIN_BENCH_PROGRAM names another build of the program to time (an
// earlier one, to compare); by default it is this build's.
//
// Needs a display (run under xvfb-run, with
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 when running as root); without
// one it is skipped with the reason.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "common/sleeper.h"
#include "config/settings_store.h"
#include "config_test_ports.h"
#include "x11_window_paint.h"

namespace velutrin {
namespace {

using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

// A blank web view, or a window GTK has only cleared, shows one or two
// colours; a page with its text and controls shows many more.
constexpr int painted_colours = 12;
constexpr auto give_up_after = std::chrono::seconds(30);
// Reading a window's pixels costs the X server time the program would use:
// often enough to be exact to a frame or so, seldom enough to stay light.
constexpr auto poll_every = std::chrono::milliseconds(10);

enum class Start { returning_user, first_run, bare_web_view };

void write_returning_user_settings(const std::filesystem::path& folder) {
  const config::testing::FixedSystemLanguage english{0x0409};
  const config::testing::MarkerProtector protector;
  SystemSleeper sleeper;
  config::SettingsStore store(folder, english, protector, sleeper);
  auto record = store.default_config();
  record.general.start_in_tray_enabled = false;
  // Without the speech model the voice prompt would open over the editor's
  // middle, where the watch looks for the editor's page.
  record.general.voice_enabled = false;
  (void)store.update([&record](config::AppConfig& stored) -> Status {
    stored = record;
    return ok();
  });
}

struct Watched {
  Clock::time_point mapped;
  Clock::time_point painted;
};

// The user's session as the launches share it: the font, shader and web
// view caches a desktop keeps between launches, and the session's message
// bus, which every desktop session runs. Without a bus GIO tries to start
// one for each process that asks for it (GTK and the web view do), a cost no
// user's launch has. Only the program's own data folder and instance socket
// are fresh at each launch.
struct SharedHome {
  test_support::TempFolder folder;
  std::map<std::string, std::string> environment{
      {"XDG_DATA_HOME", (folder.path() / "data").string()},
      {"XDG_CACHE_HOME", (folder.path() / "cache").string()},
      {"XDG_CONFIG_HOME", (folder.path() / "config").string()},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder.path() / "bus").string()},
      {"NO_AT_BRIDGE", "1"}};
  std::optional<test_support::ChildProcess> session_bus;
  SharedHome() {
    for (const auto& [name, path] : environment) {
      if (name.starts_with("XDG_")) std::filesystem::create_directories(path);
    }
    auto bus = test_support::ChildProcess::start(
        "/usr/bin/dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=" + environment["DBUS_SESSION_BUS_ADDRESS"]},
        {});
    if (!bus) {
      environment.erase("DBUS_SESSION_BUS_ADDRESS");
      return;
    }
    session_bus.emplace(std::move(*bus));
    // The bus is ready once its socket exists.
    const auto socket = folder.path() / "bus";
    for (int i = 0; i < 500 && !std::filesystem::exists(socket) && !session_bus->ended(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~SharedHome() {
    if (session_bus) (void)session_bus->terminate(std::chrono::seconds(5));
  }
  SharedHome(const SharedHome&) = delete;
  SharedHome& operator=(const SharedHome&) = delete;
};

// Launches the program and watches it until its start-up window shows its
// page; then ends it the way a session does.
Result<Watched> launch_and_watch(test_support::X11WindowPaint& screen, const SharedHome& home, Start start,
                                 Clock::time_point& launched) {
  test_support::TempFolder own;
  const auto data = own.path() / "data";
  std::filesystem::create_directories(data);
  if (start == Start::returning_user) write_returning_user_settings(data);
  auto environment = home.environment;
  environment["XDG_RUNTIME_DIR"] = own.path().string();

  const char* other = std::getenv("VELUTRIN_BENCH_PROGRAM");
  const std::string path = start == Start::bare_web_view ? BARE_WEB_VIEW_PROGRAM
                           : other != nullptr           ? other
                                                        : VELUTRIN_PROGRAM;
  std::vector<std::string> arguments;
  if (start != Start::bare_web_view) arguments.push_back("--runtime-dir=" + data.string());
  launched = Clock::now();
  auto program = test_support::ChildProcess::start(path, arguments, environment);
  if (!program) return fail(program.error());
  std::optional<Clock::time_point> mapped;
  std::optional<Clock::time_point> painted;
  while (!painted && Clock::now() - launched < give_up_after && !program->ended()) {
    if (const auto window = screen.largest_viewable_window(program->id())) {
      if (!mapped) mapped = Clock::now();
      if (screen.distinct_colours(*window, painted_colours) >= painted_colours) painted = Clock::now();
    }
    if (!painted) std::this_thread::sleep_for(poll_every);
  }
  const bool ended_early = program->ended();
  const auto ended = program->terminate(std::chrono::seconds(10));
  if (!painted) {
    return fail(ended_early ? "the program ended before a window showed its page"
                            : "no painted start-up window within 30 s");
  }
  if (!ended) return fail(ended.error());
  if (*ended != 0) return fail("the program's quit steps failed with " + std::to_string(*ended));
  return Watched{*mapped, *painted};
}

void measure(benchmark::State& state, Start start) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  test_support::X11WindowPaint screen;
  if (!screen.open()) {
    state.SkipWithError("the display cannot be opened");
    return;
  }
  // The first launch on a home fills the caches a user's desktop already
  // has; it is not counted.
  static SharedHome home;
  static bool warmed = false;
  Clock::time_point launched;
  if (!warmed) {
    if (auto warm = launch_and_watch(screen, home, start, launched); !warm) {
      state.SkipWithError(warm.error().c_str());
      return;
    }
    warmed = true;
  }
  for (auto _ : state) {
    const auto watched = launch_and_watch(screen, home, start, launched);
    if (!watched) {
      state.SkipWithError(watched.error().c_str());
      return;
    }
    state.SetIterationTime(Seconds(watched->painted - launched).count());
    state.counters["mapped_ms"] = std::chrono::duration<double, std::milli>(watched->mapped - launched).count();
  }
}

// One launch per repetition, so the report gives the median of the launches.
void one_launch_per_repetition(benchmark::internal::Benchmark* launches) {
  launches->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
}

void BM_LaunchToEditorPainted(benchmark::State& state) { measure(state, Start::returning_user); }
BENCHMARK(BM_LaunchToEditorPainted)->Apply(one_launch_per_repetition);

void BM_FirstRunToWelcomePainted(benchmark::State& state) { measure(state, Start::first_run); }
BENCHMARK(BM_FirstRunToWelcomePainted)->Apply(one_launch_per_repetition);

void BM_BareWebViewLaunchToPainted(benchmark::State& state) { measure(state, Start::bare_web_view); }
BENCHMARK(BM_BareWebViewLaunchToPainted)->Apply(one_launch_per_repetition);

}  // namespace
}  // namespace velutrin
