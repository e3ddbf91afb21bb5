// A page message reaches the program's command handler or the window
// operations, and every call gets exactly one reply frame, addressed to the
// page load that asked.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/page_router.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::platform {
namespace {

struct Sent {
  PageLoad load;
  std::string frame;
};

class PageRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.on_ui_thread = true;
    ASSERT_TRUE(host.create_window(testing::window_spec("screenshot_editor", true, "Screenshot")));
    ASSERT_TRUE(host.create_window(testing::window_spec("settings", true)));
    grants = {{"screenshot_editor", {"is_visible", "inner_size", "title", "set_always_on_top"}}};
  }

  void route(std::string_view label, std::string_view text, std::uint64_t generation = 7) {
    route_page_message(
        PageMessageContext{host, grants, handler, send, PageLoad{std::string(label), generation}, facts}, text);
  }

  [[nodiscard]] std::vector<std::string> frames() const {
    std::vector<std::string> out;
    for (const auto& item : sent) out.push_back(item.frame);
    return out;
  }

  testing::FakeHost host;
  PageGrants grants;
  PageWindowFacts facts{true, "Screenshot"};
  std::vector<Invoke> taken;
  InvokeHandler handler = [this](Invoke invoke) {
    if (invoke.command == "missing") return false;
    taken.push_back(std::move(invoke));
    return true;
  };
  std::vector<Sent> sent;
  FrameSender send = [this](const PageLoad& load, std::string frame) { sent.push_back({load, std::move(frame)}); };
};

TEST_F(PageRouterTest, AnInvokeReachesTheHandlerAndIsAnsweredOnceToTheLoadThatAsked) {
  route("settings", R"({"kind":"invoke","id":4,"command":"get_app_config","args":{"onProgress":{"__channel":9},"x":1}})");
  ASSERT_EQ(taken.size(), 1U);
  EXPECT_EQ(taken[0].command, "get_app_config");
  EXPECT_EQ(taken[0].window_label, "settings");
  EXPECT_EQ(taken[0].args_json, R"({"onProgress":{"__channel":9},"x":1})");
  ASSERT_TRUE(taken[0].channels.contains("onProgress"));
  taken[0].channels.at("onProgress").send(R"({"percent":50})");
  taken[0].reply.resolve_json(R"({"ok":1})");
  taken[0].reply.reject("too late");
  EXPECT_EQ(frames(), (std::vector<std::string>{R"({"kind":"channel","channel":9,"payload":{"percent":50}})",
                                                R"({"kind":"reply","id":4,"ok":true,"value":{"ok":1}})"}));
  for (const auto& item : sent) {
    EXPECT_EQ(item.load.label, "settings");
    EXPECT_EQ(item.load.generation, 7U);
  }
}

TEST_F(PageRouterTest, UnknownAndAbandonedCallsStillGetTheirOneReply) {
  route("settings", R"({"kind":"invoke","id":1,"command":"missing","args":{}})");
  route("settings", R"({"kind":"invoke","id":2,"command":"dropped"})");
  taken.clear();  // the handler lets go of the call without answering it
  route("settings", R"({"kind":"invoke","id":3,"command":"bytes"})");
  taken.back().reply.resolve_bytes({0x01, 0x02, 0xFF});
  EXPECT_EQ(frames(), (std::vector<std::string>{
                          R"({"kind":"reply","id":1,"ok":false,"error":"Command missing not found"})",
                          R"({"kind":"reply","id":2,"ok":false,"error":"Command failed: no answer"})",
                          R"({"kind":"reply","id":3,"ok":true,"bytes":"AQL/"})"}));
}

TEST_F(PageRouterTest, WindowOperationsFollowTheGrantsOfTheAskingWindow) {
  route("screenshot_editor", R"({"kind":"window","id":5,"op":"title"})");
  route("screenshot_editor", R"({"kind":"window","id":6,"op":"set_always_on_top","args":{"alwaysOnTop":true}})");
  route("screenshot_editor", R"({"kind":"window","id":7,"op":"set_always_on_top","args":{"alwaysOnTop":"yes"}})");
  route("settings", R"({"kind":"window","id":8,"op":"title"})");
  route("screenshot_editor", R"({"kind":"window","id":9,"op":"hide"})");
  EXPECT_EQ(frames(),
            (std::vector<std::string>{
                R"({"kind":"reply","id":5,"ok":true,"value":"Screenshot"})",
                R"({"kind":"reply","id":6,"ok":true,"value":null})",
                R"({"kind":"reply","id":7,"ok":false,"error":"invalid args `alwaysOnTop` for window.set_always_on_top: expected a boolean"})",
                R"({"kind":"reply","id":8,"ok":false,"error":"window.title not allowed on window 'settings'"})",
                R"({"kind":"reply","id":9,"ok":false,"error":"window.hide not allowed on window 'screenshot_editor'"})"}));
  EXPECT_TRUE(host.window("screenshot_editor")->always_on_top);
  EXPECT_TRUE(host.window("screenshot_editor")->visible) << "the refused hide did nothing";
  EXPECT_TRUE(taken.empty()) << "window operations never reach the program's commands";
}

TEST_F(PageRouterTest, MessagesThatCannotBeAnsweredAreDropped) {
  for (const std::string_view text : {"", "not json", "[1,2]", R"({"kind":"invoke","command":"x"})",
                                      R"({"kind":"invoke","id":-1,"command":"x"})", R"({"kind":"invoke","id":1})",
                                      R"({"kind":"shout","id":1})", R"({"kind":"invoke","id":1,"command":"x","args":[]})"}) {
    route("settings", text);
  }
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(taken.empty());
}

}  // namespace
}  // namespace velutrin::platform
