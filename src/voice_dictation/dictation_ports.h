// What dictation needs of the rest of the program: the pages and windows,
// the capture indicator, message boxes, text insertion, usage statistics,
// the speech engine, the cue tones with the output mute, and the model
// download's progress. The composition root binds each to its owner; tests
// record the calls.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/input_types.h"

namespace velutrin::voice_dictation {

class DictationDesktop {
 public:
  virtual ~DictationDesktop() = default;
  // An event to every page; the payload is JSON.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
  // The capture indicator window ("recording" / "hidden" to the pages).
  virtual void show_capture_indicator() = 0;
  virtual void hide_capture_indicator() = 0;
  // The voice prompt window (voice_prompt, voice.html); false when it could
  // not be created.
  virtual bool open_voice_prompt_window() = 0;
  // A modal error box without owner, topmost; returns when it is closed.
  virtual void show_error_box(std::string_view caption, std::string_view text) = 0;
  // Puts the text where the user types; reports no failure.
  virtual void paste_text(std::string_view text) = 0;
  // The window in front now, to which a live dictation's phrases are
  // pinned; 0 when none is.
  [[nodiscard]] virtual platform::Hwnd paste_target() = 0;
  // Puts the text into `target` only, raising it again when the user moved
  // to another window; false, with nothing typed, when that cannot be done.
  [[nodiscard]] virtual bool paste_text_into(platform::Hwnd target, std::string_view text) = 0;
  virtual void track_event(std::string_view name) = 0;
  // The interface language of the settings now.
  [[nodiscard]] virtual std::string ui_language() = 0;
};

// The speech engine as dictation uses it: interleaved samples at the
// device's rate in, cleaned-up text out. Nothing when there was no audio; an
// error text the user may see.
class Transcriber {
 public:
  virtual ~Transcriber() = default;
  [[nodiscard]] virtual Result<std::optional<std::string>> transcribe(std::span<const float> samples,
                                                                      std::uint32_t sample_rate,
                                                                      std::uint16_t channels) = 0;
  [[nodiscard]] virtual bool model_loaded() const = 0;
  [[nodiscard]] virtual bool model_loading() const = 0;
};

// Cue tones and the output mute around a recording. `recording_id` tells a
// late mute apart from the current recording's, and lets only the recording
// that muted the output give it back; an end may be told twice.
class RecordingSounds {
 public:
  virtual ~RecordingSounds() = default;
  virtual void recording_began(std::uint64_t recording_id, bool cues_enabled) = 0;
  virtual void recording_ended(std::uint64_t recording_id, bool cues_enabled) = 0;
};

struct DownloadProgress {
  std::uint64_t downloaded{0};
  std::uint64_t total{0};
  std::string stage;  // "downloading", "extracting", "complete", ...
};

// The model download as the status reports it.
class ModelDownloadState {
 public:
  virtual ~ModelDownloadState() = default;
  [[nodiscard]] virtual bool downloading() const = 0;
  [[nodiscard]] virtual std::optional<DownloadProgress> last_progress() const = 0;
};

// Stand-ins for parts that are not there: no sounds, no download.
class SilentRecordingSounds final : public RecordingSounds {
 public:
  void recording_began(std::uint64_t, bool) override {}
  void recording_ended(std::uint64_t, bool) override {}
};
class NoModelDownload final : public ModelDownloadState {
 public:
  [[nodiscard]] bool downloading() const override { return false; }
  [[nodiscard]] std::optional<DownloadProgress> last_progress() const override { return std::nullopt; }
};

}  // namespace velutrin::voice_dictation
