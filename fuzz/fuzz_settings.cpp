// The settings file decoder: a record read from any text is written and read
// back unchanged, normalising twice changes nothing more, and errors never
// show the token.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/defaults.h"
#include "config/normalize.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  static const config::AppConfig defaults = config::default_app_config("en");
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto config = config::parse_app_config(text, defaults);
  if (!config) {
    fuzz::check_error_is_clean(config.error(), text);
    return 0;
  }
  const auto again = config::parse_app_config(config::app_config_to_pretty_json(*config), defaults);
  fuzz::check(again.has_value() && *again == *config, "a written record reads back as written");
  config::normalize_app_config(*config);
  config::AppConfig twice = *config;
  config::normalize_app_config(twice);
  fuzz::check(twice == *config, "normalising a normalised record changes nothing");
  return 0;
}
