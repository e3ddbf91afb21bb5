// The message a later launch hands to the running instance: its argument
// list and working folder. Length-prefixed UTF-8, bounded in size.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velutrin::app {

inline constexpr std::size_t max_instance_message_bytes = 64U * 1024U;
inline constexpr std::size_t max_instance_arguments = 256;

struct InstanceMessage {
  std::vector<std::string> arguments;
  std::string working_folder;
  // The instance this launch was started for (see `instance_id`); empty:
  // whichever runs. Sent only when set, so other messages read as before.
  std::string meant_for;
  friend bool operator==(const InstanceMessage&, const InstanceMessage&) = default;
};

// Fails when the message would exceed the bounds.
Result<std::string> encode_instance_message(const InstanceMessage& message);
// Fails on anything malformed: short, long, trailing bytes, too many parts.
Result<InstanceMessage> decode_instance_message(std::string_view bytes);

}  // namespace velutrin::app
