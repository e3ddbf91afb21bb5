/*
 * Drives commands from a fake host through the dispatcher and checks what comes back. An invoke
 * passes through the handler set on the host to the entry with that name, and the returned handle
 * then shows whether the call was taken and its JSON, bytes or error. Synchronous commands are
 * checked straight after the invoke, while asynchronous ones are polled with a time limit. The
 * later tests hold pool threads at gates to fix which tasks run and which queue, then check pool
 * separation, idle threads, shutdown and answers given after the handler has returned.
 */
#include "commands/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/shell_commands.h"
#include "platform/threads.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::commands {
namespace {

using namespace std::chrono_literals;

class RecordingSleeper final : public Sleeper {
 public:
  // Returns immediately, so a delay the window shell takes through this sleeper costs the tests no
  // time.
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

// Waits (briefly, in real time) for answers of asynchronous commands.
bool eventually(const std::function<bool()>& done) {
  // The condition is checked before each sleep, so one that already holds returns without delay.
  // One that stays false costs at least two seconds (2000 sleeps of 1 ms or more).
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(1ms);
  // Asks once more, so a condition that came true during the last sleep still counts. This also
  // means `done` runs again after a success and must have no side effects.
  return done();
}

// Wires a real runtime and dispatcher to a fake host and adds a few small commands. Members are
// built in the order they are declared and several take references to earlier ones (runtime to
// spawner, dispatcher to runtime, windows to host, native and sleeper), so keep that order when
// adding fields.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    // Set before any command exists. Commands added afterwards, here or inside a test, are still
    // found, because names are looked up at the time of the call.
    host.set_invoke_handler(dispatcher.handler());
    EXPECT_TRUE(add_shell_commands(dispatcher, windows));
    // The entry's fields are name, route, parameters, operation and pool, with an optional error
    // prefix last. The closing `{}` leaves the pool at its default value.
    EXPECT_TRUE(dispatcher.add({"echo_count",
                                Route::sync,
                                {{"count", ArgType::u32}, {"name", ArgType::text}},
                                [this](const Args& args, const CallContext& call) -> Result<Answer> {
                                  // Counting here lets a test tell a call that was refused
                                  // beforehand (runs stays 0) from one that reached the operation.
                                  ++runs;
                                  last_label = call.window_label;
                                  return json_value(Json{{"count", args.u32("count")}, {"name", args.text("name")}});
                                },
                                {}}));
    EXPECT_TRUE(dispatcher.add({"take_record",
                                Route::sync,
                                {{"newConfig", ArgType::settings_record}},
                                [this](const Args&, const CallContext&) -> Result<Answer> {
                                  ++runs;
                                  return json_null();
                                },
                                {}}));
    // Raw bytes arrive in the handle's `bytes` field, not in `json`.
    EXPECT_TRUE(dispatcher.add({"png", Route::sync, {}, [](const Args&, const CallContext&) -> Result<Answer> {
                                  return RawBytes{{0x89, 'P', 'N', 'G'}};
                                }, {}}));
    EXPECT_TRUE(dispatcher.add({"failing", Route::sync, {}, [](const Args&, const CallContext&) -> Result<Answer> {
                                  return fail("No clipboard entry");
                                }, {}}));
    EXPECT_TRUE(dispatcher.add({"throwing", Route::sync, {}, [](const Args&, const CallContext&) -> Result<Answer> {
                                  throw std::runtime_error("boom");
                                }, {}}));
  }

  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  TaskRuntime runtime{*spawner, 4};
  Dispatcher dispatcher{runtime};
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  RecordingSleeper sleeper;
  shell::WindowShell windows{host, native, sleeper, *spawner, shell::ShellPorts{}};
  std::atomic<int> runs{0};
  std::string last_label;
};

TEST_F(DispatcherTest, NamesMatchExactlyOrNotAtAll) {
  // Near misses of a real name: other case, a trailing space, one character short, one too many,
  // and empty. A lookup that trimmed, folded case or matched prefixes would accept at least one of
  // them.
  for (const std::string_view name : {"Echo_count", "echo_count ", "echo_coun", "echo_count2", "", "ECHO_COUNT"}) {
    const auto answer = host.invoke("settings", name, R"({"count":1,"name":"a"})");
    // `taken` is false only for an unknown name here. A known command with bad arguments counts as
    // taken and carries an error instead.
    EXPECT_FALSE(answer->taken) << name;
    EXPECT_EQ(answer->error, "Command " + std::string(name) + " not found");
  }
  EXPECT_EQ(runs, 0);
}

