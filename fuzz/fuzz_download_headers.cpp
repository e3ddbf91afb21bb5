// The model mirror's size headers and the plan made of them: a range read
// lies inside its total, and a resume starts exactly where the file ends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model_download/download_response.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velutrin;
  using model_download::DownloadPlan;
  if (size < 10) return 0;
  // Eight bytes of the partial file's length, two of the status, then the
  // header value.
  std::uint64_t existing = 0;
  for (std::size_t i = 0; i < 8; ++i) existing = (existing << 8) | data[i];
  existing %= 1U << 20U;
  const int status = 200 + (data[8] << 8 | data[9]) % 400;
  const std::string_view header(reinterpret_cast<const char*>(data + 10), size - 10);

  if (const auto range = model_download::parse_content_range(header)) {
    fuzz::check(range->first <= range->last && range->last < range->total, "a range lies inside its total");
    const std::string written = "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
                                std::to_string(range->total);
    fuzz::check(model_download::parse_content_range(written) == range, "a written range reads back");
  }
  const auto clean = model_download::clean_header({{"Content-Range", std::string(header)}}, "content-range");
  const auto length = model_download::content_length_header({{"Content-Length", std::string(header)}});
  const auto plan = model_download::classify_download_response(existing, status, clean, length);
  if (plan && plan->kind == DownloadPlan::Kind::resume) {
    const auto range = model_download::parse_content_range(*clean);
    fuzz::check(existing > 0 && status == 206 && range && range->first == existing, "a resume starts at the file's end");
    fuzz::check(!length || *length == range->length(), "a resumed body is as long as its range");
  }
  return 0;
}
