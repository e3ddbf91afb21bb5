// The cost of recording one event on the caller's thread (goal: a median
// under 200 ns), with a receiver draining the channel as the worker would so
// the ring never fills; and from several threads at once.
#include <benchmark/benchmark.h>

#include <atomic>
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
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> received{0};
  std::thread drain;

  Recording() {
    identity.set_account(42, "user@example.com");
    tracker.publish_channel(channel);
    drain = std::thread([this] {
      while (!stop.load(std::memory_order_relaxed)) {
        while (channel->try_receive()) received.fetch_add(1, std::memory_order_relaxed);
        std::this_thread::yield();
      }
    });
  }
  ~Recording() {
    stop = true;
    drain.join();
  }
};

Recording& shared_recording() {
  static Recording recording;
  return recording;
}

void BM_TrackEvent(benchmark::State& state) {
  Recording& recording = shared_recording();
  for (auto _ : state) recording.tracker.track_event(events::kLayoutSwitchSuccess);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrackEvent)->Repetitions(9)->ReportAggregatesOnly(true)->ThreadRange(1, 4)->UseRealTime();

// Capturing the event on the caller's thread, without the channel.
void BM_RecordEvent(benchmark::State& state) {
  Recording& recording = shared_recording();
  for (auto _ : state) benchmark::DoNotOptimize(recording.tracker.record(events::kLayoutSwitchSuccess));
}
BENCHMARK(BM_RecordEvent)->Repetitions(9)->ReportAggregatesOnly(true);

// The full event record as the worker builds it (not on the caller's thread).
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