TEST_F(DispatcherTest, AnswersCompactJsonAndIgnoresExtraKeys) {
  // `app` and `other` are not declared parameters, so they neither cause an error nor show up in
  // the answer. The first argument is the calling window's label, which the operation sees in its
  // call context.
  const auto answer = host.invoke("history", "echo_count", R"({"app":"x","count":3,"name":"n","other":[1,2]})");
  EXPECT_TRUE(answer->taken);
  EXPECT_EQ(answer->json, R"({"count":3,"name":"n"})");
  EXPECT_EQ(last_label, "history");
}

TEST_F(DispatcherTest, AnInvalidArgumentStopsTheOperation) {
  // Both values are wrong: -1 does not fit a u32 and 5 is not text. Only the mention of `count` is
  // required, so the rest of the wording may change freely.
  const auto answer = host.invoke("main", "echo_count", R"({"count":-1,"name":5})");
  EXPECT_TRUE(answer->taken);
  ASSERT_TRUE(answer->error);
  EXPECT_NE(answer->error->find("`count`"), std::string::npos);
  EXPECT_EQ(runs, 0);
}

// Arguments nested deeper than the decoding (which copies records) could
// recurse through are refused before anything recurses; the call is answered.
TEST_F(DispatcherTest, DeeplyNestedArgumentsAreRefused) {
  // Builds balanced brackets: a depth of 3 gives [[[]]].
  const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // The two enclosing objects add to the depth, so this call nests 202 levels and must still be
  // accepted. Lowering the limit below that breaks this test.
  EXPECT_EQ(host.invoke("settings", "take_record", R"({"newConfig":{"a":)" + nested(200) + "}}")->json, "null");
  const auto answer = host.invoke("settings", "take_record", R"({"newConfig":{"a":)" + nested(100'000) + "}}");
  EXPECT_TRUE(answer->taken);
  // Too deep a nesting gives the same text as arguments that are no JSON object, so callers cannot
  // tell the two apart.
  EXPECT_EQ(answer->error, "invalid args for command `take_record`: not a JSON object");
  // Only the shallow call reached the operation.
  EXPECT_EQ(runs, 1);
}

TEST_F(DispatcherTest, BytesErrorsAndExceptionsAreAnswered) {
  EXPECT_EQ(host.invoke("main", "png", "{}")->bytes, (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(host.invoke("main", "failing", "{}")->error, "No clipboard entry");
  // An exception does not escape the invoke: its text follows the default prefix "Command failed:
  // ". A returned failure, as in the line above, is passed on without a prefix.
  EXPECT_EQ(host.invoke("main", "throwing", "{}")->error, "Command failed: boom");
  // A key the command does not know is no error here either. The expected number is a literal, so
  // it has to change together with the command's answer.
  EXPECT_EQ(host.invoke("main", "get_build_number", R"({"unrelated":true})")->json, "344");
}

TEST_F(DispatcherTest, ManyConcurrentAsyncCallsAreEachAnsweredOnce) {
  std::atomic<int> answered{0};
  ASSERT_TRUE(dispatcher.add({"slow", Route::async, {{"n", ArgType::u32}},
                              [](const Args& args, const CallContext&) -> Result<Answer> {
                                return json_value(Json(args.u32("n")));
                              }, {}}));
  std::vector<testing::FakeHost::AnswerHandle> answers;
  // The loop index is both the argument and the position in `answers`, so an answer delivered to
  // the wrong call shows up as a wrong number in the last loop.
  for (int i = 0; i < 100; ++i) answers.push_back(host.invoke("main", "slow", "{\"n\":" + std::to_string(i) + "}"));
  ASSERT_TRUE(eventually([&] {
    return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a->json.has_value(); });
  }));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(answers[static_cast<std::size_t>(i)]->json, std::to_string(i));
}

TEST_F(DispatcherTest, AFailingWindowWorkerGivesItsPrefix) {
  ASSERT_TRUE(dispatcher.add({"open_throwing", Route::async, {}, [](const Args&, const CallContext&) -> Result<Answer> {
                                // The entry's own prefix replaces "Command failed: ", while the
                                // exception's text is kept behind it.
                                throw std::runtime_error("worker panicked");
                              },
                              Pool::window_workers, "Window worker failed: "}));
  const auto answer = host.invoke("main", "open_throwing", "{}");
  ASSERT_TRUE(eventually([&] { return answer->error.has_value(); }));
  EXPECT_EQ(answer->error, "Window worker failed: worker panicked");
}

TEST_F(DispatcherTest, WindowCommandsReachTheShell) {
  // Opening is asynchronous and has to be polled, whereas hiding further down is read at once.
  // "Main" with a capital is refused, so labels are matched by case.
  const auto opened = host.invoke("settings", "open_app_window", R"({"label":"Main"})");
  ASSERT_TRUE(eventually([&] { return opened->error.has_value(); }));
  EXPECT_EQ(opened->error, "Unknown window label: Main");
  const auto history = host.invoke("settings", "open_app_window", R"({"label":"history"})");
  ASSERT_TRUE(eventually([&] { return history->json.has_value(); }));
  EXPECT_EQ(history->json, "null");
  EXPECT_TRUE(host.window("history")->visible);
  EXPECT_EQ(host.invoke("history", "hide_app_window", R"({"label":"history"})")->json, "null");
  EXPECT_FALSE(host.window("history")->visible);
  // Hiding reports a missing window in other words than opening does; both texts are pinned here.
  EXPECT_EQ(host.invoke("history", "hide_app_window", R"({"label":"nope"})")->error, "Window not found: nope");
  EXPECT_EQ(host.invoke("history", "position_editor_window", "{}")->error, "Editor window not found");
}

TEST_F(DispatcherTest, SettingsTabHandOffIsTakenOnce) {
  const auto opened = host.invoke("main", "open_settings_account", "{}");
  // Wait for the answer before looking at the emitted events, since the command runs on another
  // thread.
  ASSERT_TRUE(eventually([&] { return opened->json.has_value(); }));
  EXPECT_EQ(host.emitted().back().event, "settings-open-tab");
  // The payload is JSON text, so the string keeps its quotes.
  EXPECT_EQ(host.emitted().back().payload, "\"account\"");
  EXPECT_EQ(host.invoke("settings", "take_pending_settings_tab", "{}")->json, "\"account\"");
  // Taking the tab also clears it: the first call gets "account", the second gets null.
  EXPECT_EQ(host.invoke("settings", "take_pending_settings_tab", "{}")->json, "null");
}

TEST_F(DispatcherTest, RoutesOfTheShellCommands) {
  EXPECT_EQ(dispatcher.count(Route::inline_call), 1U);
  EXPECT_TRUE(dispatcher.has("open_app_window"));
  // The shell commands already registered this name in the fixture, so the second registration
  // must return false. The lambda has no declared return type, hence the explicit Result.
  EXPECT_FALSE(dispatcher.add({"get_build_number", Route::sync, {}, [](const Args&, const CallContext&) {
                                 return Result<Answer>(json_null());
                               }, {}}));
}

// A gate the long commands of these tests wait at, as a download, a sign-in
// or a paste waiting for the clipboard would.
class Gate {
 public:
  void wait() {
    std::unique_lock lock(mutex_);
    // Counted before blocking and never lowered, so this is the number of arrivals so far,
    // including threads that have since passed.
    ++waiting_;
    // Tests watching the count and tasks waiting for the opening share one condition variable, so
    // all of them are woken and each checks its own predicate.
    changed_.notify_all();
    // With the predicate, a thread that arrives after the opening passes straight through and a
    // spurious wake-up does not let one out early.
    changed_.wait(lock, [this] { return open_; });
  }
  // Returns false after five seconds, so a task that never starts fails the test instead of
  // hanging it.
  bool waiting_reached(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return waiting_ >= count; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    // A gate never closes again, and opening it twice does no harm. The tests rely on this when
    // they open a gate themselves before the guard does.
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_{0};
  bool open_{false};
};

// Opens the gates when a test ends, by a failed assertion too, and joins the
// runtime's threads before the gates go: a worker left waiting at a closed
// gate would hold the test at the runtime's join for ever.
class GatesOpenedAtEnd {
 public:
  // Keeps only a reference and pointers. Declare the guard after the runtime and the gates, so
  // that it is destroyed before them.
  GatesOpenedAtEnd(TaskRuntime& runtime, std::initializer_list<Gate*> gates) : runtime_(runtime), gates_(gates) {}
  ~GatesOpenedAtEnd() {
    for (Gate* gate : gates_) gate->open();
    // Runs after a test's own stop() too, so stopping a runtime twice must stay allowed.
    runtime_.stop();
  }
  GatesOpenedAtEnd(const GatesOpenedAtEnd&) = delete;
  GatesOpenedAtEnd& operator=(const GatesOpenedAtEnd&) = delete;

 private:
  TaskRuntime& runtime_;
  std::vector<Gate*> gates_;
};

// Long asynchronous commands fill every task worker; a window command still
// runs at once on the window pool, and so do as many window commands as
// wait at the same time.
TEST_F(DispatcherTest, AWindowCommandIsAnsweredWhileEveryWorkerIsBusy) {
  Gate gate;
  ASSERT_TRUE(dispatcher.add({"long_download", Route::async, {}, [&gate](const Args&, const CallContext&) -> Result<Answer> {
                                gate.wait();
                                return json_null();
                              }, {}}));
  Gate window_gate;
  const GatesOpenedAtEnd opened_at_end{runtime, {&gate, &window_gate}};
  ASSERT_TRUE(dispatcher.add({"slow_window", Route::async, {}, [&window_gate](const Args&, const CallContext&) -> Result<Answer> {
                                window_gate.wait();
                                return json_null();
                              }, Pool::window_workers, "Window worker failed: "}));
  std::vector<testing::FakeHost::AnswerHandle> long_calls;
  // One call for each worker: with the fixture's 4 workers, 4 calls occupy them all.
  for (std::size_t i = 0; i < runtime.workers(); ++i) long_calls.push_back(host.invoke("main", "long_download", "{}"));
  // Without this wait, the window command could be invoked while a task worker was still free, and
  // the test would prove nothing.
  ASSERT_TRUE(gate.waiting_reached(static_cast<int>(runtime.workers())));
  // Window openers that themselves wait (for the UI thread) hold window
  // threads; the next one gets a thread of its own.
  std::vector<testing::FakeHost::AnswerHandle> waiting_windows;
  for (int i = 0; i < 6; ++i) waiting_windows.push_back(host.invoke("main", "slow_window", "{}"));
  ASSERT_TRUE(window_gate.waiting_reached(6));

  const auto started = std::chrono::steady_clock::now();
  const auto opened = host.invoke("settings", "open_app_window", R"({"label":"history"})");
  ASSERT_TRUE(eventually([&] { return opened->json.has_value() || opened->error.has_value(); }));
  EXPECT_EQ(opened->json, "null");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // Shows that the workers were still held when the window command was answered, so it did not
  // simply run after one of them came free.
  EXPECT_FALSE(long_calls.front()->json.has_value());
  gate.open();
  window_gate.open();
  // Opening the gates must let every held call finish with a JSON answer, not just the window
  // command.
  ASSERT_TRUE(eventually([&] {
    return std::all_of(long_calls.begin(), long_calls.end(), [](const auto& a) { return a->json.has_value(); }) &&
           std::all_of(waiting_windows.begin(), waiting_windows.end(), [](const auto& a) { return a->json.has_value(); });
  }));
}

// However many long waits are in flight (past the long-wait pool's ceiling,
// so some queue), a window command runs at once: it never shares their pool.
TEST_F(DispatcherTest, AWindowCommandNeverQueuesBehindLongWaits) {
  Gate gate;
  const GatesOpenedAtEnd opened_at_end{runtime, {&gate}};
  CommandEntry long_wait{"long_wait", Route::async, {}, [&gate](const Args&, const CallContext&) -> Result<Answer> {
                           gate.wait();
                           return json_null();
                         }, Pool::long_waits};
  ASSERT_TRUE(dispatcher.add(std::move(long_wait)));
  // Eight more than the pool may have threads, so once the pool is full eight calls are left in
  // its queue.
  constexpr int kLongWaits = static_cast<int>(default_long_wait_threads_limit) + 8;
  std::vector<testing::FakeHost::AnswerHandle> long_calls;
  for (int i = 0; i < kLongWaits; ++i) long_calls.push_back(host.invoke("main", "long_wait", "{}"));
  // Waits for the limit and not for all calls, as the eight queued ones cannot reach the gate
  // before it opens.
  ASSERT_TRUE(gate.waiting_reached(static_cast<int>(default_long_wait_threads_limit)));

  const auto started = std::chrono::steady_clock::now();
  const auto opened = host.invoke("settings", "open_app_window", R"({"label":"history"})");
  const bool answered = eventually([&] { return opened->json.has_value() || opened->error.has_value(); });
  // Measured before the checks so that the failure message can report it. The polling gives up
  // only after two seconds or more, so the one second limit below is the stricter test.
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  EXPECT_TRUE(answered) << "open_app_window was not answered within " << waited.count() << " ms";
  EXPECT_EQ(opened->json, "null");
  EXPECT_LT(waited, 1s);
  gate.open();
  ASSERT_TRUE(eventually([&] {
    return std::all_of(long_calls.begin(), long_calls.end(), [](const auto& a) { return a->json.has_value(); });
  }));
}

// Counts the threads whose body is still running.
class CountingSpawner final : public Spawner {
 public:
  Result<Thread> spawn(const ThreadOptions& options, std::function<void()> body) override {
    // The count changes on the new thread itself, so it rises a little after spawn() returns and
    // drops once the body is done. The body uses `this`, so the spawner must outlive its threads.
    return system_->spawn(options, [this, body = std::move(body)] {
      ++running_;
      body();
      --running_;
    });
  }
  [[nodiscard]] int running() const { return running_.load(); }

 private:
  std::unique_ptr<Spawner> system_ = platform::make_system_spawner();
  std::atomic<int> running_{0};
};

// After a burst of long waits and window commands, the growing pools give
// their threads back once idle; the fixed task workers stay, and the pools
// grow again for the next burst.
TEST(TaskRuntimePools, IdleThreadsOfTheGrowingPoolsEnd) {
  // Declared before the runtime so that it is destroyed after it, when the threads that update its
  // counter are joined.
  CountingSpawner spawner;
  // Two fixed task workers, and a short 50 ms idle time so that the growing pools shrink within
  // the polling limit.
  TaskRuntime runtime{spawner, 2, default_long_wait_threads_limit, 50ms};
  Gate first;
  Gate second;
  const GatesOpenedAtEnd opened_at_end{runtime, {&first, &second}};
  for (Gate* gate : {&first, &second}) {
    for (int i = 0; i < 12; ++i) {
      // For i = 0, 3, 6 and 9 the task goes to the window pool, the other eight to the long-wait
      // pool. All twelve block, so each needs its own thread.
      ASSERT_TRUE(runtime.spawn(i % 3 == 0 ? Pool::window_workers : Pool::long_waits, [gate] { gate->wait(); }));
    }
    ASSERT_TRUE(gate->waiting_reached(12));
    // The task workers count once their threads have begun.
    EXPECT_TRUE(eventually([&] { return spawner.running() == 2 + 12; })) << spawner.running() << " threads run";
    gate->open();
    // Only the two task workers may remain. The second gate then repeats the burst on pools that
    // have already shrunk.
    EXPECT_TRUE(eventually([&] { return spawner.running() == 2; }))
        << spawner.running() << " threads still run after the burst";
  }
}

// The quit: the dispatcher refuses calls at once, the runtime drops what is
// queued (each call answered) and joins its threads; a task still queued
// when the dispatcher goes keeps its entry.
TEST(DispatcherQuit, ClosedDispatcherRefusesAndStoppedRuntimeAnswersQueuedCalls) {
  const auto spawner = platform::make_system_spawner();
  // With a single worker, the second call has to queue while the first waits at the gate.
  TaskRuntime runtime{*spawner, 1};
  testing::FakeHost host;
  Gate gate;
  testing::FakeHost::AnswerHandle running;
  testing::FakeHost::AnswerHandle queued;
  auto state = std::make_shared<int>(7);
  const GatesOpenedAtEnd opened_at_end{runtime, {&gate}};
  {
    Dispatcher dispatcher{runtime};
    host.set_invoke_handler(dispatcher.handler());
    ASSERT_TRUE(dispatcher.add({"wait_then_read", Route::async, {}, [&gate, state](const Args&, const CallContext&) -> Result<Answer> {
                                  gate.wait();
                                  return json_value(Json(*state));
                                }, {}}));
    running = host.invoke("main", "wait_then_read", "{}");
    // The first call must hold the worker before the second is made; otherwise it would not be
    // certain which one is queued.
    ASSERT_TRUE(gate.waiting_reached(1));
    queued = host.invoke("main", "wait_then_read", "{}");
    dispatcher.close();
    // The refusal is there as soon as invoke returns, although the command is asynchronous,
    // because it never goes through the runtime.
    EXPECT_EQ(host.invoke("main", "wait_then_read", "{}")->error, std::string(Dispatcher::quitting_text));
    // Takes the handler off the host before the dispatcher is destroyed, so the host no longer
    // calls into it.
    host.set_invoke_handler({});
  }
  // The dispatcher is gone; the queued task still holds its entry.
  gate.open();
  // Closing refuses only new calls. The one accepted earlier still runs and reads 7 through its
  // captured pointer.
  ASSERT_TRUE(eventually([&] { return queued->json.has_value(); }));
  EXPECT_EQ(running->json, "7");
  EXPECT_EQ(queued->json, "7");
}

TEST(DispatcherQuit, StopDropsQueuedTasksAndJoins) {
  const auto spawner = platform::make_system_spawner();
  TaskRuntime runtime{*spawner, 1};
  Gate gate;
  std::atomic<int> ran{0};
  const GatesOpenedAtEnd opened_at_end{runtime, {&gate}};
  ASSERT_TRUE(runtime.spawn(Pool::task_workers, [&] {
    gate.wait();
    ++ran;
  }));
  ASSERT_TRUE(gate.waiting_reached(1));
  auto held = std::make_shared<int>(1);
  // The task's copy of `held` raises the use count to 2, which later shows whether the task was
  // destroyed.
  ASSERT_TRUE(runtime.spawn(Pool::task_workers, [&ran, held] { ++ran; }));
  // stop() joins the worker that is blocked at the gate, so another thread has to open it. The
  // delay gives stop() time to drop the queue first; opened too early, the gate could let the
  // queued task run and `ran` would reach 2.
  std::thread opener([&] {
    std::this_thread::sleep_for(50ms);
    gate.open();
  });
  runtime.stop();
  opener.join();
  EXPECT_EQ(ran, 1);
  // Back to 1: the dropped task was destroyed along with its captures, not merely left unrun.
  EXPECT_EQ(held.use_count(), 1);
  // After stop(), spawn() reports false for the fixed and the growing pools alike.
  EXPECT_FALSE(runtime.spawn(Pool::task_workers, [] {}));
  EXPECT_FALSE(runtime.spawn(Pool::long_waits, [] {}));
}

// A command that answers later frees its worker at once: with one worker of
// each kind, three calls all start; each is answered from another thread
// when its completion says so, a dropped completion rejects its call, and
// at close the calls still waiting are refused while a later answer sends
// nothing and reaches nothing of the dispatcher, which may be gone.
TEST(DispatcherLater, AnswersFromAnyThreadWithoutHoldingAWorker) {
  const auto spawner = platform::make_system_spawner();
  // One task worker and at most one long-wait thread: an operation that kept its thread until the
  // answer would let only the first call start.
  TaskRuntime runtime{*spawner, 1, 1};
  testing::FakeHost host;
  std::mutex mutex;
  // Filled on the pool thread, so pushes and the count take the mutex. The single thread handles
  // calls in order, so waiting[n] belongs to call n, and the checks below depend on that.
  std::vector<Completion> waiting;
  const auto waiting_count = [&] {
    const std::lock_guard lock(mutex);
    return waiting.size();
  };
  std::vector<testing::FakeHost::AnswerHandle> answers;
  {
    Dispatcher dispatcher{runtime};
    host.set_invoke_handler(dispatcher.handler());
    // The ordinary operation stays empty; `answer_later` is set in its place and receives a
    // completion to keep.
    CommandEntry later{"answer_later", Route::async, {{"n", ArgType::u32}}, {}, Pool::long_waits};
    later.answer_later = [&](const Args& args, const CallContext&, Completion done) {
      // The completion is dropped as well when this throws, yet the call must report the
      // exception's text and not "no answer".
      if (args.u32("n") == 99) throw std::runtime_error("boom");
      const std::lock_guard lock(mutex);
      waiting.push_back(std::move(done));
    };
    ASSERT_TRUE(dispatcher.add(std::move(later)));
    for (int n = 0; n < 4; ++n) answers.push_back(host.invoke("main", "answer_later", "{\"n\":" + std::to_string(n) + "}"));
    // Once all four are stored nothing more is added, since the two calls that follow end in
    // errors. That is why the elements can be used below without the lock.
    ASSERT_TRUE(eventually([&] { return waiting_count() == 4; }));
    const auto invalid = host.invoke("main", "answer_later", R"({"n":"x"})");
    EXPECT_TRUE(eventually([&] { return invalid->error.has_value(); }));
    const auto thrown = host.invoke("main", "answer_later", R"({"n":99})");
    ASSERT_TRUE(eventually([&] { return thrown->error.has_value(); }));
    EXPECT_EQ(thrown->error, "Command failed: boom");

    std::thread([&] {
      waiting[0].answer(json_value(Json(10)));
      // A second answer through the same completion is ignored: the call keeps 10 and never shows
      // 11.
      waiting[0].answer(json_value(Json(11)));
      waiting[1].answer(fail("no"));
    }).join();
    ASSERT_TRUE(eventually([&] { return answers[0]->json.has_value() && answers[1]->error.has_value(); }));
    EXPECT_EQ(answers[0]->json, "10");
    EXPECT_EQ(answers[1]->error, "no");
    { const Completion dropped = std::move(waiting[2]); }
    // Read without polling, because destroying the last holder of a completion rejects its call on
    // the spot.
    EXPECT_EQ(answers[2]->error, "Command failed: no answer");

    dispatcher.close();
    // close() itself refuses the call that is still waiting, before it returns.
    EXPECT_EQ(answers[3]->error, std::string(Dispatcher::quitting_text));
    host.set_invoke_handler({});
  }
  // The dispatcher no longer exists here, so the completion must work without it and find its call
  // already answered.
  std::thread([&] { waiting[3].answer(json_value(Json(12))); }).join();
  EXPECT_FALSE(answers[3]->json.has_value());
  // Dropping the completions now must not replace the quitting error with "no answer".
  waiting.clear();
  EXPECT_EQ(answers[3]->error, std::string(Dispatcher::quitting_text));
  // The operation captured the mutex and the vector by reference, and both are destroyed before
  // the runtime, so its threads are joined here first.
  runtime.stop();
}

TEST(ReplyOnce, OnlyTheFirstAnswerCountsAndADroppedCallIsRejected) {
  // Notes each delivery as a tagged string in order, so a second delivery would show as an extra
  // entry.
  struct Sink final : platform::Reply::Sink {
    std::vector<std::string> got;
    void json(std::string text) override { got.push_back("json:" + text); }
    void bytes(std::vector<std::uint8_t>) override { got.emplace_back("bytes"); }
    void error(std::string text) override { got.push_back("error:" + text); }
  };
  // Shared with the replies, so the record can still be read after they are destroyed.
  auto sink = std::make_shared<Sink>();
  {
    const platform::Reply reply(sink);
    reply.resolve_json("1");
    reply.reject("late");
  }
  {
    const platform::Reply dropped(sink);
  }
  // The exact list proves three things: "late" was not delivered, destroying an answered reply
  // adds nothing, and destroying an unanswered one sends the rejection.
  EXPECT_EQ(sink->got, (std::vector<std::string>{"json:1", "error:Command failed: no answer"}));
}

}  // namespace
}  // namespace velutrin::commands
