#include "voice_cues/cue_playback.h"

#include <algorithm>
#include <span>
#include <variant>

namespace velutrin::voice_cues {
namespace {

float clamped(float value) { return std::clamp(value, -1.0F, 1.0F); }

float converted(float value, float) { return value; }
std::int16_t converted(float value, std::int16_t) { return to_i16_sample(value); }
std::uint16_t converted(float value, std::uint16_t) { return to_u16_sample(value); }

}  // namespace

std::int16_t to_i16_sample(float value) { return static_cast<std::int16_t>(clamped(value) * 32767.0F); }

std::uint16_t to_u16_sample(float value) {
  return static_cast<std::uint16_t>((clamped(value) + 1.0F) * 0.5F * 65535.0F);
}

CuePlayback::CuePlayback(std::vector<float> samples, std::uint16_t channels)
    : samples_(std::move(samples)), channels_(channels == 0 ? 1 : channels) {}

void CuePlayback::fill(const platform::AudioOutputBuffer& buffer) {
  std::size_t position = position_.load(std::memory_order_relaxed);
  std::visit(
      [&](auto span) {
        using Sample = typename decltype(span)::value_type;
        // A short last frame is filled too, so no sample is left unwritten.
        for (std::size_t frame = 0; frame < span.size(); frame += channels_) {
          const float value = position < samples_.size() ? samples_[position] : 0.0F;
          const Sample out = converted(value, Sample{});
          const std::size_t end = std::min(span.size(), frame + channels_);
          std::fill(span.begin() + static_cast<std::ptrdiff_t>(frame), span.begin() + static_cast<std::ptrdiff_t>(end),
                    out);
          if (position < samples_.size()) ++position;
        }
      },
      buffer);
  position_.store(position, std::memory_order_release);
}

void CuePlayback::note_error(std::string_view text) {
  // The owner reads the slot only after the stream has closed, so a busy
  // lock cannot be met here in practice; the audio thread still never waits.
  {
    const std::unique_lock lock(error_mutex_, std::try_to_lock);
    if (lock.owns_lock()) error_ = "Output stream error: " + std::string(text);
  }
  failed_.store(true);
}

std::optional<std::string> CuePlayback::error() const {
  const std::lock_guard lock(error_mutex_);
  return error_;
}

}  // namespace velutrin::voice_cues
