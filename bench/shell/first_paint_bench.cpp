// How long the user looks at an empty window: from the request for a visible
// page window to the first frame painted after its page has loaded (two
// animation frames after the load, so one frame has reached the screen).
//
// Cold: a fresh host, whose web view processes start with the window. Warm:
// the host's page engine was started, as set-up does, and a hidden page
// window has loaded in it, so the processes the window shares are running:
// the difference is what starting them early at set-up saves.
//
// Needs a display (run under xvfb-run, with
// WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 when running as root); without
// one it is skipped with the reason.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <mutex>
#include <stop_token>
#include <thread>

#include "main/startup.h"
#include "platform/native_host.h"
#include "platform/threads.h"
#include "shell/app_context.h"
#include "shell/asset_store.h"
#include "shell/embedded_pages.h"

namespace velutrin::app {
namespace {

using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

constexpr std::string_view painted_command = "first_paint_probe";
constexpr std::string_view paint_probe = R"JS(
  requestAnimationFrame(() => requestAnimationFrame(() => window.chrome.webview.postMessage(
      { kind: 'invoke', id: 900001, command: 'first_paint_probe', args: {} })));
)JS";

platform::WindowSpec page_window(std::string label, bool visible, std::function<void()> loaded) {
  platform::WindowSpec spec;
  spec.label = std::move(label);
  spec.title = "Velutrin";
  spec.size = {820, 770};
  spec.visible = visible;
  spec.on_page_load = [loaded = std::move(loaded)](std::string_view) { loaded(); };
  return spec;
}

// Opens the visible window `label` on a running host and ends the loop at its
// first painted frame; the time from the request is written to `elapsed`.
void measure(benchmark::State& state, bool warm) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  const auto spawner = platform::make_system_spawner();
  auto context = build_context_on_large_stack(
      *spawner, [] { return shell::build_app_context(shell::AssetStore(shell::embedded_pages())); });
  if (!context) {
    state.SkipWithError(context.error().c_str());
    return;
  }
  for (auto _ : state) {
    platform::HostOptions options;
    options.assets = shell::make_asset_resolver(context->assets);
    options.app_identifier = context->identity.identifier;
    auto host = platform::make_native_host(std::move(options));
    if (!host) {
      state.SkipWithError("the host could not open the display");
      return;
    }
    std::optional<Clock::time_point> requested;
    Seconds elapsed{0};
    host->set_invoke_handler([&](platform::Invoke call) {
      if (call.command != painted_command) return false;
      call.reply.resolve_json("null");
      if (call.window_label == "main" && requested) {
        elapsed = Clock::now() - *requested;
        host->exit(0);
      }
      return true;
    });
    // The visible window asks for two animation frames once loaded; a hidden
    // one paints no frames, so its load alone opens the measured window.
    const auto open_main = [&] {
      requested = Clock::now();
      return host->create_window(page_window("main", true, [&] { (void)host->eval("main", paint_probe); }));
    };
    // A page that never paints ends the run instead of hanging it.
    std::mutex watch_mutex;
    std::condition_variable_any watch;
    std::atomic<bool> timed_out{false};
    std::jthread watchdog([&](const std::stop_token& stop) {
      std::unique_lock lock(watch_mutex);
      watch.wait_for(lock, stop, std::chrono::seconds(60), [] { return false; });
      if (stop.stop_requested()) return;
      timed_out = true;
      host->exit(1);
    });
    const auto ran = host->run([&]() -> Status {
      if (!warm) return open_main();
      (void)host->start_page_engine();
      return host->create_window(page_window("warm", false, [&] { (void)open_main(); }));
    });
    watchdog.request_stop();
    watchdog.join();
    if (!ran || timed_out) {
      state.SkipWithError(ran ? "no paint within a minute" : ran.error().c_str());
      return;
    }
    state.SetIterationTime(elapsed.count());
  }
}

void BM_FirstPaintColdHost(benchmark::State& state) { measure(state, false); }
BENCHMARK(BM_FirstPaintColdHost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FirstPaintWithWebProcessesRunning(benchmark::State& state) { measure(state, true); }
BENCHMARK(BM_FirstPaintWithWebProcessesRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace velutrin::app
