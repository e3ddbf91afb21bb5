// The message a later launch hands to the running instance: what decodes
// encodes back to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "main/instance_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto message = app::decode_instance_message(bytes);
  if (!message) return 0;
  const auto encoded = app::encode_instance_message(*message);
  fuzz::check(encoded.has_value() && *encoded == bytes, "a decoded message encodes to the same bytes");
  return 0;
}
