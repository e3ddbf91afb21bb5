// The ordered message protocol between a page and its host (docs/page-host-protocol.md).
// Every host implementation reads page messages and writes host frames with
// these helpers, so the pages cannot tell the hosts apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/strict_json.h"

namespace velutrin::platform::page_protocol {

using Json = nlohmann::ordered_json;

// Page messages larger than this are dropped: a page has no reason to send
// more, and the host must not buffer without bound.
inline constexpr std::size_t max_page_message_bytes = 64U * 1024U * 1024U;

struct InvokeMessage {
  std::uint64_t id{0};
  std::string command;
  Json args = Json::object();
  // Top-level arguments of the form {"__channel": C}: argument key and C.
  std::vector<std::pair<std::string, std::uint64_t>> channels;
};

struct WindowOpMessage {
  std::uint64_t id{0};
  std::string op;
  Json args = Json::object();
};

using PageMessage = std::variant<InvokeMessage, WindowOpMessage>;

inline std::optional<std::uint64_t> as_id(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

// Reads one page message. A message that is not one of the two kinds, or
// lacks its id, is an error: it cannot be answered and is dropped.
inline Result<PageMessage> parse_page_message(std::string_view text) {
  if (text.size() > max_page_message_bytes) return fail("page message too large");
  // Read with the depth limit: the message's arguments are copied and
  // written out again by code that recurses, and a page could nest deep
  // enough to run the UI thread's stack out.
  auto parsed = parse_strict_json(text);
  if (!parsed || !parsed->is_object()) return fail("page message is not a JSON object");
  Json& message = *parsed;
  // `kind` as a pointer: through the iterator, GCC 12 cannot see that a found
  // member is there and warns of a null dereference.
  const auto kind_field = message.find("kind");
  const Json* kind = kind_field == message.end() ? nullptr : &*kind_field;
  const auto id_field = message.find("id");
  if (kind == nullptr || !kind->is_string() || id_field == message.end()) {
    return fail("page message without kind or id");
  }
  const auto id = as_id(*id_field);
  if (!id) return fail("page message id is not a non-negative integer");
  Json args = Json::object();
  if (const auto found = message.find("args"); found != message.end()) {
    if (!found->is_object()) return fail("page message args is not an object");
    args = std::move(*found);
  }
  if (*kind == "invoke") {
    const auto command = message.find("command");
    if (command == message.end() || !command->is_string()) return fail("invoke without command");
    InvokeMessage invoke{*id, command->get<std::string>(), std::move(args), {}};
    for (const auto& [key, value] : invoke.args.items()) {
      if (value.is_object() && value.size() == 1) {
        const auto channel = value.find("__channel");
        if (channel != value.end()) {
          if (const auto channel_id = as_id(*channel)) invoke.channels.emplace_back(key, *channel_id);
        }
      }
    }
    return invoke;
  }
  if (*kind == "window") {
    const auto op = message.find("op");
    if (op == message.end() || !op->is_string()) return fail("window message without op");
    return WindowOpMessage{*id, op->get<std::string>(), std::move(args)};
  }
  return fail("unknown page message kind");
}

inline std::string quoted(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

inline std::string base64(const std::vector<std::uint8_t>& data) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{data[i]} << 16U) | (std::uint32_t{data[i + 1]} << 8U) | data[i + 2];
    out += alphabet[(n >> 18U) & 63U];
    out += alphabet[(n >> 12U) & 63U];
    out += alphabet[(n >> 6U) & 63U];
    out += alphabet[n & 63U];
  }
  if (i < data.size()) {
    std::uint32_t n = std::uint32_t{data[i]} << 16U;
    const bool two = i + 1 < data.size();
    if (two) n |= std::uint32_t{data[i + 1]} << 8U;
    out += alphabet[(n >> 18U) & 63U];
    out += alphabet[(n >> 12U) & 63U];
    out += two ? alphabet[(n >> 6U) & 63U] : '=';
    out += '=';
  }
  return out;
}

// Host frames. JSON values passed in as text are our own compact JSON and are
// embedded as they are.
inline std::string hello_frame(std::string_view label) {
  return R"({"kind":"hello","label":)" + quoted(label) + "}";
}
inline std::string reply_json_frame(std::uint64_t id, std::string_view value_json) {
  return R"({"kind":"reply","id":)" + std::to_string(id) + R"(,"ok":true,"value":)" + std::string(value_json) + "}";
}
inline std::string reply_bytes_frame(std::uint64_t id, const std::vector<std::uint8_t>& data) {
  return R"({"kind":"reply","id":)" + std::to_string(id) + R"(,"ok":true,"bytes":")" + base64(data) + "\"}";
}
inline std::string reply_error_frame(std::uint64_t id, std::string_view text) {
  return R"({"kind":"reply","id":)" + std::to_string(id) + R"(,"ok":false,"error":)" + quoted(text) + "}";
}
inline std::string event_frame(std::string_view event, std::string_view payload_json) {
  return R"({"kind":"event","event":)" + quoted(event) + R"(,"payload":)" + std::string(payload_json) + "}";
}
inline std::string channel_frame(std::uint64_t channel, std::string_view payload_json) {
  return R"({"kind":"channel","channel":)" + std::to_string(channel) + R"(,"payload":)" + std::string(payload_json) +
         "}";
}

// True when `text` is one complete JSON value; hosts check payloads handed to
// them before embedding them in a frame.
inline bool is_json(std::string_view text) { return Json::accept(text); }

// The page-side port of the Windows web view, for hosts that are not it. It
// expects a transport script that defines `velutrinTransportSend(text)` and
// calls `deliver(text)` for each host frame. Frames that arrive before the
// page listens are kept and handed to its first listener.
inline constexpr std::string_view port_script_head = R"JS((() => {
  if (window.chrome && window.chrome.webview) return;
  const listeners = [];
  const early = [];
  const dispatch = (text) => {
    for (const listener of listeners.slice()) {
      try { listener({ data: text }); } catch (error) { console.error(error); }
    }
  };
  const deliver = (text) => { if (listeners.length === 0) early.push(text); else dispatch(text); };
  let velutrinTransportSend = () => {};
  const webview = Object.freeze({
    postMessage: (message) => velutrinTransportSend(typeof message === 'string' ? message : JSON.stringify(message)),
    addEventListener: (type, listener) => {
      if (type !== 'message' || typeof listener !== 'function') return;
      listeners.push(listener);
      if (listeners.length === 1 && early.length > 0) {
        queueMicrotask(() => { for (const text of early.splice(0)) dispatch(text); });
      }
    },
    removeEventListener: (type, listener) => {
      const index = listeners.indexOf(listener);
      if (index >= 0) listeners.splice(index, 1);
    },
  });
  if (!window.chrome) window.chrome = {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });
)JS";
inline constexpr std::string_view port_script_tail = "\n})();\n";

}  // namespace velutrin::platform::page_protocol
