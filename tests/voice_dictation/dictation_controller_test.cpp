// The controller end to end on virtual time: what the user sees and what
// is typed for each way a press can go.
#include <gtest/gtest.h>

#include "dictation_fixture.h"

namespace velutrin::voice_dictation::testing {
namespace {

using Lines = std::vector<std::string>;

class DictationController : public DictationFixture {};

TEST_F(DictationController, HoldSpeakReleaseTypesTheTranscriptAndShowsEachState) {
  install_model();
  make();
  transcriber.answers.push_back(std::optional<std::string>{"hello world"});
  press();
  EXPECT_EQ(desktop.take(), (Lines{"indicator shown", "voice-recording-state true", "track voice_success"}));
  EXPECT_EQ(sounds.log, (Lines{"began 1 with cues"}));
  time.advance(Millis{500});
  EXPECT_EQ(desktop.take(), (Lines{"voice-capture-indicator-state \"recording\""}));
  EXPECT_FALSE(dictation->state().starting.load());

  speak(1000, 16384);
  release();
  EXPECT_TRUE(desktop.take().empty()) << "the stop waits 300 ms for the last words";
  speak(200, 16384);  // still recorded after the release
  time.advance(Millis{300});
  EXPECT_EQ(desktop.take(), (Lines{"voice-recording-state false", "voice-capture-indicator-state \"transcribing\"",
                                   "paste hello world", "voice-recording-duration 800"}));
  ASSERT_EQ(transcriber.calls.size(), 1U);
  EXPECT_EQ(transcriber.calls[0].samples, 48000U * 12U / 10U);
  EXPECT_EQ(transcriber.calls[0].rate, 48000U);
  EXPECT_TRUE(dictation->state().transcribing.load());
  time.advance(Millis{450});
  EXPECT_EQ(desktop.take(), (Lines{"indicator hidden"}));
  EXPECT_FALSE(dictation->state().transcribing.load());
  EXPECT_FALSE(microphone.stream_open());
}

TEST_F(DictationController, TwoQuickDictationsAreTypedInTheOrderSpoken) {
  install_model();
  make();
  transcriber.answers.push_back(std::optional<std::string>{"first"});
  transcriber.answers.push_back(std::optional<std::string>{"second"});
  press();
  speak(300, 9000);
  release();
  time.advance(Millis{300});
  press();  // while the first is being transcribed
  speak(300, 9000);
  release();
  time.advance(Millis{2000});
  Lines pasted;
  for (const auto& line : desktop.take()) {
    if (line.starts_with("paste ")) pasted.push_back(line);
  }
  EXPECT_EQ(pasted, (Lines{"paste first", "paste second"}));
  EXPECT_EQ(microphone.streams_opened(), 2);
}

TEST_F(DictationController, AReleaseBeforeTheStartIsHandledOpensNoRecording) {
  install_model();
  make(false);
  auto& hotkey = dictation->hotkey();
  // Press and release are both queued before the worker looks: the start
  // finds the chord up.
  (void)hotkey.handle_voice_hotkey_event({0, 162, 0x1D, true, false}, 1U);
  (void)hotkey.handle_voice_hotkey_event({2, 160, 0x2A, true, false}, 1U | (1U << 16U));
  (void)hotkey.handle_voice_hotkey_event({2, 160, 0x2A, false, false}, 1U);
  ASSERT_TRUE(dictation->init_voice_dictation());
  time.advance(Millis{400});
  EXPECT_EQ(microphone.streams_opened(), 0);
  EXPECT_EQ(desktop.take(),
            (Lines{"indicator hidden", "voice-recording-state false"}))
      << "the stop of the newest press hides what may show";
}

TEST_F(DictationController, AStopOfAnOlderPressLeavesTheNewerRecordingAlone) {
  install_model();
  make();
  press();
  (void)desktop.take();
  dictation->commands().queue_voice_command({0, VoiceCommandCode::stop});
  time.advance(Millis{400});
  EXPECT_TRUE(desktop.take().empty());
  EXPECT_TRUE(microphone.stream_playing());
  EXPECT_TRUE(dictation->voice_status().recording);
}

TEST_F(DictationController, CancelEndsTheRecordingWithoutTyping) {
  install_model();
  make();
  transcriber.answers.push_back(std::optional<std::string>{"never typed"});
  press();
  speak(500, 9000);
  (void)desktop.take();
  dictation->cancel_voice_recording();
  settle();
  EXPECT_EQ(desktop.take(), (Lines{"voice-recording-state false", "voice-capture-indicator-state \"hidden\""}));
  EXPECT_EQ(sounds.log, (Lines{"began 1 with cues", "ended 1 with cues"}));
  release();
  time.advance(Millis{1000});
  for (const auto& line : desktop.take()) EXPECT_FALSE(line.starts_with("paste")) << line;
  EXPECT_TRUE(transcriber.calls.empty());
}

TEST_F(DictationController, AMissingModelOpensTheVoicePromptInsteadOfRecording) {
  make();
  press();
  EXPECT_EQ(desktop.take(),
            (Lines{"voice-hotkey-blocked {\"reason\":\"missing_model\",\"message\":\"Download the model in Voice "
                   "settings first. Click OK in this window to start the download.\"}",
                   "voice prompt"}));
  EXPECT_EQ(microphone.streams_opened(), 0);
  EXPECT_FALSE(dictation->state().hotkey_held.load());

  desktop.prompt_opens = false;
  press();
  const auto lines = desktop.take();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_TRUE(lines[2].starts_with("box Voice dictation: Download the model")) << lines[2];
}

TEST_F(DictationController, AFailedMicrophoneIsReportedAndAWorkingOneClearsItsError) {
  install_model();
  make();
  microphone.set_script({true, platform::AudioInputConfig{2, 48000, platform::SampleFormat::i24}, {}, {}});
  press();
  const std::string error = "Unsupported microphone sample format: I24";
  const std::string message =
      "Could not start voice recording.\n\n" + error + "\n\nCheck your microphone or re-download the model in settings.";
  EXPECT_EQ(desktop.take(),
            (Lines{"indicator shown", "indicator hidden", "voice-recording-state false", "indicator hidden",
                   "track voice_failed", "voice-recording-error \"" + error + "\"",
                   "voice-hotkey-blocked {\"reason\":\"recording_failed\",\"message\":\"Could not start voice "
                   "recording.\\n\\n" + error + "\\n\\nCheck your microphone or re-download the model in settings.\"}",
                   "box Voice dictation: " + message}));
  EXPECT_EQ(dictation->voice_status().error, error);

  // The next press tries the microphone again: working now, it records and
  // its old failure is gone.
  release();
  microphone.set_script({});
  press();
  EXPECT_TRUE(microphone.stream_playing());
  EXPECT_EQ(dictation->voice_status().error, std::nullopt);
}

TEST_F(DictationController, AModelThatFailedToLoadBlocksDictationWithTheWayToFixIt) {
  install_model();
  make();
  const std::string error = "Failed to load voice model: bad file";
  dictation->controller().set_last_error(error);
  press();
  const auto lines = desktop.take();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_TRUE(lines[0].starts_with("voice-hotkey-blocked {\"reason\":\"model_load_failed\"")) << lines[0];
  EXPECT_EQ(lines[1], "box Voice dictation: The model failed to load.\n\n" + error + "\n\nTry downloading it again.");
  EXPECT_EQ(lines[2], "voice prompt");
  EXPECT_EQ(microphone.streams_opened(), 0);
}

TEST_F(DictationController, TheDeviceDisappearingMidRecordingReportsAndTypesWhatWasSaid) {
  install_model();
  make();
  transcriber.answers.push_back(std::optional<std::string>{"cut short"});
  press();
  speak(400, 9000);
  (void)desktop.take();
  microphone.disappear("The audio device was removed");
  time.advance(Millis{1000});
  const auto lines = desktop.take();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "voice-recording-error \"Microphone stream error: The audio device was removed\"");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "paste cut short"), lines.end());
  EXPECT_FALSE(microphone.stream_open());
  // The transcription that followed succeeded, so the error is gone again.
  EXPECT_EQ(dictation->voice_status().error, std::nullopt);
}

