// The speech model's load as a quit meets it: the load runs on a thread of
// its own inside the runtime, where nothing can stop it, so a quit gives it
// up instead of waiting. The loader here is the program's own, held at a
// gate for as long as the test needs the load to be under way.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/threads.h"
#include "voice_dictation/engine_transcriber.h"

namespace velutrin::voice_dictation {
namespace {

// Bounds only a failing run: a load that was given up answers at once.
constexpr auto kFailingRunLimit = std::chrono::seconds(60);

const std::filesystem::path kModel = std::filesystem::path(VELUTRIN_SPEECH_TEST_MODELS) / "base";

class HeldLoad {
 public:
  EngineTranscriber::ModelLoader loader() {
    return [this](const std::filesystem::path& model_dir) {
      ++calls_;
      started_.set_value();
      gate_.wait();
      return EngineTranscriber::load_model_for_dictation(model_dir);
    };
  }
  void wait_until_started() { started_.get_future().wait(); }
  void open() { open_.set_value(); }
  [[nodiscard]] int calls() const { return calls_.load(); }

 private:
  std::atomic<int> calls_{0};
  std::promise<void> started_;
  std::promise<void> open_;
  std::shared_future<void> gate_{open_.get_future().share()};
};

TEST(EngineTranscriberLoad, TheLoadedModelIsTheLoadersAndTheThreadEndsWithIt) {
  const auto spawner = platform::make_system_spawner();
  AbandonedThreads abandoned;
  {
    EngineTranscriber transcriber(kModel, {*spawner, abandoned}, nullptr);
    ASSERT_TRUE(transcriber.load());
    EXPECT_TRUE(transcriber.model_loaded());
    EXPECT_FALSE(transcriber.model_loading());
  }
  EXPECT_FALSE(abandoned.any_running());
}

TEST(EngineTranscriberLoad, AQuitGivesUpTheLoadUnderWayAndEveryLaterOneWithoutWaitingForTheRuntime) {
  const auto spawner = platform::make_system_spawner();
  AbandonedThreads abandoned;
  HeldLoad held;
  {
    std::vector<std::string> events;
    EngineTranscriber transcriber(
        kModel, {*spawner, abandoned},
        [&events](std::string_view event, std::string_view) { events.emplace_back(event); }, {}, held.loader());
    auto waiting = std::async(std::launch::async, [&transcriber] { return transcriber.load(); });
    held.wait_until_started();
    EXPECT_TRUE(transcriber.model_loading());

    transcriber.abandon_load();
    const bool answered = waiting.wait_for(kFailingRunLimit) == std::future_status::ready;
    if (!answered) held.open();
    ASSERT_TRUE(answered) << "the load's caller waited for the runtime";
    const Status given_up = waiting.get();
    ASSERT_FALSE(given_up);
    EXPECT_EQ(given_up.error(), "Failed to load voice model: Velutrin is quitting");
    EXPECT_FALSE(transcriber.model_loading());
    // A transcription after the quit began asks for no new load.
    const std::vector<float> second(16000, 0.0F);
    EXPECT_FALSE(transcriber.transcribe(second, 16000, 1));
    EXPECT_EQ(held.calls(), 1);
    EXPECT_TRUE(events.empty()) << "the pages heard of a load the quit gave up";
  }
  // The transcriber went while its load still runs: the load's thread is
  // kept until it ends on its own.
  EXPECT_TRUE(abandoned.any_running());
  held.open();
  const auto limit = std::chrono::steady_clock::now() + kFailingRunLimit;
  while (abandoned.any_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  EXPECT_FALSE(abandoned.any_running());
}

}  // namespace
}  // namespace velutrin::voice_dictation
