// Reading the messages a page sends to its host.
#include "platform/page_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace velutrin::platform::page_protocol {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(PageMessage, InvokeWithItsArgumentsAndChannels) {
  const auto message = parse_page_message(
      R"({"kind":"invoke","id":7,"command":"get_history","args":{"limit":3,"onProgress":{"__channel":12}}})");
  ASSERT_TRUE(message.has_value()) << message.error();
  const auto& invoke = std::get<InvokeMessage>(*message);
  EXPECT_EQ(invoke.id, 7U);
  EXPECT_EQ(invoke.command, "get_history");
  EXPECT_EQ(invoke.args.dump(), R"({"limit":3,"onProgress":{"__channel":12}})");
  ASSERT_EQ(invoke.channels.size(), 1U);
  EXPECT_EQ(invoke.channels.front(), (std::pair<std::string, std::uint64_t>{"onProgress", 12}));
}

// Only an argument that is nothing but a channel id is a channel: one that
// also holds other members is an ordinary argument, passed on whole.
TEST(PageMessage, AnArgumentWithAChannelIdAndMoreIsNotAChannel) {
  const auto message = parse_page_message(
      R"({"kind":"invoke","id":8,"command":"c","args":{"onProgress":{"__channel":4,"label":"model"},)"
      R"("plain":{"__channel":5}}})");
  ASSERT_TRUE(message.has_value()) << message.error();
  const auto& invoke = std::get<InvokeMessage>(*message);
  EXPECT_EQ(invoke.args.dump(), R"({"onProgress":{"__channel":4,"label":"model"},"plain":{"__channel":5}})");
  ASSERT_EQ(invoke.channels.size(), 1U);
  EXPECT_EQ(invoke.channels.front(), (std::pair<std::string, std::uint64_t>{"plain", 5}));
}

// A page could nest its arguments deeper than the UI thread's stack reaches
// when they are copied and written out again; such a message is dropped as
// unreadable, while ordinary depths pass.
TEST(PageMessage, NestingIsLimitedBeforeAnythingRecurses) {
  const std::string head = R"({"kind":"invoke","id":1,"command":"c","args":{"deep":)";
  const auto shallow = parse_page_message(head + nested_arrays(200) + "}}");
  ASSERT_TRUE(shallow.has_value()) << shallow.error();
  EXPECT_EQ(std::get<InvokeMessage>(*shallow).args.dump().size(), 2U * 200U + 9U);
  for (const std::string& deep : {head + nested_arrays(100'000) + "}}",
                                  R"({"kind":"window","id":1,"op":"x","args":{"a":)" + nested_arrays(100'000) + "}}"}) {
    const auto message = parse_page_message(deep);
    ASSERT_FALSE(message.has_value());
    EXPECT_EQ(message.error(), "page message is not a JSON object");
  }
}

}  // namespace
}  // namespace velutrin::platform::page_protocol
