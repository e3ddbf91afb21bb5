#include "voice_cues/cue_player.h"

#include <memory>
#include <string>

#include "voice_cues/cue_playback.h"

namespace velutrin::voice_cues {
namespace {

// A device with long buffers may not have taken the whole cue when its play
// time is over; it gets this much longer, in short steps, before the close.
constexpr Millis kLateStep{10};
constexpr int kLateSteps = 100;

}  // namespace

Status play_cue_tones(platform::AudioOutput& output, Sleeper& sleeper, std::span<const Tone> tones) {
  return play_cue_tones(output, [&sleeper](Millis duration) { sleeper.sleep_for(duration); }, tones);
}

Status play_cue_tones(platform::AudioOutput& output, const CueWait& wait, std::span<const Tone> tones) {
  if (!output.has_default_output_device()) return fail("No output device found");
  const auto config = output.default_output_config();
  if (!config) return fail("Failed to query output config: " + config.error());
  std::vector<float> samples = render_cue(tones, config->sample_rate);
  if (!platform::output_format_supported(config->format)) {
    return fail("Unsupported output sample format: " + std::string(platform::sample_format_name(config->format)));
  }
  const std::size_t count = samples.size();
  // Shared with the callbacks, which may still hold it while the stream
  // closes.
  auto playback = std::make_shared<CuePlayback>(std::move(samples), config->channels);
  auto stream = output.build_output_stream(
      *config, [playback](const platform::AudioOutputBuffer& buffer) { playback->fill(buffer); },
      [playback](std::string_view error) { playback->note_error(error); });
  if (!stream) return fail("Failed to open output stream: " + stream.error());
  if (auto played = (*stream)->play(); !played) {
    stream->reset();
    return fail("Failed to play output stream: " + played.error());
  }
  wait(cue_play_time(count, config->sample_rate));
  for (int step = 0; step < kLateSteps && !playback->finished() && !playback->failed(); ++step) wait(kLateStep);
  stream->reset();  // plays out what the device holds, then closes
  if (auto error = playback->error()) return fail(*error);
  return ok();
}

}  // namespace velutrin::voice_cues
