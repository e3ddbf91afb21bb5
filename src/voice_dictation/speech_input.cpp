#include "voice_dictation/speech_input.h"

#include <cmath>

#include "common/unicode.h"
#include "common/utf.h"

namespace velutrin::voice_dictation {
namespace {

// The word without leading and trailing characters that are neither
// alphanumeric nor an apostrophe, lower-cased.
std::string word_key(std::string_view word) {
  const std::u32string chars = utf8_to_utf32(word);
  const auto keeps = [](char32_t c) { return unicode::is_alphanumeric(c) || c == U'\'' || c == U'\u2019'; };
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && !keeps(chars[begin])) ++begin;
  while (end > begin && !keeps(chars[end - 1])) --end;
  return unicode::to_lower(utf32_to_utf8(std::u32string_view(chars).substr(begin, end - begin)));
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string current;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t c = decode_utf8(text, pos);
    if (pos == start) ++pos;  // never stall on a bad byte
    if (unicode::is_white_space(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else {
      current.append(text.substr(start, pos - start));
    }
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

}  // namespace

std::vector<float> mix_to_mono(std::span<const float> interleaved, std::uint16_t channels) {
  const std::size_t group = channels == 0 ? 1 : channels;
  std::vector<float> mono;
  mono.reserve((interleaved.size() + group - 1) / group);
  for (std::size_t i = 0; i < interleaved.size(); i += group) {
    const std::size_t count = std::min(group, interleaved.size() - i);
    float sum = 0.0F;
    for (std::size_t c = 0; c < count; ++c) sum += interleaved[i + c];
    mono.push_back(sum / static_cast<float>(count));
  }
  return mono;
}

std::vector<float> resample_to_model_rate(std::span<const float> mono, std::uint32_t rate) {
  if (rate == 0 || mono.empty()) return {};
  if (rate == kModelSampleRate) return {mono.begin(), mono.end()};
  const double ratio = static_cast<double>(kModelSampleRate) / static_cast<double>(rate);
  const auto length = static_cast<std::size_t>(std::round(static_cast<double>(mono.size()) * ratio));
  std::vector<float> out;
  out.reserve(length);
  const std::size_t last = mono.size() - 1;
  for (std::size_t i = 0; i < length; ++i) {
    const double position = static_cast<double>(i) / ratio;
    const auto k = static_cast<std::size_t>(std::floor(position));
    const float a = mono[std::min(k, last)];
    const float b = mono[std::min(k + 1, last)];
    const auto f = static_cast<float>(position - static_cast<double>(k));
    out.push_back(b * f + (1.0F - f) * a);
  }
  return out;
}

std::vector<float> model_input(std::span<const float> interleaved, std::uint32_t rate, std::uint16_t channels) {
  const std::vector<float> resampled = resample_to_model_rate(mix_to_mono(interleaved, channels), rate);
  // Padding alone is no utterance: the model would hear nothing in it.
  if (resampled.empty()) return {};
  std::vector<float> padded(kUtterancePadding, 0.0F);
  padded.insert(padded.end(), resampled.begin(), resampled.end());
  padded.insert(padded.end(), kUtterancePadding, 0.0F);
  return padded;
}

std::string tidy_transcript(std::string_view text) {
  std::string tidy;
  std::string run_key;
  int run = 0;
  for (const std::string& word : split_words(text)) {
    const std::string key = word_key(word);
    if (!key.empty()) {
      if (key == run_key) {
        ++run;
      } else {
        run_key = key;
        run = 1;
      }
      if (run >= 3) continue;
    }
    if (!tidy.empty()) tidy += ' ';
    tidy += word;
  }
  return tidy;
}

}  // namespace velutrin::voice_dictation
