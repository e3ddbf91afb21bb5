// The address clean-up that every recorded text passes through: a typical
// shared link with tracking parameters, and the worst case of a 1 MB text
// that is one token (a pasted blob), which must stay cheap next to reading it.
#include <benchmark/benchmark.h>

#include <string>

#include "clipboard_manager/url_cleanup.h"

namespace velutrin::clipboard_manager {
namespace {

constexpr UrlCleanupSwitches kUtm{.trim_query = false, .utm_cleanup = true};

void BM_CleanSharedLink(benchmark::State& state) {
  const std::string link =
      "https://news.example.ru/articles/2026/12/17/some-long-article-title-in-transliteration?id=5&page=2"
      "&utm_source=telegram&utm_medium=social&utm_campaign=winter_sale&fbclid=IwAR3xYzAbCdEfGhIjKlMnOpQrStUv#comments";
  for (auto _ : state) benchmark::DoNotOptimize(clean_clipboard_url(link, kUtm));
}
BENCHMARK(BM_CleanSharedLink);

void BM_LeaveAnUntouchedSentence(benchmark::State& state) {
  const std::string sentence = "see https://x.ru/a?utm_source=tg for the details of the meeting tomorrow";
  for (auto _ : state) benchmark::DoNotOptimize(clean_clipboard_url(sentence, kUtm));
}
BENCHMARK(BM_LeaveAnUntouchedSentence);

void BM_OneMegabyteSingleToken(benchmark::State& state) {
  std::string blob = "https://x.ru/?q=";
  while (blob.size() < (1U << 20U)) blob += "abcdefghij%D0%BF";
  blob += "&utm_source=x";
  for (auto _ : state) benchmark::DoNotOptimize(clean_clipboard_url(blob, kUtm));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(blob.size()));
}
BENCHMARK(BM_OneMegabyteSingleToken);

}  // namespace
}  // namespace velutrin::clipboard_manager
