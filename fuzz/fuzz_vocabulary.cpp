// The speech model's token list: any text gives a bounded list or an error,
// and every named token sits at its id.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "speech/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto vocabulary = speech::parse_vocabulary(text);
  if (!vocabulary) return 0;
  fuzz::check(vocabulary->tokens.size() <= speech::kMaxTokenId + 1, "the list stays within the id limit");
  if (vocabulary->blank) {
    const auto blank = static_cast<std::size_t>(*vocabulary->blank);
    fuzz::check(blank < vocabulary->tokens.size() && vocabulary->tokens[blank] == speech::kBlankTokenText,
                "the blank token sits at its id");
  }
  return 0;
}