TEST_F(DictationController, LiveModeTypesPhrasesInOrderWhileTheUserSpeaks) {
  install_model();
  settings.record.general.voice_live_mode_enabled = true;
  make();
  transcriber.answers.push_back(std::optional<std::string>{"Hello there"});
  transcriber.answers.push_back(std::optional<std::string>{", and goodbye"});
  transcriber.answers.push_back(std::optional<std::string>{"last words"});
  press();
  speak(600, 9000);
  speak(600, 0);
  speak(600, 9000);
  speak(600, 0);
  speak(100, 9000);  // still speaking at the release
  release();
  time.advance(Millis{1000});
  Lines pasted;
  for (const auto& line : desktop.take()) {
    if (line.starts_with("paste ")) pasted.push_back(line);
  }
  EXPECT_EQ(pasted, (Lines{"paste Hello there", "paste , and goodbye", "paste  last words"}));
}

TEST_F(DictationController, LivePhrasesStayWithTheWindowTheDictationStartedIn) {
  install_model();
  settings.record.general.voice_live_mode_enabled = true;
  make();
  transcriber.answers.push_back(std::optional<std::string>{"first"});
  transcriber.answers.push_back(std::optional<std::string>{"second"});
  transcriber.answers.push_back(std::optional<std::string>{"third"});
  desktop.front = 7;
  press();
  speak(600, 9000);
  speak(600, 0);
  // The user clicks into another window: the next phrase brings 7 back.
  desktop.front = 9;
  speak(600, 9000);
  speak(600, 0);
  // Window 7 is closed now: the last phrase is typed nowhere.
  desktop.front = 9;
  desktop.target_reachable = false;
  speak(100, 9000);
  release();
  time.advance(Millis{1000});
  Lines seen;
  for (const auto& line : desktop.take()) {
    if (line.starts_with("paste ") || line.starts_with("voice-transcription-error")) seen.push_back(line);
  }
  EXPECT_EQ(seen, (Lines{"paste first", "paste  second",
                         "voice-transcription-error \"The window you were dictating into is no longer available, so "
                         "the phrase was not typed\""}));
}

