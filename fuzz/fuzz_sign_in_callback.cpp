// The browser's request to the sign-in listener: a code is never empty, it
// is accepted only with the state this sign-in expects, and neither the page
// nor an error shows the planted code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/login_callback.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kState = "0f8e0c2a-5b1d-4a7e-9c3f-2d4b6a8c0e1f";
  const auto outcome = api::parse_login_callback(request, kState);
  if (outcome) {
    fuzz::check(!outcome->empty(), "a code is never empty");
    constexpr std::string_view kOtherState = "0f8e0c2a-5b1d-4a7e-9c3f-2d4b6a8c0e10";
    fuzz::check(!api::parse_login_callback(request, kOtherState).has_value() &&
                    !api::parse_login_callback(request, "").has_value(),
                "a code is accepted only with the expected state");
  } else {
    fuzz::check(outcome.error().find(fuzz::kPlantedSecret) == std::string::npos, "an error shows no code");
  }
  const std::string page = api::login_callback_response(outcome);
  fuzz::check(page.find(fuzz::kPlantedSecret) == std::string::npos, "the page shows no code");
  return 0;
}
