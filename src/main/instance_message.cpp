#include "main/instance_message.h"

#include <cstdint>

namespace velutrin::app {
namespace {

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> static_cast<unsigned>(shift)) & 0xFFU);
}

bool take_u32(std::string_view& in, std::uint32_t& value) {
  if (in.size() < 4) return false;
  value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8U * i);
  }
  in.remove_prefix(4);
  return true;
}

bool take_text(std::string_view& in, std::string& text) {
  std::uint32_t length = 0;
  if (!take_u32(in, length) || length > in.size()) return false;
  text.assign(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

}  // namespace

Result<std::string> encode_instance_message(const InstanceMessage& message) {
  if (message.arguments.size() > max_instance_arguments) return fail("too many arguments to hand over");
  std::string out;
  put_u32(out, static_cast<std::uint32_t>(message.arguments.size()));
  for (const auto& argument : message.arguments) {
    if (argument.size() > max_instance_message_bytes) return fail("arguments too long to hand over");
    put_u32(out, static_cast<std::uint32_t>(argument.size()));
    out += argument;
  }
  if (message.working_folder.size() > max_instance_message_bytes) return fail("working folder too long to hand over");
  put_u32(out, static_cast<std::uint32_t>(message.working_folder.size()));
  out += message.working_folder;
  if (!message.meant_for.empty()) {
    if (message.meant_for.size() > max_instance_message_bytes) return fail("instance name too long to hand over");
    put_u32(out, static_cast<std::uint32_t>(message.meant_for.size()));
    out += message.meant_for;
  }
  if (out.size() > max_instance_message_bytes) return fail("arguments too long to hand over");
  return out;
}

Result<InstanceMessage> decode_instance_message(std::string_view bytes) {
  if (bytes.size() > max_instance_message_bytes) return fail("instance message too long");
  std::uint32_t count = 0;
  if (!take_u32(bytes, count) || count > max_instance_arguments) return fail("instance message malformed");
  InstanceMessage message;
  message.arguments.resize(count);
  for (auto& argument : message.arguments) {
    if (!take_text(bytes, argument)) return fail("instance message malformed");
  }
  if (!take_text(bytes, message.working_folder)) return fail("instance message malformed");
  if (!bytes.empty() && (!take_text(bytes, message.meant_for) || message.meant_for.empty() || !bytes.empty())) {
    return fail("instance message malformed");
  }
  return message;
}

}  // namespace velutrin::app
