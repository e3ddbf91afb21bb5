// Reading the mirror's answers to the model download: the size headers and
// what to do with an answer to a (ranged) request for the archive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/http.h"

namespace velutrin::model_download {

// A satisfied range "bytes first-last/total".
struct ContentRange {
  std::uint64_t first{0};
  std::uint64_t last{0};
  std::uint64_t total{0};

  [[nodiscard]] std::uint64_t length() const { return last - first + 1; }
  friend bool operator==(const ContentRange&, const ContentRange&) = default;
};

// "bytes a-b/T" with a <= b < T. Not "bytes */T", not a total of "*": a
// range that does not fit inside its total says nothing about where its
// bytes belong.
[[nodiscard]] std::optional<ContentRange> parse_content_range(std::string_view text);
// "bytes */T": T, the answer to a range past the end.
[[nodiscard]] std::optional<std::uint64_t> parse_unsatisfied_content_range(std::string_view text);
// A header's value when every byte is a tab or printable ASCII; anything
// else is treated as absent.
[[nodiscard]] std::optional<std::string> clean_header(const std::vector<platform::HttpHeader>& headers,
                                                      std::string_view name);
// Content-Length as an unsigned decimal (a leading "+" allowed).
[[nodiscard]] std::optional<std::uint64_t> content_length_header(const std::vector<platform::HttpHeader>& headers);

// "404 Not Found"; a code without a standard phrase is written alone.
[[nodiscard]] std::string http_status_text(int status);

struct DownloadPlan {
  enum class Kind { fresh, resume, restart, complete };
  Kind kind{Kind::fresh};
  // fresh: the expected length (0 when unknown); resume: the expected total.
  std::uint64_t size{0};

  friend bool operator==(const DownloadPlan&, const DownloadPlan&) = default;
};

// `existing` is the length of the partial file when the request was made.
// A 206 must say where its bytes start: without a readable Content-Range the
// bytes could belong anywhere, so the download starts again; so it does when
// the body's length is not the range's.
[[nodiscard]] Result<DownloadPlan> classify_download_response(std::uint64_t existing, int status,
                                                              const std::optional<std::string>& content_range,
                                                              std::optional<std::uint64_t> content_length);

}  // namespace velutrin::model_download
