// The cost of recording one event on the caller's thread (goal: a median
// under 200 ns), with a receiver draining the channel as fast as it can so
// the ring never fills; and from several threads at once. Each run reports
// the share of its calls that were dropped because the ring was full, so a
// figure bought with dropped events shows as such.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "statistics/event_names.h"
#include "statistics/event_tracker.h"

namespace velutrin::statistics {
namespace {

struct Recording {
  SystemClock clock;
  AccountIdentity identity;
  EventTracker tracker{clock, identity};
  std::shared_ptr<AnalyticsChannel> channel = std::make_shared<AnalyticsChannel>();
  // The receiver's own counters, away from what the senders read.
  alignas(64) std::atomic<bool> stop{false};
  std::atomic<std::size_t> received{0};
  // The bookkeeping of one benchmark run, touched outside the timed loop.
  alignas(64) std::atomic<std::size_t> sent{0};
  std::atomic<int> finished_threads{0};
  std::size_t received_at_start{0};
  std::thread drain;

  Recording() {
    identity.set_account(42, "user@example.com");
    tracker.publish_channel(channel);
    drain = std::thread([this] {
      while (!stop.load(std::memory_order_relaxed)) {
        std::size_t taken = 0;
        while (channel->try_receive()) ++taken;
        if (taken != 0) received.store(received.load(std::memory_order_relaxed) + taken, std::memory_order_release);
        std::this_thread::yield();
      }
    });
  }
  ~Recording() {
    stop = true;
    drain.join();
  }

  // Waits until the receiver took everything it was going to (it stops
  // counting for a millisecond) and returns the share of `sent` it never got.
  double dropped_share() const {
    std::size_t last = received.load(std::memory_order_acquire);
    auto quiet_since = std::chrono::steady_clock::now();
    while (last - received_at_start < sent.load() &&
           std::chrono::steady_clock::now() - quiet_since < std::chrono::milliseconds(1)) {
      std::this_thread::yield();
      const std::size_t now = received.load(std::memory_order_acquire);
      if (now != last) {
        last = now;
        quiet_since = std::chrono::steady_clock::now();
      }
    }
    const std::size_t got = last - received_at_start;
    const std::size_t total = sent.load();
    return total == 0 || got >= total ? 0.0 : static_cast<double>(total - got) / static_cast<double>(total);
  }
};

Recording& shared_recording() {
  static Recording recording;
  return recording;
}

void BM_TrackEvent(benchmark::State& state) {
  Recording& recording = shared_recording();
  if (state.thread_index() == 0) {  // before the start barrier: no sender runs yet
    recording.sent = 0;
    recording.finished_threads = 0;
    recording.received_at_start = recording.received.load(std::memory_order_acquire);
  }
  for (auto _ : state) recording.tracker.track_event(events::kLayoutSwitchSuccess);
  recording.sent.fetch_add(static_cast<std::size_t>(state.iterations()));
  recording.finished_threads.fetch_add(1);
  if (state.thread_index() == 0) {
    while (recording.finished_threads.load() < state.threads()) std::this_thread::yield();
    state.counters["dropped"] = recording.dropped_share();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackEvent)->Repetitions(9)->ReportAggregatesOnly(true)->ThreadRange(1, 4)->UseRealTime();

// Capturing the event on the caller's thread, without the channel.
void BM_RecordEvent(benchmark::State& state) {
  Recording& recording = shared_recording();
  for (auto _ : state) benchmark::DoNotOptimize(recording.tracker.record(events::kLayoutSwitchSuccess));
}
BENCHMARK(BM_RecordEvent)->Repetitions(9)->ReportAggregatesOnly(true);

// The full event record as the worker builds it (not on the caller's thread):
// the random id, the e-mail looked up, the texts made.
void BM_NewQueuedEvent(benchmark::State& state) {
  Recording& recording = shared_recording();
  for (auto _ : state) benchmark::DoNotOptimize(recording.tracker.new_queued_event(events::kLayoutSwitchSuccess));
}
BENCHMARK(BM_NewQueuedEvent)->Repetitions(9)->ReportAggregatesOnly(true);

// Before the worker starts: returns at once.
void BM_TrackEventWithoutWorker(benchmark::State& state) {
  SystemClock clock;
  AccountIdentity identity;
  EventTracker tracker(clock, identity);
  for (auto _ : state) tracker.track_event(events::kLayoutSwitchSuccess);
}
BENCHMARK(BM_TrackEventWithoutWorker);

}  // namespace
}  // namespace velutrin::statistics
