// The cost per key of the keyboard hook callback with the key remaps in the
// chain: a plain letter without and with the remap rules (the rules must not
// make typing slower), and an Alt+letter remap swallowed and handed to the
// worker that types its Ctrl shortcut.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "hook_bench_desktop.h"
#include "keyboard_hook/key_remaps.h"
#include "keyboard_hook/keyboard_hook.h"

namespace velutrin::keyboard_hook {
namespace {

namespace wm = platform::wm;
namespace vk = platform::vk;

struct RemapBench : HookBenchDesktop {
  explicit RemapBench(bool with_remaps) : hook(ports(with_remaps)) {}

  KeyboardHookPorts ports(bool with_remaps) {
    HotkeyAndRemapSteps& steps = with_remaps ? static_cast<HotkeyAndRemapSteps&>(remaps) : passive;
    const platform::InputPorts sim = desktop.ports();
    // Installed only by the benchmark that runs the hook on its own thread.
    const platform::InputPorts input{sim.injection, sim.key_state, timed_hooks,       sim.messages, sim.layouts,
                                     sim.windows,   sim.hotkeys,   sim.message_boxes, sim.last_input};
    // As in the program, the hook notes the session's last input at every event.
    return KeyboardHookPorts{input, time, time, engine, modifiers,
                             HookNeighbours{passive, passive, passive, steps, passive, passive}, &unseen_input};
  }

  std::int64_t key(platform::VirtualKey key, std::uint32_t scan, std::uint64_t message) {
    const platform::KeyboardHookEvent event{key, scan, 0, 0, 0};
    return hook.proc(0, message, &event);
  }

  PassiveNeighbours passive;
  input::UnseenInputWatch unseen_input{desktop, time};
  // The remap worker types on the machine's clock and threads, as in the
  // program.
  input::KeyInjector worker_injector{desktop, desktop, clock, sleeper};
  TimedHooks timed_hooks{desktop, TimedEvents{.key = platform::VirtualKey{'C'}}};
  KeyRemaps remaps{KeyRemapPorts{desktop, desktop, desktop, worker_injector, clock, sleeper, *spawner,
                                 [this](platform::VirtualKey key) { return hook.modifier_physically_down(key); },
                                 [this](platform::Hwnd window) { return engine.refuses_our_keys(window); }}};
  KeyboardHook hook;
};

// A plain letter, key-down and key-up, per key.
void BM_HookPlainLetter(benchmark::State& state, bool with_remaps) {
  RemapBench bench(with_remaps);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.key('G', 34, wm::keydown));
    benchmark::DoNotOptimize(bench.key('G', 34, wm::keyup));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK_CAPTURE(BM_HookPlainLetter, without_remaps, false)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_HookPlainLetter, with_remaps, true)->Repetitions(5)->ReportAggregatesOnly(true);

// A letter typed with left Alt held that no rule remaps (the rules look,
// and let it pass).
void BM_HookAltLetterNotRemapped(benchmark::State& state) {
  RemapBench bench(true);
  (void)bench.key(vk::lmenu, 56, wm::syskeydown);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bench.key('G', 34, wm::syskeydown));
    benchmark::DoNotOptimize(bench.key('G', 34, wm::syskeyup));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HookAltLetterNotRemapped)->Repetitions(5)->ReportAggregatesOnly(true);

// Lets the remap worker finish typing its shortcut and fall asleep: nothing
// new for 30 ms after it began.
void wait_for_the_shortcut(const sim::SimDesktop& desktop) {
  std::size_t seen = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::size_t now = desktop.send_input_calls().size();
    if (now != 0 && now == seen) break;
    seen = now;
  }
}

// Alt+C on the simulated session with the hook on its own thread, as in the
// program: only the callback of the C key-down is timed; the worker, woken
// once the callback has returned, types Ctrl+C between presses. (Called
// straight, without the hook's thread, the shortcut's end mark is never seen
// and every later press would wait behind the last shortcut's hold.)
void BM_HookAltRemapKeyDownOnTheHookThread(benchmark::State& state) {
  RemapBench bench(true);
  auto thread = bench.hook.start(*bench.spawner);
  while (!bench.hook.installed()) std::this_thread::yield();
  bench.desktop.press_async(vk::lmenu);
  while (bench.timed_hooks.calls() < 1) std::this_thread::yield();
  for (auto _ : state) {
    const std::uint64_t calls = bench.timed_hooks.calls();
    bench.desktop.clear_send_input_calls();
    bench.desktop.press_async(platform::VirtualKey{'C'});
    bench.desktop.release_async(platform::VirtualKey{'C'});
    while (bench.timed_hooks.calls() < calls + 2) std::this_thread::yield();
    state.SetIterationTime(static_cast<double>(bench.timed_hooks.last_timed_ns()) * 1e-9);
    wait_for_the_shortcut(bench.desktop);
  }
  bench.desktop.release_async(vk::lmenu);
  (void)bench.hook.request_end();
  if (thread) thread->join();
}
BENCHMARK(BM_HookAltRemapKeyDownOnTheHookThread)->UseManualTime()->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);

// What this machine charges for memory a thread has not touched for a
// while: 16 reads, each needing the one before it, across a 1 MiB block,
// after the same pause the Alt remap benchmark leaves between presses. A
// callback timed after such a pause pays this for every object it reaches
// through a pointer; the Alt remap figure is read against it.
void BM_SixteenDependentReadsAfterAPause(benchmark::State& state) {
  constexpr std::size_t kLine = 64 / sizeof(std::uint32_t);
  std::vector<std::uint32_t> block(std::size_t{1} << 18);
  std::vector<std::uint32_t> order(block.size() / kLine);
  std::iota(order.begin(), order.end(), 0U);
  std::shuffle(order.begin(), order.end(), std::mt19937{7});
  // One cycle through every line in a random order: no read can be guessed.
  for (std::size_t i = 0; i < order.size(); ++i) {
    block[order[i] * kLine] = static_cast<std::uint32_t>(order[(i + 1) % order.size()] * kLine);
  }
  std::uint32_t at = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 16; ++i) at = block[at];
    benchmark::DoNotOptimize(at);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_SixteenDependentReadsAfterAPause)->UseManualTime()->Iterations(50)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace velutrin::keyboard_hook
