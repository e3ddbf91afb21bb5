// Speed and memory of the auto-switching path with the real word lists:
// loading the dictionaries, one switch decision, and one key through the
// keyboard hook and the engine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/builtin_word_lists.h"
#include "autoswitch/commit_decision.h"
#include "autoswitch/dictionaries.h"
#include "autoswitch/engine_log_files.h"
#include "autoswitch/layout_conversion.h"
#include "autoswitch/switch_decision.h"
#include "config/defaults.h"
#include "hook_timing/timed_hooks.h"
#include "input/key_injector.h"
#include "keyboard_hook/keyboard_hook.h"
#include "platform/low_level_hooks.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::autoswitch {
namespace {

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Resident set size in bytes, from /proc (this benchmark runs on Linux).
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0;
}

std::shared_ptr<const DictionarySnapshot> real_snapshot() {
  static const auto snapshot =
      std::make_shared<const DictionarySnapshot>(BuiltinDictionaries::build(builtin_word_lists()), UserDictionaries{});
  return snapshot;
}

void BM_DictionaryResidentMemory(benchmark::State& state);
BENCHMARK(BM_DictionaryResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DictionaryLoad(benchmark::State& state) {
  std::size_t index_bytes = 0;
  for (auto _ : state) {
    auto built = BuiltinDictionaries::build(builtin_word_lists());
    index_bytes = built->en.memory_bytes() + built->ru.memory_bytes();
    benchmark::DoNotOptimize(built);
  }
  state.counters["index_MB"] = static_cast<double>(index_bytes) / 1e6;
  state.counters["word_lists_MB"] =
      static_cast<double>(builtin_word_lists().en.size() + builtin_word_lists().ru.size()) / 1e6;
}
BENCHMARK(BM_DictionaryLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

// How soon the load sees a quit: the longest stretch of indexing between two
// of its questions whether to stop, and how many it asks in a whole load.
void BM_DictionaryLoadLongestStepBeforeAStop(benchmark::State& state) {
  double longest_ms = 0;
  double questions = 0;
  for (auto _ : state) {
    std::size_t asked = 0;
    auto last = std::chrono::steady_clock::now();
    auto built = BuiltinDictionaries::build(builtin_word_lists(), [&] {
      const auto now = std::chrono::steady_clock::now();
      longest_ms = std::max(longest_ms, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
      ++asked;
      return false;
    });
    questions = static_cast<double>(asked);
    benchmark::DoNotOptimize(built);
  }
  state.counters["longest_step_ms"] = longest_ms;
  state.counters["stop_questions"] = questions;
}
BENCHMARK(BM_DictionaryLoadLongestStepBeforeAStop)->Unit(benchmark::kMillisecond)->Iterations(3);

// What both languages' sets keep resident once loaded: run first, alone,
// so the growth is the loaded dictionaries (the indexes and the word-list
// pages they point into).
void BM_DictionaryResidentMemory(benchmark::State& state) {
  std::shared_ptr<const BuiltinDictionaries> kept;
  double growth = 0;
  for (auto _ : state) {
    const double before = resident_bytes();
    kept = BuiltinDictionaries::build(builtin_word_lists());
    growth = resident_bytes() - before;
  }
  state.counters["resident_MB"] = growth / 1e6;
}


void BM_ShouldAutoSwitch(benchmark::State& state, std::string word) {
  const auto snapshot = real_snapshot();
  const std::string converted = convert_word_layout(std::string_view(word));
  for (auto _ : state) benchmark::DoNotOptimize(should_auto_switch(*snapshot, word, converted));
}
BENCHMARK_CAPTURE(BM_ShouldAutoSwitch, wrong_layout_ghbdtn, std::string("ghbdtn"));
BENCHMARK_CAPTURE(BM_ShouldAutoSwitch, right_layout_keyboard, std::string("keyboard"));
BENCHMARK_CAPTURE(BM_ShouldAutoSwitch, unknown_long_word, std::string("ntcnbhjdfybtvf"));
BENCHMARK_CAPTURE(BM_ShouldAutoSwitch, english_typed_in_russian, std::string("руддщ"));

// The commit decision alone, for a word that is switched and one that is
// kept: what the hook thread spends deciding, without the ports around it.
void BM_DecideCommit(benchmark::State& state, std::string word) {
  const auto snapshot = real_snapshot();
  const EngineSettings settings;
  CommitInputs inputs;
  inputs.word = word;
  inputs.delimiter = ' ';
  inputs.settings = &settings;
  inputs.dictionaries = snapshot.get();
  for (auto _ : state) benchmark::DoNotOptimize(decide_commit(inputs));
}
BENCHMARK_CAPTURE(BM_DecideCommit, switched_ghbdtn, std::string("ghbdtn"));
BENCHMARK_CAPTURE(BM_DecideCommit, kept_keyboard, std::string("keyboard"));

// Every keyboard callback timed on the thread that runs it.
using hook_timing::TimedHooks;

platform::InputPorts with_hooks(const platform::InputPorts& ports, platform::LowLevelHooks& hooks) {
  return platform::InputPorts{ports.injection, ports.key_state,     hooks,           ports.messages, ports.layouts,
                              ports.windows,   ports.hotkeys,       ports.message_boxes, ports.last_input};
}

// The keyboard hook and the engine on the simulated session's ports with
// the real word lists. Keys are fed straight into the callback, or, after
// start_hook_thread(), typed by the simulated user and answered by the
// hook's own thread, as in the running program.
struct HookBench {
  // With `logging`, the engine's debug log and live trace are on, written
  // to a scratch folder.
  explicit HookBench(bool logging = false) {
    std::filesystem::remove_all(log_folder);
    std::filesystem::create_directories(log_folder);
    if (logging) {
      (void)log.set_debug_logging(true);
      log.set_live_trace(true, true, "START bench");
    }
    // Without its word lists the engine keeps every word as typed.
    dictionaries.load();
    window = &desktop.open_window();
  }
  ~HookBench() {
    if (hook_thread) {
      (void)hook.request_end();
      hook_thread->join();
    }
    std::error_code ignored;
    std::filesystem::remove_all(log_folder, ignored);
  }

  std::int64_t key(platform::VirtualKey vk, std::uint64_t message) {
    const platform::KeyboardHookEvent event{vk, 0, 0, 0, 0};
    return hook.proc(0, message, &event);
  }
  void tap(platform::VirtualKey vk) {
    (void)key(vk, platform::wm::keydown);
    (void)key(vk, platform::wm::keyup);
  }

  bool start_hook_thread() {
    Result<Thread> thread = hook.start(time);
    if (!thread) return false;
    hook_thread.emplace(std::move(*thread));
    (void)time.run_until_idle();
    return hook.installed();
  }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  TimedHooks hooks{desktop, {}};
  platform::InputPorts ports{with_hooks(desktop.ports(), hooks)};
  input::KeyInjector injector{desktop, desktop, time, time};
  InjectorModifierRelease modifiers{injector};
  Dictionaries dictionaries{builtin_word_lists(), {}};
  std::filesystem::path log_folder{std::filesystem::temp_directory_path() / "velutrin-autoswitch-bench"};
  EngineLogFiles log{log_folder, time, {}};
  AutoswitchEngine engine{EnginePorts{ports, time, time, time, dictionaries, modifiers, log, {}, {}}};
  keyboard_hook::PassiveNeighbours neighbours;
  // As in the program, the hook notes the session's last input at every event.
  input::UnseenInputWatch unseen_input{desktop, time};
  keyboard_hook::KeyboardHook hook{keyboard_hook::KeyboardHookPorts{
      ports, time, time, engine, modifiers, keyboard_hook::HookNeighbours::all(neighbours), &unseen_input}};
  sim::SimWindow* window{nullptr};
  std::optional<Thread> hook_thread;
};

// A plain letter: its key-down and key-up, per key.
void BM_HookPlainLetter(benchmark::State& state, bool logging) {
  HookBench bench(logging);
  for (auto _ : state) bench.tap('G');
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK_CAPTURE(BM_HookPlainLetter, logs_off, false)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_HookPlainLetter, debug_logging_on, true)->Repetitions(5)->ReportAggregatesOnly(true);

// A Shift tap (key-down and key-up), per key; every second one is a double Shift.
void BM_HookShiftTap(benchmark::State& state) {
  HookBench bench;
  for (auto _ : state) bench.tap(platform::vk::lshift);
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HookShiftTap)->Repetitions(5)->ReportAggregatesOnly(true);

// The space key-down that ends a wrong-layout word: the commit decides and
// hands the re-typing to the engine's worker. The simulated user types on
// the hook's own thread, and only that key's callback is timed there: the
// time the system holds the key. The word is typed before it and the
// re-typing runs to its end after it, in virtual time. The words alternate,
// so that each one is switched ("ghbdtn" in US English, then "hello" typed
// on the Russian layout).
void BM_HookWordCommitWithSwitch(benchmark::State& state, bool logging) {
  HookBench bench(logging);
  if (!bench.start_hook_thread()) {
    state.SkipWithError("the keyboard hook did not start");
    return;
  }
  bool russian_word = true;
  // On a shared machine one commit in a few hundred is preempted for a whole
  // time slice, which moves the mean by microseconds: the median of the
  // single commits is reported beside it.
  std::vector<double> commit_ns;
  commit_ns.reserve(static_cast<std::size_t>(state.max_iterations));
  std::int64_t switched = 0;
  // The letters' key-downs on the same path, for comparison.
  std::vector<double> letter_ns;
  for (auto _ : state) {
    for (const char c : std::string(russian_word ? "GHBDTN" : "HELLO")) {
      bench.desktop.press(static_cast<platform::VirtualKey>(c));
      letter_ns.push_back(static_cast<double>(bench.hooks.last_timed_ns()));
      bench.desktop.release(static_cast<platform::VirtualKey>(c));
    }
    bench.desktop.press(platform::vk::space);
    const double ns = static_cast<double>(bench.hooks.last_timed_ns());
    state.SetIterationTime(ns / 1e9);
    commit_ns.push_back(ns);
    bench.desktop.release(platform::vk::space);
    bench.desktop.advance(std::chrono::milliseconds(1500));
    if (bench.window->text().ends_with(russian_word ? "привет " : "hello ")) ++switched;
    russian_word = !russian_word;
  }
  state.counters["commit_median_ns"] = median(commit_ns);
  state.counters["letter_median_ns"] = median(letter_ns);
  // Every commit must have been a switch, or the figure is of something else.
  state.counters["switched_share"] = static_cast<double>(switched) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_HookWordCommitWithSwitch, logs_off, false)
    ->UseManualTime()
    ->Iterations(400)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_HookWordCommitWithSwitch, debug_logging_on, true)
    ->UseManualTime()
    ->Iterations(400)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace velutrin::autoswitch
