// The cost of one mouse event in the mouse hook callback: an event passed on,
// a click that ends the engine's word, and a side-button press swallowed and
// handed to the worker that types its shortcut (called directly, and on the
// hook's own thread, where the wake of the worker follows the callback). The hand-over is also timed
// alone, with the worker busy (a slot in the ring, no wake) and with the
// worker asleep (the slot and the system's wake-up), to tell what the
// callback costs from what the system charges for waking a thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <atomic>
#include <thread>

#include "hook_bench_desktop.h"
#include "keyboard_hook/mouse_hook.h"
#include "keyboard_hook/mouse_shortcut_worker.h"

namespace velutrin::keyboard_hook {
namespace {

namespace wm = platform::wm;

struct MouseBench : HookBenchDesktop {
  MouseBench() { mouse.start_worker(*spawner); }

  std::int64_t event(std::uint64_t message, std::uint32_t data) {
    const platform::MouseHookEvent record{10, 10, data, 0, 0, 0};
    return mouse.proc(0, message, &record);
  }

  PassiveNeighbours health;
  MouseHook mouse{MouseHookPorts{desktop.ports(), clock, sleeper, engine, injector, health}};
};

void BM_MouseHookMovePassesOn(benchmark::State& state) {
  MouseBench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.event(wm::mousemove, 0));
}
BENCHMARK(BM_MouseHookMovePassesOn)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MouseHookClickEndsTheWord(benchmark::State& state) {
  MouseBench bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench.event(wm::lbuttondown, 0));
}
BENCHMARK(BM_MouseHookClickEndsTheWord)->Repetitions(5)->ReportAggregatesOnly(true);

// Only the callback is timed; the worker types the shortcut between presses.
// Called off the hook thread, the callback has no queue to leave the wake in
// and wakes the worker itself.
void BM_MouseHookSideButtonRemapped(benchmark::State& state) {
  MouseBench bench;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bench.event(wm::xbuttondown, 1U << 16U));
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    // Let the worker finish typing before the next press.
    while (bench.desktop.send_input_calls().size() < 26) std::this_thread::yield();
    bench.desktop.clear_send_input_calls();
  }
}
BENCHMARK(BM_MouseHookSideButtonRemapped)->UseManualTime()->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true);

// A remapped side button pressed and let go on the simulated session, with
// the hook on its own thread as in the program and its worker asleep between
// presses: only the callback of the press is timed.
void BM_MouseHookSideButtonOnTheHookThread(benchmark::State& state) {
  MouseBench bench;
  TimedHooks hooks{bench.desktop, TimedEvents{.mouse_message = wm::xbuttondown}};
  const platform::InputPorts sim = bench.desktop.ports();
  const platform::InputPorts ports{sim.injection, sim.key_state,     hooks,         sim.messages,   sim.layouts,
                                   sim.windows,   sim.hotkeys, sim.message_boxes, sim.last_input};
  MouseHook mouse{MouseHookPorts{ports, bench.clock, bench.sleeper, bench.engine, bench.injector, bench.health}};
  auto thread = mouse.start(*bench.spawner);
  while (!mouse.installed()) std::this_thread::yield();
  for (auto _ : state) {
    const std::uint64_t calls = hooks.calls();
    bench.desktop.press_button_async(platform::vk::xbutton1);
    bench.desktop.release_button_async(platform::vk::xbutton1);
    while (hooks.calls() < calls + 2 || bench.desktop.send_input_calls().size() < 26) std::this_thread::yield();
    state.SetIterationTime(static_cast<double>(hooks.last_timed_ns()) * 1e-9);
    bench.desktop.clear_send_input_calls();
    // The worker falls asleep again before the next press.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  (void)mouse.request_end();
  if (thread) thread->join();
}
BENCHMARK(BM_MouseHookSideButtonOnTheHookThread)->UseManualTime()->Iterations(1000)->Repetitions(5)->ReportAggregatesOnly(true);

// The worker is typing (held busy here): the callback only fills a slot.
void BM_ShortcutHandOverWorkerBusy(benchmark::State& state) {
  SystemSleeper sleeper;
  const std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  std::atomic<bool> busy{true};
  std::atomic<bool> typing{false};
  std::atomic<std::uint64_t> typed{0};
  std::uint64_t handed = 0;
  MouseShortcutWorker worker(sleeper, [&](MouseShortcut) {
    typing.store(true);
    while (busy.load()) std::this_thread::yield();
    ++typed;
  });
  (void)worker.start(*spawner);
  const auto hold_worker = [&] {
    busy.store(true);
    typing.store(false);
    if (worker.hand_over_unwoken(MouseShortcut::ctrl_w) == MouseShortcutWorker::HandOver::queued_worker_asleep) {
      worker.wake();
    }
    ++handed;
    while (!typing.load()) std::this_thread::yield();
  };
  hold_worker();
  int in_ring = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(worker.hand_over_unwoken(MouseShortcut::alt_left));
    ++handed;
    if (++in_ring == 60) {
      // Nearly full: let the worker empty the ring, untimed.
      state.PauseTiming();
      busy.store(false);
      while (typed.load() < handed) std::this_thread::yield();
      hold_worker();
      in_ring = 0;
      state.ResumeTiming();
    }
  }
  busy.store(false);
}
BENCHMARK(BM_ShortcutHandOverWorkerBusy)->Iterations(60000)->Repetitions(5)->ReportAggregatesOnly(true);

// The worker sleeps: a slot filled and the worker woken, as the hook
// thread's loop does right after the callback.
void BM_ShortcutHandOverWakesTheWorker(benchmark::State& state) {
  SystemSleeper sleeper;
  const std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  std::atomic<std::uint64_t> typed{0};
  MouseShortcutWorker worker(sleeper, [&](MouseShortcut) { ++typed; });
  (void)worker.start(*spawner);
  std::uint64_t handed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (worker.hand_over_unwoken(MouseShortcut::ctrl_w) == MouseShortcutWorker::HandOver::queued_worker_asleep) {
      worker.wake();
    }
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    ++handed;
    // Let it finish and fall asleep again.
    while (typed.load() < handed) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
BENCHMARK(BM_ShortcutHandOverWakesTheWorker)->UseManualTime()->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace velutrin::keyboard_hook
