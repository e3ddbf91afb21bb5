// How long the user waits at start: from nothing to the keyboard hook
// installed (the program corrects typing from then on), and from nothing to
// the tray icon in the notification area (the program is visibly running).
// Both build what the program builds at start, in its order: the compiled-in
// configuration with its pages, the host, the settings, the keyboard path
// with its hook thread, the clipboard, then the tray.
//
// The tray case needs a display (run under xvfb-run); without one it is
// skipped with the reason.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/sleeper.h"
#include "config/settings_store.h"
#include "config_test_ports.h"
#include "main/startup.h"
#include "main/typing_assistance.h"
#include "platform/input_session.h"
#include "platform/native_host.h"
#include "platform/threads.h"
#include "platform/tray.h"
#include "shell/app_context.h"
#include "shell/asset_store.h"
#include "shell/embedded_pages.h"
#include "shell/tray_icon.h"

namespace velutrin::app {
namespace {

using Seconds = std::chrono::duration<double>;

// The hook thread installs the hook as its first step; the start is done
// when the hook says so.
bool wait_until_installed(TypingAssistance& typing) {
  for (int i = 0; i < 100000 && !typing.hook().installed(); ++i) std::this_thread::yield();
  return typing.hook().installed();
}

void BM_StartToKeyboardHookInstalled(benchmark::State& state) {
  config::testing::TempFolder folder;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto session = platform::make_input_session();
    TypingAssistance typing(*session, folder.path(), [](std::string_view) {});
    auto hook = typing.start_keyboard_hook();
    if (!hook || !wait_until_installed(typing)) {
      state.SkipWithError("the keyboard hook did not install");
      return;
    }
    state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
    if (hook->request_stop) hook->request_stop();
    hook->thread.join();
  }
}
BENCHMARK(BM_StartToKeyboardHookInstalled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ColdStartToTrayShown(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  config::testing::TempFolder folder;
  config::testing::FixedSystemLanguage english{0x0409};
  config::testing::MarkerProtector protector;
  SystemSleeper sleeper;
  const auto spawner = platform::make_system_spawner();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto context = build_context_on_large_stack(
        *spawner, [] { return shell::build_app_context(shell::AssetStore(shell::embedded_pages())); });
    if (!context) {
      state.SkipWithError(context.error().c_str());
      return;
    }
    platform::HostOptions options;
    options.assets = shell::make_asset_resolver(context->assets);
    options.app_identifier = context->identity.identifier;
    auto host = platform::make_native_host(std::move(options));
    if (!host) {
      state.SkipWithError("the host could not open the display");
      return;
    }
    config::SettingsStore settings(folder.path(), english, protector, sleeper);
    auto session = platform::make_input_session();
    TypingAssistance typing(*session, folder.path(), [](std::string_view) {});
    const auto tray = platform::make_native_tray(*host);
    shell::TrayPorts tray_ports;
    tray_ports.load_settings = [&settings] { return settings.load(); };
    shell::TrayIcon tray_icon(*tray, {shell::default_icon_side, shell::default_icon_side, context->default_icon_rgba},
                              std::move(tray_ports));
    Seconds elapsed{0};
    std::optional<OwnedThread> hook;
    const auto ran = host->run([&]() -> Status {
      const auto record = settings.load();
      typing.hook().apply_hook_settings(record.general);
      auto started = typing.start_keyboard_hook();
      if (!started) return fail(started.error());
      hook = std::move(*started);
      if (auto created = tray_icon.create(); !created) return created;
      if (!wait_until_installed(typing)) return fail("the keyboard hook did not install");
      elapsed = std::chrono::steady_clock::now() - start;
      host->exit(0);
      return ok();
    });
    if (!ran) {
      state.SkipWithError(ran.error().c_str());
      return;
    }
    state.SetIterationTime(elapsed.count());
    if (hook) {
      if (hook->request_stop) hook->request_stop();
      hook->thread.join();
    }
  }
}
BENCHMARK(BM_ColdStartToTrayShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace velutrin::app
