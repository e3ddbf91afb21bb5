// Page messages as the hosts read them: a message that is read has the id,
// kind, command or operation, arguments and channels the JSON says, and
// arguments that can be written out and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "common/strict_json.h"
#include "fuzz_check.h"
#include "platform/page_protocol.h"

// Reads the input as a page message, then reads the same text again as plain JSON and holds the
// two results against each other. A refused input ends the run once its error text has been
// checked. For an accepted one, the id and arguments are compared first, whichever kind of message
// it is. The checks then split by the kind held in the variant, and only an invoke has channels to
// compare.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  namespace protocol = platform::page_protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = protocol::parse_page_message(text);
  if (!message) {
    fuzz::check_error_is_clean(message.error(), text);
    return 0;
  }
  // The explicit return type keeps this a reference into message rather than a copy, so message
  // must outlive args.
  const auto& args = std::visit([](const auto& m) -> const protocol::Json& { return m.args; }, *message);
  const auto again = parse_strict_json(args.dump());
  fuzz::check(again.has_value() && *again == args, "the arguments are written out and read back unchanged");

  // The same text read as plain JSON, field by field.
  const auto json = parse_strict_json(text);
  fuzz::check(json.has_value() && json->is_object(), "a message is a JSON object");
  const auto id = std::visit([](const auto& m) { return m.id; }, *message);
  fuzz::check(protocol::as_id(json->at("id")) == id, "the id is the message's id");
  // A message without args must carry an empty object, not null.
  fuzz::check(args == (json->contains("args") ? json->at("args") : protocol::Json::object()),
              "the arguments are the message's arguments");
  if (const auto* invoke = std::get_if<protocol::InvokeMessage>(&*message)) {
    fuzz::check(json->at("kind") == "invoke", "an invoke says so");
    fuzz::check(json->at("command") == invoke->command, "the command is the message's command");
    for (const auto& [name, channel] : invoke->channels) {
      const auto& value = args.at(name);
      fuzz::check(value.is_object() && value.size() == 1 && protocol::as_id(value.at("__channel")) == channel,
                  "a channel is an argument that is only a channel id");
    }
    // The loop above shows that each listed channel is an argument; this count finds channel
    // arguments the list missed. {"__channel": 3, "x": 1} has two members and counts as 0. The
    // size and contains tests come first so that at() is not asked for a missing key.
    std::size_t channel_arguments = 0;
    for (const auto& [name, value] : args.items()) {
      channel_arguments += value.is_object() && value.size() == 1 && value.contains("__channel") &&
                                   protocol::as_id(value.at("__channel")).has_value()
                               ? 1U
                               : 0U;
    }
    fuzz::check(channel_arguments == invoke->channels.size(), "every channel argument is a channel");
  } else {
    // std::get throws if the variant holds another type, so a third kind of message needs its own
    // branch.
    const auto& window = std::get<protocol::WindowOpMessage>(*message);
    fuzz::check(json->at("kind") == "window", "a window operation says so");
    fuzz::check(json->at("op") == window.op, "the operation is the message's operation");
  }
  return 0;
}
