// Opening the default microphone for one recording: every buffer the audio
// system delivers is turned into float samples and kept, and in live mode
// cut into phrases. The audio thread never waits here: it only tries locks,
// and a buffer that meets a busy lock is not kept.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "platform/audio_capture.h"
#include "platform/input_types.h"
#include "voice_dictation/live_segmenter.h"

namespace velutrin::voice_dictation {

// A recording stops by itself at this length, so memory cannot grow without
// bound when a release is never seen (48 kHz stereo is about 23 MB a minute).
inline constexpr Millis kMaxRecordingLength{5 * 60 * 1000};

struct SampleStore {
  std::mutex mutex;
  std::vector<float> samples;  // interleaved as captured
};

struct LockedSegmenter {
  LockedSegmenter(std::uint32_t rate, std::uint16_t channels) : segmenter(rate, channels) {}
  std::mutex mutex;
  LiveSegmenter segmenter;
};

// One live recording's phrases as they are typed, in order, by the
// transcription worker (the only thread that touches `inserted`).
struct LivePhrases {
  std::uint64_t live_generation{0};
  std::uint32_t rate{0};
  std::uint16_t channels{1};
  bool inserted{false};
  // The window in front when the chord went down: every phrase goes there.
  platform::Hwnd paste_target{0};
};

struct CaptureCallbacks {
  // Live mode: a closed phrase of the recording. Runs on the audio thread;
  // must not wait long.
  std::function<void(const std::shared_ptr<LivePhrases>&, std::vector<float>)> live_phrase;
  // The stream failed ("Microphone stream error: ..."). Audio thread.
  std::function<void(std::string message)> stream_error;
  // The recording reached kMaxRecordingLength (once). Audio thread.
  std::function<void()> length_limit;
};

struct ActiveRecording {
  std::unique_ptr<platform::AudioInputStream> stream;
  std::shared_ptr<SampleStore> samples;
  std::shared_ptr<LockedSegmenter> segmenter;  // live mode only
  std::shared_ptr<LivePhrases> live_phrases;   // live mode only
  Millis started_at{0};
  std::uint64_t generation{0};
  // Given when the recording begins; its sounds and mute are told apart by it.
  std::uint64_t recording_id{0};
  std::uint16_t channels{1};
  std::uint32_t sample_rate{0};
  [[nodiscard]] bool live() const { return segmenter != nullptr; }
};

struct CaptureOptions {
  bool live{false};
  std::uint64_t live_generation{0};
  platform::Hwnd paste_target{0};
  Millis max_length{kMaxRecordingLength};
};

// Opens and starts the default microphone in its own format. The error texts
// are the ones the user sees.
[[nodiscard]] Result<ActiveRecording> start_microphone_capture(platform::AudioCapture& audio, const Clock& clock,
                                                               std::uint64_t generation, CaptureOptions options,
                                                               CaptureCallbacks callbacks);

// Asks for the default device and its format and drops the answer: the
// audio system is warm when the first recording starts.
void probe_default_microphone(platform::AudioCapture& audio);

}  // namespace velutrin::voice_dictation
