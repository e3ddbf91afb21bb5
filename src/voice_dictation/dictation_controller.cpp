/*
 * Carries a dictation from key press to typed text. A start command opens the microphone and
 * stores the recording in runtime_; a stop takes it out, closes the stream and posts its audio to
 * the transcription worker, which pastes the result; a cancel closes it and drops the audio.
 * runtime_mutex_ guards runtime_, while the atomics in VoiceState can be read without it. Each
 * command carries a generation number, compared with the latest one so that late commands leave
 * newer presses alone. Slow work such as opening or closing the stream, transcribing and message
 * boxes runs with the lock released.
 */
#include "voice_dictation/dictation_controller.h"

#include <algorithm>

#include "common/json_write.h"
#include "common/log.h"
#include "localization/messages.h"
#include "localization/ui_strings.h"
#include "statistics/event_names.h"
#include "voice_dictation/model_files.h"
#include "voice_dictation/voice_events.h"

namespace velutrin::voice_dictation {
namespace {

// Speech up to this long after the release is still recorded.
constexpr Millis kStopDelay{300};
// One try and up to 399 retries 25 ms apart: a stop waits almost 10 s for the lock (399 * 25 =
// 9975 ms), far longer than a start, because giving up leaves a recording behind while a missed
// start only costs a key press.
constexpr int kStopLockTries = 400;
constexpr Millis kStopLockRetry{25};
constexpr Millis kStartLockLimit{120};
constexpr Millis kStartLockRetry{2};
// The indicator shows "recording" steadily once the start has settled.
constexpr Millis kIndicatorSettle{500};
// The "transcribing" state stays up at least this long, so the user sees it.
constexpr Millis kMinTranscribingShown{450};
// A live phrase whose window was closed or would not come back to the front.
constexpr std::string_view kPasteTargetGone =
    "The window you were dictating into is no longer available, so the phrase was not typed";

// std::to_string on a bool would give 1 or 0, which JSON reads as a number.
const char* json_bool(bool value) { return value ? "true" : "false"; }

}  // namespace

// The object is put together by hand, so a new field needs its own leading comma and key here. The
// error is the one free text among the values and must go through json_string_literal; without an
// error the key stays, with the value null.
std::string VoiceStatus::to_json() const {
  std::string json = "{";
  json += "\"model_installed\":" + std::string(json_bool(model_installed));
  json += ",\"partial_download_present\":" + std::string(json_bool(partial_download_present));
  json += ",\"partial_download_bytes\":" + std::to_string(partial_download_bytes);
  json += ",\"partial_download_total\":" + std::to_string(partial_download_total);
  json += ",\"model_loaded\":" + std::string(json_bool(model_loaded));
  json += ",\"model_loading\":" + std::string(json_bool(model_loading));
  json += ",\"voice_enabled\":" + std::string(json_bool(voice_enabled));
  json += ",\"starting\":" + std::string(json_bool(starting));
  json += ",\"recording\":" + std::string(json_bool(recording));
  json += ",\"transcribing\":" + std::string(json_bool(transcribing));
  json += ",\"downloading\":" + std::string(json_bool(downloading));
  json += ",\"error\":" + (error ? json_string_literal(*error) : std::string("null"));
  json += "}";
  return json;
}

// Without a download in one of the two stages below, the byte count comes from the file and the
// total is left as the caller had it, 0 in a new VoiceStatus. If the file holds 650 bytes while
// progress says 700 of 1000, the status gets 700 and 1000.
void fill_partial_download(VoiceStatus& status, const std::filesystem::path& runtime_dir,
                           const ModelDownloadState& download) {
  status.partial_download_present = has_partial_download(runtime_dir);
  status.partial_download_bytes = partial_download_size(runtime_dir);
  // While a download runs the file lags behind what was received.
  if (const auto progress = download.last_progress();
      progress && (progress->stage == "downloading" || progress->stage == "extracting")) {
    status.partial_download_bytes = progress->downloaded;
    status.partial_download_total = progress->total;
  }
}

// The other members are built from parts_, not from the parameter, which has been moved from by
// then. This relies on parts_ being declared first in the class.
DictationController::DictationController(DictationParts parts)
    : parts_(std::move(parts)),
      command_pause_(parts_.sleeper.make_wake_signal()),
      transcription_pause_(parts_.sleeper.make_wake_signal()),
      transcriptions_(parts_.sleeper, "voice transcription"),
      timers_(parts_.clock, parts_.sleeper) {}

DictationController::~DictationController() {
  shutdown();
  // The audio thread posts live phrases here: close the stream before the
  // workers go.
  std::optional<ActiveRecording> recording;
  {
    const std::lock_guard lock(runtime_mutex_);
    recording = std::move(runtime_.recording);
    // Moving from an optional leaves it engaged, so it has to be emptied explicitly.
    runtime_.recording.reset();
  }
  recording.reset();
}

void DictationController::shutdown() {
  // Set before the notifies: a waiter woken first would find the flag still false and go back to
  // sleep for the rest of its time. The command worker and the transcription worker each wait on a
  // signal of their own, so both are woken.
  stopping_.store(true);
  command_pause_->notify();
  transcription_pause_->notify();
}

// The end time is fixed once, so an early wake only leads to another wait for the remainder: with
// the end at 1300 and a wake at 1120, 180 more. After shutdown() it returns at once.
void DictationController::pause(WakeSignal& signal, Millis duration) {
  const Millis until = parts_.clock.monotonic() + duration;
  while (!stopping_.load()) {
    const Millis now = parts_.clock.monotonic();
    if (now >= until) return;
    (void)signal.wait_for(until - now);
  }
}

Status DictationController::start(Spawner& spawner) {
  if (auto started = transcriptions_.start(spawner); !started) return started;
  return timers_.start(spawner);
}

// Tries at least once, then until the deadline. On a timeout the returned lock owns nothing, so
// callers must test owns_lock() before they touch runtime_.
std::unique_lock<std::mutex> DictationController::lock_runtime_bounded() {
  const Millis deadline = parts_.clock.monotonic() + kStartLockLimit;
  while (true) {
    std::unique_lock lock(runtime_mutex_, std::try_to_lock);
    if (lock.owns_lock()) return lock;
    if (parts_.clock.monotonic() >= deadline) return {};
    parts_.sleeper.sleep_for(kStartLockRetry);
  }
}

void DictationController::handle_voice_command(VoiceCommand command) {
  switch (command.code) {
    case VoiceCommandCode::start: start_recording(command.generation); break;
    case VoiceCommandCode::stop: stop_recording(command.generation); break;
    case VoiceCommandCode::cancel: cancel_recording(command.generation); break;
    case VoiceCommandCode::none: break;
  }
}

// The caller must hold runtime_mutex_ and should release it before finishing the recording, since
// closing the stream joins the audio thread.
std::optional<ActiveRecording> DictationController::take_recording_locked() {
  std::optional<ActiveRecording> recording = std::move(runtime_.recording);
  // The moved-from optional would still test as engaged, and the next start would take an empty
  // recording for an unfinished one.
  runtime_.recording.reset();
  if (recording) note_recording_taken(*recording);
  return recording;
}

void DictationController::note_recording_taken(const ActiveRecording& recording) {
  VoiceState& state = parts_.state;
  state.starting.store(false);
  state.recording.store(false);
  // If recording 4 is taken while the latest generation is already 5, the held flag belongs to
  // press 5 and must survive, or start_recording(5) would give up as stale.
  if (state.command_generation.load() == recording.generation) state.hotkey_held.store(false);
  state.recording_id.fetch_add(1);
}

// The callbacks do not end the recording themselves: that joins the audio thread, which cannot
// join itself. They queue a stop with the recording's own generation instead, so a late stop for 3
// leaves a recording of press 4 running.
CaptureCallbacks DictationController::capture_callbacks(std::uint64_t generation) {
  CaptureCallbacks callbacks;
  VoiceCommandSink& commands = parts_.commands;
  callbacks.stream_error = [this, generation, &commands](std::string message) {
    parts_.desktop.emit(events::voice_recording_error, json_string_literal(message));
    // Only tried, so the reporting thread is never held up by the lock. When it is busy the pages
    // still get the event, but the error is not kept for the status.
    if (std::unique_lock lock(runtime_mutex_, std::try_to_lock); lock.owns_lock()) {
      runtime_.last_error = LastError{message, true};
    }
    // What was recorded so far is still transcribed.
    commands.queue_voice_command({generation, VoiceCommandCode::stop});
  };
  callbacks.length_limit = [generation, &commands] {
    commands.queue_voice_command({generation, VoiceCommandCode::stop});
  };
  callbacks.live_phrase = [this](const std::shared_ptr<LivePhrases>& live, std::vector<float> phrase) {
    // Shared, so that copying the posted job does not copy the audio.
    auto held = std::make_shared<const std::vector<float>>(std::move(phrase));
    transcriptions_.post([this, live, held] { transcribe_live_phrase(*live, *held); });
  };
  return callbacks;
}

// Works in two locked steps with the microphone opened in between, unlocked. pending_start marks
// that gap, and everything checked in the first step may have changed by the second, so it is
// checked again there.
void DictationController::start_recording(std::uint64_t generation) {
  VoiceState& state = parts_.state;
  // A start may have waited in the queue behind other commands; by now a newer generation may
  // exist or hotkey_held may have been cleared.
  if (generation != state.command_generation.load() || !state.hotkey_held.load()) return;
  auto lock = lock_runtime_bounded();
  if (!lock.owns_lock()) return;
  if (runtime_.recording) {
    // A recording whose end was never seen (its release was lost): it is
    // older than this press, so it is finished and typed first.
    std::optional<ActiveRecording> older = take_recording_locked();
    lock.unlock();
    finish_and_transcribe(std::move(*older));
    lock = lock_runtime_bounded();
    if (!lock.owns_lock()) return;
  }
  if (!is_voice_model_installed(parts_.runtime_dir)) {
    (void)parts_.hotkey.forget_held_chord();
    // Released before the windows below: the error box returns only when the user closes it, and
    // until then the status and the transcription worker would be stuck on the lock.
    lock.unlock();
    const std::string language = parts_.desktop.ui_language();
    const std::string message = localization::format_voice_model_missing_message(language);
    emit_blocked("missing_model", message);
    // The box is only the fallback for a prompt window that could not be created.
    if (!parts_.desktop.open_voice_prompt_window()) {
      parts_.desktop.show_error_box(localization::ui_strings_for_language(language).voice_dialog_caption, message);
    }
    return;
  }
  // A model that failed to load blocks dictation until it is fixed; a
  // microphone failure does not: the microphone is simply tried again, and
  // its own failure dialog shows if it still fails.
  if (runtime_.last_error && !runtime_.last_error->from_microphone) {
    const std::string error = runtime_.last_error->text;
    // Must be released here: the dialog function tries the same mutex, which a thread may not do
    // while it already owns it.
    lock.unlock();
    show_model_load_failed_dialog(error);
    return;
  }
  runtime_.pending_start = true;
  lock.unlock();

  CaptureOptions options;
  options.live = state.live_mode.load();
  if (options.live) {
    // fetch_add returns the old value, so the + 1 gives the number just stored: 4 becomes 5 and
    // this dictation is 5. Its last transcription job compares the number before it hides the
    // indicator.
    options.live_generation = state.live_generation.fetch_add(1) + 1;
    // Taken before the indicator shows, while the user's window is surely
    // the one in front.
    options.paste_target = parts_.desktop.paste_target();
  }
  auto capture =
      start_microphone_capture(parts_.audio, parts_.clock, generation, options, capture_callbacks(generation));
  state.starting.store(true);
  parts_.desktop.show_capture_indicator();
  // Lets the settle timer below recognise its own start. If start 6 ends and start 7 follows
  // within 500 ms, the timer of 6 finds 7 and does nothing.
  const std::uint64_t token = state.start_token.fetch_add(1) + 1;

  lock = lock_runtime_bounded();
  if (!lock.owns_lock()) {
    capture = fail("");  // closes the stream
    state.starting.store(false);
    hide_capture_indicator();
    return;
  }
  // Catches what happened while the microphone was opening. A cancel from the pages, for example,
  // raises the generation from 3 to 4, so start 3 no longer matches and its stream is closed
  // unused.
  const bool stale = !runtime_.pending_start || runtime_.recording ||
                     generation != state.command_generation.load() || !state.hotkey_held.load();
  if (stale) {
    runtime_.pending_start = false;
    lock.unlock();
    // Overwriting the result destroys the open capture, and with it the stream.
    capture = fail("");
    reset_recording_indicators();
    state.starting.store(false);
    return;
  }
  if (capture) {
    runtime_.pending_start = false;
    // A microphone that works again clears its own earlier failure.
    if (runtime_.last_error && runtime_.last_error->from_microphone) runtime_.last_error.reset();
    // Stored under the lock, so a stop sees either no recording or a complete one.
    begin_voice_recording(runtime_, std::move(*capture));
    lock.unlock();
    parts_.desktop.track_event(statistics::events::kVoiceSuccess);
    timers_.run_after(kIndicatorSettle, [this, token] {
      VoiceState& now = parts_.state;
      if (now.start_token.load() == token && now.recording.load()) {
        now.starting.store(false);
        parts_.desktop.emit(events::voice_capture_indicator_state, json_string_literal("recording"));
      }
    });
    return;
  }
  const std::string error = capture.error();
  runtime_.pending_start = false;
  (void)parts_.hotkey.forget_held_chord();
  // Marked as a microphone failure, so the status shows it but the next press is not turned away
  // by the model check above.
  runtime_.last_error = LastError{error, true};
  lock.unlock();
  reset_recording_indicators();
  state.starting.store(false);
  hide_capture_indicator();
  parts_.desktop.track_event(statistics::events::kVoiceFailed);
  parts_.desktop.emit(events::voice_recording_error, json_string_literal(error));
  // Comes last because it blocks until the box is closed; flags, indicator and lock are already
  // settled by then.
  show_recording_failed_dialog(error);
}

// The caller holds runtime_mutex_. The id given here ties the start sound to the end sound: after
// an earlier id of 7, taking that recording raises the counter to 8 and the next one begins as 9.
void DictationController::begin_voice_recording(Runtime& runtime, ActiveRecording recording) {
  if (runtime.recording) return;
  runtime.recording = std::move(recording);
  parts_.state.recording.store(true);
  const std::uint64_t id = parts_.state.recording_id.fetch_add(1) + 1;
  runtime.recording->recording_id = id;
  sounding_recording_.store(id);
  parts_.sounds.recording_began(id, parts_.state.cues_enabled.load());
  parts_.desktop.emit(events::voice_recording_state, "true");
}

// The recording must already be out of runtime_. The stream is closed first, so once this returns
// the caller can take the samples without more being added.
void DictationController::finish_voice_recording(ActiveRecording& recording, bool transcribe) {
  if (recording.stream) {
    (void)recording.stream->pause();
    recording.stream.reset();  // joins the audio thread: no buffer arrives after this
  }
  // A copy, because a failed exchange overwrites it with the value found. The exchange clears the
  // id only if it is still this recording's; when a forced stop has already set it to 0, it stays
  // 0.
  std::uint64_t sounding = recording.recording_id;
  (void)sounding_recording_.compare_exchange_strong(sounding, 0);
  parts_.sounds.recording_ended(recording.recording_id, parts_.state.cues_enabled.load());
  parts_.desktop.emit(events::voice_recording_state, "false");
  parts_.state.transcribing.store(transcribe);
  parts_.desktop.emit(events::voice_capture_indicator_state,
                      json_string_literal(transcribe ? "transcribing" : "hidden"));
}

// Returns as soon as the job is posted; the text is typed later on the transcription worker. The
// end of the stream counts both as the end of the recording's duration and as the start of the
// time the transcribing state is shown.
void DictationController::finish_and_transcribe(ActiveRecording recording) {
  finish_voice_recording(recording, true);
  const Millis began = parts_.clock.monotonic();
  const auto duration = std::max<Millis>(Millis{0}, began - recording.started_at);
  std::vector<float> samples;
  {
    const std::lock_guard lock(recording.samples->mutex);
    samples = std::move(recording.samples->samples);
  }
  std::optional<std::vector<float>> last_phrase;
  if (recording.segmenter) {
    const std::lock_guard lock(recording.segmenter->mutex);
    last_phrase = recording.segmenter->segmenter.flush();
  }
  const std::uint32_t rate = recording.sample_rate;
  const std::uint16_t channels = recording.channels;
  std::shared_ptr<LivePhrases> live = recording.live_phrases;
  const bool live_mode = live != nullptr;
  const std::uint64_t live_generation = live_mode ? live->live_generation : 0;
  // In live mode the full recording is not transcribed again, only the phrase left over at the
  // end; without one the vector is empty and the job skips it. Otherwise the whole recording goes
  // in.
  auto held = std::make_shared<std::vector<float>>(
      live_mode ? (last_phrase ? std::move(*last_phrase) : std::vector<float>{}) : std::move(samples));
  // In live mode the phrases already closed were posted by the audio thread
  // before the stream closed, so the last one follows them.
  transcriptions_.post([this, held, live, rate, channels, live_mode, live_generation, duration, began] {
    if (live_mode) {
      if (!held->empty()) transcribe_live_phrase(*live, *held);
    } else {
      transcribe_final(*held, rate, channels);
    }
    parts_.desktop.emit(events::voice_recording_duration, std::to_string(duration.count()));
    const Millis spent = parts_.clock.monotonic() - began;
    // A transcription that took 200 ms waits 250 more; one of 450 ms or longer does not wait. The
    // wait holds up later transcriptions too.
    if (spent < kMinTranscribingShown) pause(*transcription_pause_, kMinTranscribingShown - spent);
    VoiceState& state = parts_.state;
    // A newer recording is using the same indicator by now, so hiding it here would take it away
    // from that one.
    const bool newer_recording = state.recording.load() || state.starting.load();
    if (!newer_recording && (!live_mode || state.live_generation.load() == live_generation)) hide_capture_indicator();
  });
}

void DictationController::stop_recording(std::uint64_t generation) {
  VoiceState& state = parts_.state;
  // The stream stays open and the lock free during this wait, so late speech still reaches the
  // samples.
  pause(*command_pause_, kStopDelay);
  std::unique_lock lock(runtime_mutex_, std::try_to_lock);
  // stopping_ has to be tested here as well: after shutdown pause() returns at once, and the loop
  // would rush through its remaining tries.
  for (int tries = 1; !lock.owns_lock() && tries < kStopLockTries && !stopping_.load(); ++tries) {
    pause(*command_pause_, kStopLockRetry);
    lock = std::unique_lock(runtime_mutex_, std::try_to_lock);
  }
  if (!lock.owns_lock()) {
    log_line("voice stop timed out waiting for runtime lock; forcing reset");
    (void)parts_.hotkey.forget_held_chord();
    state.starting.store(false);
    // The recording stays until a later start or stop can take it, but the
    // user's output comes back now; its real end later is told again and
    // changes nothing.
    state.recording.store(false);
    // The exchange hands the id out once, so a second forced stop finds 0 and does not end the
    // same sounds again.
    if (const std::uint64_t id = sounding_recording_.exchange(0); id != 0) {
      parts_.sounds.recording_ended(id, state.cues_enabled.load());
    }
    return;
  }
  // A recording of a newer press is left alone; one of this press or an
  // older one is ended here.
  if (runtime_.recording && runtime_.recording->generation > generation) return;
  runtime_.pending_start = false;
  std::optional<ActiveRecording> recording = take_recording_locked();
  lock.unlock();
  if (recording) {
    finish_and_transcribe(std::move(*recording));
    return;
  }
  // Nothing was recording, for instance because the start had failed. With a newer press the flags
  // and the indicator belong to that one and are left alone.
  if (generation == state.command_generation.load()) reset_recording_indicators();
}

// Unlike start and stop, this waits for the lock without a limit. A recording found is closed
// without transcription and its audio goes away with the local variable.
void DictationController::cancel_recording(std::uint64_t generation) {
  if (generation != parts_.state.command_generation.load()) return;
  std::unique_lock lock(runtime_mutex_);
  runtime_.pending_start = false;
  std::optional<ActiveRecording> recording = take_recording_locked();
  lock.unlock();
  if (recording) {
    finish_voice_recording(*recording, false);
    return;
  }
  reset_recording_indicators();
}

// Does not touch runtime_ and does not wait for its lock. The raised generation makes a start in
// progress stale, and the queued cancel, carrying the same new number, closes the recording later
// on the command worker.
void DictationController::cancel_voice_recording() {
  VoiceState& state = parts_.state;
  (void)parts_.hotkey.forget_held_chord();
  state.starting.store(false);
  state.recording.store(false);
  const std::uint64_t generation = state.command_generation.fetch_add(1) + 1;
  parts_.commands.queue_voice_command({generation, VoiceCommandCode::cancel});
}

void DictationController::hide_capture_indicator() {
  parts_.state.transcribing.store(false);
  parts_.desktop.hide_capture_indicator();
}

// Clears the recording and transcribing flags and tells the pages, but leaves runtime_ and the
// starting flag to the caller.
void DictationController::reset_recording_indicators() {
  parts_.state.recording.store(false);
  hide_capture_indicator();
  parts_.desktop.emit(events::voice_recording_state, "false");
}

void DictationController::emit_blocked(std::string_view reason, std::string_view message) {
  parts_.desktop.emit(events::voice_hotkey_blocked,
                      "{\"reason\":" + json_string_literal(reason) + ",\"message\":" + json_string_literal(message) + "}");
}

void DictationController::show_recording_failed_dialog(const std::string& error) {
  const std::string language = parts_.desktop.ui_language();
  const std::string message = localization::format_voice_start_failed_message(language, error);
  emit_blocked("recording_failed", message);
  parts_.desktop.show_error_box(localization::ui_strings_for_language(language).voice_dialog_caption, message);
}

// Call without runtime_mutex_. The prompt window opens only after the user has closed the error
// box.
void DictationController::show_model_load_failed_dialog(const std::string& error) {
  if (std::unique_lock lock(runtime_mutex_, std::try_to_lock); lock.owns_lock()) runtime_.pending_start = false;
  (void)parts_.hotkey.forget_held_chord();
  const std::string language = parts_.desktop.ui_language();
  const std::string message = localization::format_voice_model_load_failed_message(language, error);
  emit_blocked("model_load_failed", message);
  parts_.desktop.show_error_box(localization::ui_strings_for_language(language).voice_dialog_caption, message);
  (void)parts_.desktop.open_voice_prompt_window();
}

// A success clears any stored error, a microphone one included, even if the result holds no text.
// A failure is stored as not from the microphone, so start_recording refuses new dictations until
// a later success or set_last_error clears it.
void DictationController::note_transcription(const Result<std::optional<std::string>>& result) {
  const std::lock_guard lock(runtime_mutex_);
  if (result) {
    runtime_.last_error.reset();
  } else {
    runtime_.last_error = LastError{result.error(), false};
  }
}

void DictationController::transcribe_final(const std::vector<float>& samples, std::uint32_t rate,
                                           std::uint16_t channels) {
  const auto result = parts_.transcriber.transcribe(samples, rate, channels);
  // An empty recording proves nothing about the engine, so it must not clear or replace the stored
  // error.
  if (!samples.empty()) note_transcription(result);
  if (!result) {
    parts_.desktop.emit(events::voice_transcription_error, json_string_literal(result.error()));
    return;
  }
  // No value means there was nothing to transcribe and ends silently; an empty string means no
  // words came out, which the pages are told.
  if (!*result) return;
  if ((*result)->empty()) {
    parts_.desktop.emit(events::voice_transcription_empty, "null");
    return;
  }
  parts_.desktop.paste_text(**result);
}

// Runs on the transcription worker, one job at a time, so live.inserted needs no lock here. Unlike
// a final transcription, a phrase without words is dropped without an event.
void DictationController::transcribe_live_phrase(LivePhrases& live, const std::vector<float>& phrase) {
  const auto result = parts_.transcriber.transcribe(phrase, live.rate, live.channels);
  note_transcription(result);
  if (!result) {
    parts_.desktop.emit(events::voice_transcription_error, json_string_literal(result.error()));
    return;
  }
  if (!*result) return;
  const std::string text = join_live_segment_text(live.inserted, **result);
  if (text.empty()) return;
  if (!parts_.desktop.paste_text_into(live.paste_target, text)) {
    // The words are not typed into whatever window replaced the user's;
    // the pages say why. The text itself stays out of the message.
    parts_.desktop.emit(events::voice_transcription_error, json_string_literal(kPasteTargetGone));
    return;
  }
  // Set only after a phrase was really typed, so if the first one fails, the next is still joined
  // as the first.
  live.inserted = true;
}

VoiceStatus DictationController::build_voice_status() const {
  VoiceStatus status;
  const auto& dir = parts_.runtime_dir;
  // Done before the lock is taken, so reading the partial file does not hold up a start or stop.
  fill_partial_download(status, dir, parts_.download);
  const std::lock_guard lock(runtime_mutex_);
  status.model_installed = is_voice_model_installed(dir);
  status.model_loaded = parts_.transcriber.model_loaded();
  status.model_loading = parts_.transcriber.model_loading();
  status.voice_enabled = parts_.state.enabled.load();
  status.starting = parts_.state.starting.load();
  // Taken from runtime_ rather than the atomic flag: after a forced stop the flag is already false
  // while the recording still waits to be taken.
  status.recording = runtime_.recording.has_value();
  status.transcribing = parts_.state.transcribing.load();
  status.downloading = parts_.download.downloading();
  if (runtime_.last_error) status.error = runtime_.last_error->text;
  return status;
}

std::optional<std::string> DictationController::last_error() const {
  const std::lock_guard lock(runtime_mutex_);
  if (!runtime_.last_error) return std::nullopt;
  return runtime_.last_error->text;
}

// A text set here counts as a model error and blocks new recordings in start_recording; nullopt
// clears whatever error is stored, microphone failures included.
void DictationController::set_last_error(std::optional<std::string> text) {
  const std::lock_guard lock(runtime_mutex_);
  if (text) {
    runtime_.last_error = LastError{std::move(*text), false};
  } else {
    runtime_.last_error.reset();
  }
}

}  // namespace velutrin::voice_dictation
