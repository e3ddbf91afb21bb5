// What a host does with one message from a page, whatever carries it: an
// invoke goes to the program's handler with a reply that answers exactly once
// (rejected as not found when no command takes it), a window operation is
// checked against the grants and answered at once. Replies and channel
// messages go back through the host's frame sender to the page load that
// asked, so a reloaded page never sees an answer meant for its predecessor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/host.h"
#include "platform/page_protocol.h"
#include "platform/page_window_ops.h"

namespace velutrin::platform {

// One page load of one window.
struct PageLoad {
  std::string label;
  std::uint64_t generation{0};
};

// Hands a host frame to the page load it is meant for. Called from any
// thread; the host posts the delivery to its UI thread and drops the frame
// when that load is gone.
using FrameSender = std::function<void(const PageLoad& load, std::string frame)>;

class PageFrameSink final : public Reply::Sink {
 public:
  PageFrameSink(FrameSender send, PageLoad load, std::uint64_t id)
      : send_(std::move(send)), load_(std::move(load)), id_(id) {}
  void json(std::string json_text) override { send_(load_, page_protocol::reply_json_frame(id_, json_text)); }
  void bytes(std::vector<std::uint8_t> data) override { send_(load_, page_protocol::reply_bytes_frame(id_, data)); }
  void error(std::string text) override { send_(load_, page_protocol::reply_error_frame(id_, text)); }

 private:
  FrameSender send_;
  PageLoad load_;
  std::uint64_t id_;
};

// Everything a host knows when one of its pages speaks.
struct PageMessageContext {
  Host& host;
  const PageGrants& grants;
  const InvokeHandler& invoke_handler;
  const FrameSender& send;
  PageLoad load;
  PageWindowFacts facts;
};

// Carries out one page message. A message that cannot be read is dropped:
// without an id it cannot be answered. Runs on the UI thread.
inline void route_page_message(const PageMessageContext& context, std::string_view text) {
  namespace protocol = page_protocol;
  auto message = protocol::parse_page_message(text);
  if (!message) return;
  if (auto* invoke_message = std::get_if<protocol::InvokeMessage>(&*message)) {
    Invoke invoke;
    invoke.command = invoke_message->command;
    invoke.args_json = invoke_message->args.dump();
    invoke.window_label = context.load.label;
    invoke.reply = Reply(std::make_shared<PageFrameSink>(context.send, context.load, invoke_message->id));
    for (const auto& [key, channel] : invoke_message->channels) {
      invoke.channels.emplace(key, Channel([send = context.send, load = context.load, channel](std::string payload) {
                                send(load, protocol::channel_frame(channel, payload));
                              }));
    }
    const Reply answer = invoke.reply;
    const bool taken = context.invoke_handler && context.invoke_handler(std::move(invoke));
    if (!taken) answer.reject(command_not_found_text(invoke_message->command));
    return;
  }
  const auto& op = std::get<protocol::WindowOpMessage>(*message);
  const auto result =
      perform_page_window_op(context.host, context.grants, context.load.label, op.op, op.args, context.facts);
  context.send(context.load, result ? protocol::reply_json_frame(op.id, *result)
                                    : protocol::reply_error_frame(op.id, result.error()));
}

}  // namespace velutrin::platform
