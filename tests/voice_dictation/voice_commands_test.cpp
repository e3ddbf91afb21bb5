// The dictation commands as a page calls them, through the dispatcher.
#include "voice_dictation/voice_commands.h"

#include <gtest/gtest.h>


#include "dictation_fixture.h"
#include "platform/threads.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::voice_dictation::testing {
namespace {

using Answer = velutrin::testing::FakeHost::AnswerHandle;

class VoiceCommands : public DictationFixture {
 protected:
  void SetUp() override { host.set_invoke_handler(dispatcher.handler()); }

  // For commands that answer on the UI thread before the call returns.
  Answer call(std::string_view command) { return host.invoke("voice_prompt", command, "{}"); }

  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  velutrin::testing::FakeHost host;
};

TEST_F(VoiceCommands, TheStatusAndTheCancelAnswerThePage) {
  install_model();
  make();
  ASSERT_TRUE(register_voice_commands(dispatcher, *dictation));
  press();
  // The status runs off the UI thread; its operation is called here directly
  // so the answer is read on the thread that made it.
  const commands::CommandEntry* entry = dispatcher.find("get_voice_status");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->route, commands::Route::async);
  EXPECT_EQ(entry->pool, commands::Pool::window_workers);
  EXPECT_EQ(entry->failure_prefix, "Voice status worker failed: ");
  const auto status = entry->operation(commands::Args{}, commands::CallContext{});
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(std::get<std::string>(*status),
            "{\"model_installed\":true,\"partial_download_present\":false,\"partial_download_bytes\":0,"
            "\"partial_download_total\":0,\"model_loaded\":true,\"model_loading\":false,\"voice_enabled\":true,"
            "\"starting\":true,\"recording\":true,\"transcribing\":false,\"downloading\":false,\"error\":null}");

  const Answer cancelled = call("cancel_voice_recording");
  ASSERT_TRUE(cancelled->json);
  EXPECT_EQ(*cancelled->json, "null");
  settle();
  EXPECT_FALSE(microphone.stream_open());
  EXPECT_FALSE(dictation->voice_status().recording);
}

}  // namespace
}  // namespace velutrin::voice_dictation::testing
