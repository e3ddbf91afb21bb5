// Page messages as the hosts read them: a message that is read has
// arguments that can be written out and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "common/strict_json.h"
#include "fuzz_check.h"
#include "platform/page_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  namespace protocol = platform::page_protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto message = protocol::parse_page_message(text);
  if (!message) {
    fuzz::check_error_is_clean(message.error(), text);
    return 0;
  }
  const auto& args = std::visit([](const auto& m) -> const protocol::Json& { return m.args; }, *message);
  const auto again = parse_strict_json(args.dump());
  fuzz::check(again.has_value() && *again == args, "the arguments are written out and read back unchanged");
  return 0;
}