TEST_F(DictationController, AReleaseTheHookMissedIsNoticedAndTyped) {
  install_model();
  make();
  transcriber.answers.push_back(std::optional<std::string>{"still typed"});
  press();
  speak(300, 9000);
  // The hook forgets its keys (as after every injection): the recording goes on.
  EXPECT_TRUE(dictation->hotkey().reset_voice_hotkey_state());
  time.advance(Millis{200});
  EXPECT_TRUE(microphone.stream_playing());
  // The keys go up without the hook seeing it: two polls later the stop runs.
  keys.set({});
  time.advance(Millis{100});
  time.advance(Millis{300});
  time.advance(Millis{450});
  const auto lines = desktop.take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "paste still typed"), lines.end()) << ::testing::PrintToString(lines);
  EXPECT_FALSE(microphone.stream_open());
}

TEST_F(DictationController, StatusBeforeStartUpSaysSoAndFollowsTheDownload) {
  make(false);
  download.progress = DownloadProgress{1234, 5000, "downloading"};
  EXPECT_EQ(dictation->voice_status().to_json(),
            "{\"model_installed\":false,\"partial_download_present\":false,\"partial_download_bytes\":1234,"
            "\"partial_download_total\":5000,\"model_loaded\":false,\"model_loading\":false,\"voice_enabled\":false,"
            "\"starting\":false,\"recording\":false,\"transcribing\":false,\"downloading\":false,"
            "\"error\":\"Voice runtime is not initialized\"}");
  ASSERT_TRUE(dictation->init_voice_dictation());
  download.active = true;
  const auto status = dictation->voice_status();
  EXPECT_EQ(status.partial_download_bytes, 1234U);
  EXPECT_TRUE(status.downloading);
  EXPECT_TRUE(status.voice_enabled);
  EXPECT_EQ(status.error, std::nullopt);
}

TEST_F(DictationController, TheModelIsPreloadedOnlyWhenInstalledAndDictationIsOn) {
  transcriber.loaded = false;
  make();
  EXPECT_EQ(preloads.load(), 0) << "nothing to load";
  install_model();
  dictation->apply_voice_settings();
  settle();
  EXPECT_EQ(preloads.load(), 1);
  settings.record.general.voice_enabled = false;
  dictation->apply_voice_settings();
  settle();
  EXPECT_EQ(preloads.load(), 1);
}

TEST_F(DictationController, TheStartUpPromptOpensOnlyWithoutTheModel) {
  make();
  dictation->show_voice_startup_prompt();
  time.advance(Millis{149});
  EXPECT_TRUE(desktop.take().empty());
  time.advance(Millis{1});
  EXPECT_EQ(desktop.take(), (Lines{"voice prompt"}));
  install_model();
  dictation->show_voice_startup_prompt();
  time.advance(Millis{500});
  EXPECT_TRUE(desktop.take().empty());
}

// Where the keyboard hook never sees the user (the Linux build) nothing can
// start a recording, so a model download is not pushed at every start,
// whatever the stored switch says.
TEST_F(DictationController, TheStartUpPromptStaysAwayWhereNothingCanStartDictation) {
  for (const bool voice_enabled : {false, true}) {
    settings.record.general.voice_enabled = voice_enabled;
    chord_served = false;
    make();
    dictation->show_voice_startup_prompt();
    time.advance(Millis{500});
    EXPECT_TRUE(desktop.take().empty()) << "voice_enabled=" << voice_enabled;
  }
}

TEST_F(DictationController, SwitchingDictationOffCancelsTheRecording) {
  install_model();
  make();
  press();
  // Were the recording transcribed, this is what would be typed.
  transcriber.answers.push_back(std::optional<std::string>{"never typed"});
  speak(300, 3000);
  (void)desktop.take();
  settings.record.general.voice_enabled = false;
  dictation->apply_voice_settings();
  time.advance(Millis{400});
  EXPECT_FALSE(microphone.stream_open());
  EXPECT_FALSE(dictation->state().hotkey_held.load());
  EXPECT_FALSE(dictation->state().cues_enabled.load());
  time.advance(Millis{1000});
  for (const auto& line : desktop.take()) EXPECT_FALSE(line.starts_with("paste")) << line;
  EXPECT_TRUE(transcriber.calls.empty()) << "the recording was transcribed";
}

TEST_F(DictationController, EnablingAfterTheDownloadFailsCleanlyWhenTheSettingsCannotBeSaved) {
  settings.record.general.voice_enabled = false;
  make();
  EXPECT_FALSE(dictation->state().enabled.load());
  settings_unwritable = true;
  const auto refused = dictation->enable_voice_after_download();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Access is denied.");
  EXPECT_FALSE(dictation->state().enabled.load());
  settings_unwritable = false;
  ASSERT_TRUE(dictation->enable_voice_after_download());
  EXPECT_TRUE(dictation->state().enabled.load());
  EXPECT_TRUE(settings.load().general.voice_enabled);
}

}  // namespace
}  // namespace velutrin::voice_dictation::testing
