/*
 * Cuts interleaved float audio into phrases, frame by frame, with two states. While idle, silent
 * frames only circulate in the preroll ring; the first loud frame copies that ring into a new
 * segment and opens a phrase. From then on loud and silent frames alike are appended, until a long
 * enough run of silence ends the phrase and returns the state to idle. State carries over between
 * push() calls, so a phrase may span many buffers, and flush() hands out one still open when the
 * recording ends. Nothing here locks, so callers on different threads must serialize their calls.
 */
#include "voice_dictation/live_segmenter.h"

#include <algorithm>
#include <cmath>

namespace velutrin::voice_dictation {
namespace {

// Rounds up, so a limit is never shorter than asked: 250 ms at 11025 Hz is 2756.25 frames and
// gives 2757. The minimum of 1 keeps the ring's modulo from dividing by zero even at rate 0.
std::size_t ceil_frames(std::uint32_t rate, std::uint64_t ms) {
  const std::uint64_t frames = (std::uint64_t{rate} * ms + 999U) / 1000U;
  return std::max<std::size_t>(1, static_cast<std::size_t>(frames));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

SegmenterLimits SegmenterLimits::at_rate(std::uint32_t rate) {
  return {ceil_frames(rate, 500), ceil_frames(rate, 250), ceil_frames(rate, 160), ceil_frames(rate, 220)};
}

LiveSegmenter::LiveSegmenter(std::uint32_t rate, std::uint16_t channels)
    : limits_(SegmenterLimits::at_rate(rate)), frame_len_(std::max<std::size_t>(1, channels)) {
  preroll_.resize(limits_.preroll_frames * frame_len_);
}

bool LiveSegmenter::silent(const float* frame) const {
  for (std::size_t i = 0; i < frame_len_; ++i) {
    // A NaN fails the comparison and so counts as silent.
    if (std::fabs(frame[i]) > kSilenceThreshold) return false;
  }
  return true;
}

// Until the ring is full, the frame goes into the slot after the newest; after that it overwrites
// the oldest, and the start moves on by one.
void LiveSegmenter::push_preroll(const float* frame) {
  std::size_t slot = 0;
  if (preroll_frames_ < limits_.preroll_frames) {
    slot = (preroll_start_ + preroll_frames_) % limits_.preroll_frames;
    ++preroll_frames_;
  } else {
    slot = preroll_start_;
    preroll_start_ = (preroll_start_ + 1) % limits_.preroll_frames;
  }
  std::copy_n(frame, frame_len_, preroll_.begin() + static_cast<std::ptrdiff_t>(slot * frame_len_));
}

// Cuts only the silence beyond the trailing allowance. At 16 kHz a phrase closed after 8000 silent
// frames loses 4000 and keeps 4000; one flushed after 1000 loses nothing, since the min() stops
// the unsigned subtraction from wrapping.
std::vector<float> LiveSegmenter::take_segment() {
  const std::size_t excess = silence_run_ - std::min(limits_.trailing_silence_frames, silence_run_);
  const std::size_t drop = std::min(segment_.size(), excess * frame_len_);
  std::vector<float> kept(segment_.begin(), segment_.end() - static_cast<std::ptrdiff_t>(drop));
  return kept;
}

void LiveSegmenter::close() {
  segment_.clear();
  speech_frames_ = 0;
  silence_run_ = 0;
  in_speech_ = false;
  preroll_start_ = 0;
  preroll_frames_ = 0;
}

void LiveSegmenter::push(std::span<const float> samples, std::vector<std::vector<float>>& out) {
  const std::size_t frames = samples.size() / frame_len_;
  for (std::size_t f = 0; f < frames; ++f) {
    const float* frame = samples.data() + f * frame_len_;
    if (silent(frame)) {
      if (!in_speech_) {
        push_preroll(frame);
        continue;
      }
      segment_.insert(segment_.end(), frame, frame + frame_len_);
      if (++silence_run_ < limits_.end_silence_frames) continue;
      // Only loud frames count here, added up across short pauses. At 16 kHz a phrase with fewer
      // than 3520 of them, such as a click, is dropped.
      if (speech_frames_ >= limits_.min_speech_frames) {
        if (auto kept = take_segment(); !kept.empty()) out.push_back(std::move(kept));
      }
      close();
      continue;
    }
    if (!in_speech_) {
      segment_.clear();
      // Starts at the oldest slot, so the silence comes out in the order it was heard.
      for (std::size_t i = 0; i < preroll_frames_; ++i) {
        const std::size_t slot = (preroll_start_ + i) % limits_.preroll_frames;
        const auto begin = preroll_.begin() + static_cast<std::ptrdiff_t>(slot * frame_len_);
        segment_.insert(segment_.end(), begin, begin + static_cast<std::ptrdiff_t>(frame_len_));
      }
      preroll_start_ = 0;
      preroll_frames_ = 0;
      in_speech_ = true;
      speech_frames_ = 0;
      silence_run_ = 0;
    }
    segment_.insert(segment_.end(), frame, frame + frame_len_);
    ++speech_frames_;
    silence_run_ = 0;
  }
}

std::optional<std::vector<float>> LiveSegmenter::flush() {
  std::optional<std::vector<float>> result;
  // Unlike push(), this does not ask for min_speech_frames: a single loud frame is enough.
  if (in_speech_ && speech_frames_ > 0) {
    if (auto kept = take_segment(); !kept.empty()) result = std::move(kept);
  }
  close();
  return result;
}

std::string join_live_segment_text(bool inserted_before, std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (!inserted_before || text.empty()) return std::string(text);
  static constexpr std::string_view kClosing = "!),.:;?]}";
  if (kClosing.find(text.front()) != std::string_view::npos) return std::string(text);
  std::string joined = " ";
  joined += text;
  return joined;
}

}  // namespace velutrin::voice_dictation
