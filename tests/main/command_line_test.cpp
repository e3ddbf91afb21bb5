#include "main/command_line.h"

#include <gtest/gtest.h>

#include "main/instance_message.h"

namespace velutrin::app {
namespace {

using Kind = CommandLineRequest::Kind;
using Args = std::vector<std::string>;

struct RequestCase {
  Args arguments;
  std::optional<CommandLineRequest> expected;
};

TEST(CommandLine, FirstMatchingRuleGivesTheRequest) {
  const RequestCase table[] = {
      {{"velutrin"}, std::nullopt},
      {{"velutrin", "--quit-app"}, CommandLineRequest{Kind::quit, {}}},
      {{"velutrin", "--open-window=main", "--quit-app"}, CommandLineRequest{Kind::quit, {}}},
      {{"velutrin", "--open-window=main", "--start-region-capture"}, CommandLineRequest{Kind::start_region_capture, {}}},
      {{"velutrin", "--start-region-capture", "--quit-app"}, CommandLineRequest{Kind::quit, {}}},
      {{"velutrin", "--open-window=", "--open-window=   ", "--open-window= settings "},
       CommandLineRequest{Kind::open_window, "settings"}},
      {{"velutrin", "--open-window=history", "--open-window=main"}, CommandLineRequest{Kind::open_window, "history"}},
      {{"velutrin", "--QUIT-APP"}, std::nullopt},
      {{"velutrin", "--quit-app2"}, std::nullopt},
      {{"velutrin", " --quit-app"}, std::nullopt},
      {{"velutrin", "--open-window"}, std::nullopt},
      {{"velutrin", "--Open-Window=main"}, std::nullopt},
      // The program path is scanned like every other argument.
      {{"--quit-app"}, CommandLineRequest{Kind::quit, {}}},
      {{"velutrin", "--open-window=Main"}, CommandLineRequest{Kind::open_window, "Main"}},
  };
  for (const auto& row : table) {
    std::string joined;
    for (const auto& argument : row.arguments) joined += "[" + argument + "]";
    EXPECT_EQ(parse_command_line_request(row.arguments), row.expected) << joined;
  }
}

TEST(CommandLine, HelpAndUnknownOptionsAreAnsweredBeforeAnyStart) {
  using Check = CommandLineCheck::Kind;
  const struct {
    Args arguments;
    CommandLineCheck expected;
  } table[] = {
      {{"velutrin"}, {}},
      {{"velutrin", "--runtime-dir=/tmp/v", "--mode=core", "--open-window=settings"}, {}},
      {{"velutrin", "--quit-app"}, {}},
      {{"velutrin", "--start-region-capture"}, {}},
      {{"velutrin", "--touchpad-mode=disable", "--touchpad-result=/tmp/r.txt"}, {}},
      // Arguments that are not options stay ignored.
      {{"velutrin", "notes.txt", " --quit-app"}, {}},
      // The program path is not an option, whatever it is called.
      {{"--help"}, {}},
      {{"velutrin", "--help"}, {Check::show_usage, {}}},
      {{"velutrin", "-h"}, {Check::show_usage, {}}},
      {{"velutrin", "--bogus", "--help"}, {Check::show_usage, {}}},
      {{"velutrin", "--bogus"}, {Check::unknown_option, "--bogus"}},
      {{"velutrin", "--runtime-dir=/tmp/v", "--QUIT-APP", "--other"}, {Check::unknown_option, "--QUIT-APP"}},
      {{"velutrin", "--quit-app2"}, {Check::unknown_option, "--quit-app2"}},
      {{"velutrin", "--open-window"}, {Check::unknown_option, "--open-window"}},
      {{"velutrin", "-x"}, {Check::unknown_option, "-x"}},
  };
  for (const auto& row : table) {
    std::string joined;
    for (const auto& argument : row.arguments) joined += "[" + argument + "]";
    EXPECT_EQ(check_command_line(row.arguments), row.expected) << joined;
  }
  for (const std::string_view option : {"--runtime-dir=", "--open-window=", "--start-region-capture", "--quit-app",
                                        "--mode=core", "--help"}) {
    EXPECT_NE(command_line_usage().find(option), std::string::npos) << option;
  }
}

TEST(CommandLine, OnlyTheFirstModeArgumentDecidesCoreMode) {
  const std::pair<Args, bool> table[] = {
      {{"velutrin"}, false},
      {{"velutrin", "--mode=core"}, true},
      {{"velutrin", "--mode=  CORE \t"}, true},
      {{"velutrin", "--mode=corex"}, false},
      {{"velutrin", "--mode=ui", "--mode=core"}, false},
      {{"velutrin", "--mode="}, false},
      {{"velutrin", "--mode"}, false},
      {{"--mode=core"}, true},
  };
  for (const auto& [arguments, core] : table) EXPECT_EQ(parse_core_mode(arguments), core) << arguments.back();
}

TEST(CommandLine, RequestsBecomeOneArgumentForAChildStart) {
  EXPECT_EQ(request_argument({Kind::quit, {}}), "--quit-app");
  EXPECT_EQ(request_argument({Kind::start_region_capture, {}}), "--start-region-capture");
  EXPECT_EQ(request_argument({Kind::open_window, "voice_help"}), "--open-window=voice_help");
}

TEST(InstanceMessage, RoundTripsArgumentsAndFolder) {
  for (const std::string_view meant_for : {"", "0f8e2c1a-5b7d-4c3e-9a61-2d4f6b8c0e1a"}) {
    SCOPED_TRACE(meant_for);
    const InstanceMessage message{
        {"/opt/velutrin", "--open-window=settings", "ünïcode", ""}, "/home/user", std::string(meant_for)};
    const auto encoded = encode_instance_message(message);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(decode_instance_message(*encoded), message);
  }
  // Without an instance named the message is the one every earlier
  // release sends and reads: the count, each text with its length, the folder.
  const auto plain = encode_instance_message({{"v"}, "/", ""});
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, std::string("\x01\0\0\0\x01\0\0\0v\x01\0\0\0/", 14));
}

TEST(InstanceMessage, RefusesMalformedAndOversizedMessages) {
  const auto encoded = encode_instance_message({{"a", "bc"}, "/", ""});
  ASSERT_TRUE(encoded);
  EXPECT_FALSE(decode_instance_message(encoded->substr(0, encoded->size() - 1)));
  EXPECT_FALSE(decode_instance_message(*encoded + "x"));
  // An instance named with nothing, or followed by more bytes.
  EXPECT_FALSE(decode_instance_message(*encoded + std::string(4, '\0')));
  EXPECT_FALSE(decode_instance_message(*encoded + std::string("\x01\0\0\0ab", 6)));
  EXPECT_FALSE(decode_instance_message(""));
  EXPECT_FALSE(decode_instance_message(std::string("\xff\xff\xff\xff", 4)));
  EXPECT_FALSE(decode_instance_message(std::string(max_instance_message_bytes + 1, '\0')));
  EXPECT_FALSE(encode_instance_message({{std::string(max_instance_message_bytes, 'a')}, "/", ""}));
  EXPECT_FALSE(encode_instance_message({Args(max_instance_arguments + 1, "a"), "/", ""}));
}

}  // namespace
}  // namespace velutrin::app
