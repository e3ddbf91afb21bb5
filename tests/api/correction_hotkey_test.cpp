// Alt+N and Alt+Y on the simulated Windows session in virtual time: text
// selected in a sim editor, the hotkey action, the text read back from the
// window, the clipboard, the status sequence and the events.
#include <gtest/gtest.h>

#include "api/account_token.h"
#include "api/correction_hotkey.h"
#include "api/text_correction.h"
#include "common/json_write.h"
#include "service_fixture.h"
#include "sim_correction_desktop.h"
#include "user_clipboards/user_clipboards.h"

namespace velutrin::api {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::RecordingUsage;
using testing::ServicePeers;
using testing::SettingsFixture;
using testing::SimCorrectionDesktop;

class CorrectionHotkeys : public ::testing::Test {
 protected:
  void SetUp() override {
    editor_ = &desktop_.open_window();
    desktop_.focus(*editor_);
    desktop_.settle();
  }
  void TearDown() override {
    time_.advance(5s);
    flow_.join();
  }

  // Puts `text` in the editor and selects all of it, as the user would.
  void select_in_editor(const std::string& text) {
    editor_->set_text(text);
    desktop_.press(platform::vk::control);
    desktop_.tap('A');
    desktop_.release(platform::vk::control);
    desktop_.settle();
  }
  void run(bool is_alt_n) {
    ASSERT_TRUE(flow_.start_ai_hotkey_action(is_alt_n));
    time_.advance(5s);
    flow_.join();
  }
  std::vector<std::string> events() {
    const std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> status_codes() {
    std::vector<std::string> codes;
    for (const auto& event : events()) {
      if (!event.starts_with("correction-status ")) continue;
      const auto json = parse_strict_json(event.substr(18));
      codes.push_back((*json)["code"].get<std::string>());
    }
    return codes;
  }

  std::function<Result<std::string>(std::string_view)> correct_with = [](std::string_view text) {
    return Result<std::string>(std::string(text));
  };

  sim::VirtualTime time_;
  sim::SimDesktop desktop_{time_};
  SimCorrectionDesktop surface_{desktop_, time_};
  RecordingUsage usage_;
  CorrectionStatusBoard status_{time_, usage_};
  std::mutex mutex_;
  std::vector<std::string> events_;
  CorrectionHotkeyFlow flow_{CorrectionHotkeyFlow::Ports{
      surface_, [this](std::string_view text) { return correct_with(text); }, status_,
      [this](std::string_view event, std::string_view payload) {
        const std::lock_guard lock(mutex_);
        events_.push_back(std::string(event) + " " + std::string(payload));
      },
      time_, time_, AiHotkeyKeys{[] { return platform::VirtualKey{'N'}; }, [] { return platform::VirtualKey{'Y'}; }}}};
  sim::SimWindow* editor_ = nullptr;
};

TEST_F(CorrectionHotkeys, InitialStatusIsIdle) {
  EXPECT_EQ(correction_status_json(status_.get()), R"({"code":"idle","revision":0,"updated_at_ms":0})");
}

TEST_F(CorrectionHotkeys, UnchangedTextIsNotPastedAndTheClipboardComesBack) {
  desktop_.set_clipboard_text(u"user's clip");
  select_in_editor("Всё верно.");
  run(true);
  EXPECT_EQ(status_.get().code, "unchanged");
  EXPECT_EQ(editor_->text(), "Всё верно.");
  EXPECT_EQ(surface_.clipboard(), "user's clip");
  for (const auto& entry : surface_.log()) EXPECT_NE(entry, "ctrl+v");
}

TEST_F(CorrectionHotkeys, UserCopyDuringTheRequestIsWhatStaysOnTheClipboard) {
  desktop_.set_clipboard_text(u"old clip");
  select_in_editor("a");
  correct_with = [this](std::string_view) {
    desktop_.set_clipboard_text(u"newer clip");
    return Result<std::string>(std::string("A"));
  };
  run(true);
  EXPECT_EQ(editor_->text(), "A");
  EXPECT_EQ(surface_.clipboard(), "newer clip");
}

// Whatever the user had on the clipboard comes back whole after Alt+N and
// Alt+Y, every format of it: a text, a picture, nothing, a large photo.
TEST_F(CorrectionHotkeys, TheUsersClipboardComesBackWholeAfterAltNAndAltY) {
  correct_with = [](std::string_view) { return Result<std::string>(std::string("A")); };
  for (const auto& user : test_support::user_clipboards()) {
    desktop_.set_clipboard_formats(user.content);
    select_in_editor("a");
    run(true);
    EXPECT_EQ(editor_->text(), "A") << user.name << ": Alt+N corrected the selection";
    EXPECT_EQ(status_.get().code, "paste_sent") << user.name;
    EXPECT_TRUE(desktop_.clipboard_formats() == user.content) << user.name << ": back after Alt+N";

    select_in_editor("for the editor");
    run(false);
    EXPECT_EQ(surface_.editor_texts().back(), "for the editor") << user.name;
    EXPECT_TRUE(desktop_.clipboard_formats() == user.content) << user.name << ": back after Alt+Y";
  }
}

// The clipboard is held by another program at the moment Alt+N looks
// whether someone copied meanwhile: a read that fails is not a newer copy.
// A hold as long as a copy takes passes and the correction is pasted; one
// that outlasts every try fails the correction, as nothing can tell what is
// there; what the user had comes back either way.
TEST_F(CorrectionHotkeys, AClipboardHeldWhileAltNLooksForANewerCopyIsNotTakenForOne) {
  struct Hold {
    int failing_opens;
    bool corrected;
  };
  for (const Hold hold : {Hold{1, true}, Hold{4, false}}) {
    for (const auto& user : test_support::user_clipboards()) {
      const std::string row = std::string(user.name) + ", " + std::to_string(hold.failing_opens) + " refused opens";
      correct_with = [this, hold](std::string_view) {
        desktop_.fail_clipboard_opens(hold.failing_opens);
        return Result<std::string>(std::string("A"));
      };
      desktop_.set_clipboard_formats(user.content);
      select_in_editor("a");
      run(true);
      desktop_.fail_clipboard_opens(0);
      EXPECT_EQ(editor_->text(), hold.corrected ? "A" : "a") << row;
      if (hold.corrected) {
        EXPECT_EQ(status_.get().code, "paste_sent") << row;
      } else {
        EXPECT_TRUE(events().back().starts_with(
            "hotkey-alt-n-error \"The clipboard's content could not be kept, so it was left as it is"))
            << row << ": " << events().back();
      }
      EXPECT_TRUE(desktop_.clipboard_formats() == user.content)
          << row << ": the clipboard holds " << surface_.clipboard().value_or("no text");
    }
  }
}

// Content that cannot be copied is not overwritten by a copy that could not
// give it back: nothing is copied, the failure is a capture failure and its
// text says why.
TEST_F(CorrectionHotkeys, AClipboardThatCannotBeKeptIsLeftAloneAndTheCaptureFails) {
  const platform::ClipboardSnapshot drawn = test_support::drawn_by_its_owner();
  const std::string why =
      "The clipboard's content could not be kept, so it was left as it is and nothing was copied: "
      "The clipboard holds content that cannot be copied (format #128)";
  desktop_.set_clipboard_formats(drawn);
  select_in_editor("a");
  desktop_.clear_send_input_calls();
  run(true);
  EXPECT_EQ(status_.get().code, "capture_failed");
  EXPECT_EQ(events().back(), "hotkey-alt-n-error \"" + why + "\"");
  EXPECT_EQ(editor_->text(), "a");
  EXPECT_TRUE(desktop_.clipboard_formats() == drawn);
  EXPECT_TRUE(desktop_.send_input_calls().empty()) << "no chord was sent";

  run(false);
  EXPECT_EQ(events().back(), "hotkey-alt-y-error \"" + why + "\"");
  EXPECT_TRUE(surface_.editor_texts().empty());
  EXPECT_TRUE(desktop_.clipboard_formats() == drawn);
}

// A selection past what the program reads from the clipboard is a failed
// capture, told as one, and the user's clipboard comes back.
TEST_F(CorrectionHotkeys, ASelectionPastTheReadBoundIsAFailedCapture) {
  desktop_.set_clipboard_text(u"user's clip");
  select_in_editor(std::string(platform::max_clipboard_transfer_bytes / 2 + 8, 'x'));
  run(true);
  EXPECT_EQ(status_.get().code, "capture_failed");
  EXPECT_TRUE(events().back().starts_with("hotkey-alt-n-error \"Failed to capture selected text: "))
      << events().back();
  EXPECT_EQ(surface_.clipboard(), "user's clip");
}

TEST_F(CorrectionHotkeys, NothingSelectedIsCapturedWithSelectAllAndPastedOverIt) {
  editor_->set_text("a b");
  correct_with = [](std::string_view) { return Result<std::string>(std::string("A B")); };
  run(true);
  EXPECT_EQ(editor_->text(), "A B");
  const auto log = surface_.log();
  const auto select_all = std::find(log.begin(), log.end(), "ctrl+a");
  ASSERT_NE(select_all, log.end());
  EXPECT_NE(std::find(select_all, log.end(), "ctrl+v"), log.end());
}

TEST_F(CorrectionHotkeys, TargetChangesAreRefusedAndNothingIsPasted) {
  struct Case {
    const char* name;
    std::function<void()> during_request;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"focus moved to another field", [this] { surface_.move_focus_to_another_field(); },
       "The correction target field changed; text was not replaced"},
      {"window closed", [this] { desktop_.close_window(*editor_); }, "The correction target window was closed"},
      {"raise refused", [this] {
         desktop_.focus(desktop_.open_window());
         surface_.refuse_foreground(true);
       },
       "Could not focus the correction target window"},
  };
  for (const auto& c : cases) {
    editor_ = &desktop_.open_window();
    desktop_.focus(*editor_);
    surface_.refuse_foreground(false);
    select_in_editor("a");
    correct_with = [&](std::string_view) {
      c.during_request();
      return Result<std::string>(std::string("A"));
    };
    {
      const std::lock_guard lock(mutex_);
      events_.clear();
    }
    surface_.clear_log();
    run(true);
    EXPECT_EQ(status_.get().code, "target_changed") << c.name;
    EXPECT_EQ(events().back(), "hotkey-alt-n-error \"" + c.error + "\"") << c.name;
    for (const auto& entry : surface_.log()) EXPECT_NE(entry, "ctrl+v") << c.name;
  }
}

TEST_F(CorrectionHotkeys, MissingAccountShowsTheBoxBeforeTheErrorAndBlocksNewPresses) {
  select_in_editor("a");
  correct_with = [](std::string_view) { return Result<std::string>(fail(std::string(kAccountRequiredMessage))); };
  ASSERT_TRUE(flow_.start_ai_hotkey_action(true));
  time_.advance(3s);
  EXPECT_EQ(status_.get().code, "account_required");
  EXPECT_EQ(surface_.boxes(), (std::vector<std::string>{std::string(kAccountRequiredMessage)}));
  for (const auto& event : events()) EXPECT_FALSE(event.starts_with("hotkey-alt-n-error")) << event;
  const auto revision = status_.get().revision;
  EXPECT_FALSE(flow_.start_ai_hotkey_action(true));
  EXPECT_FALSE(flow_.start_ai_hotkey_action(false));
  EXPECT_EQ(status_.get().revision, revision);
  surface_.close_message_box();
  time_.advance(1s);
  flow_.join();
  EXPECT_TRUE(events().back().starts_with("hotkey-alt-n-error \"Нужен аккаунт Velutrin"));
  EXPECT_FALSE(status_.action_running());
  const auto calls = usage_.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "event correction_account_required"), calls.end());
}

TEST_F(CorrectionHotkeys, HeldKeysTimeOutWithoutTheIndicator) {
  desktop_.press(platform::vk::menu);
  run(true);
  EXPECT_EQ(status_codes(), (std::vector<std::string>{"waiting_release", "release_timeout"}));
  const auto all = events();
  EXPECT_NE(std::find(all.begin(), all.end(), "hotkey-alt-n-error \"Hotkey release timed out\""), all.end());
  EXPECT_TRUE(surface_.log().empty());
  desktop_.release(platform::vk::menu);
}

TEST_F(CorrectionHotkeys, AltYHandsTheSelectionToTheEditorAndLeavesTheStatus) {
  desktop_.set_clipboard_text(u"old");
  select_in_editor("выделено");
  run(false);
  EXPECT_EQ(surface_.editor_texts(), (std::vector<std::string>{"выделено"}));
  EXPECT_EQ(surface_.clipboard(), "old") << "the selection went to the editor; the clipboard is the user's";
  EXPECT_EQ(status_.get().revision, 0U);

  editor_->set_text("");
  run(false);
  EXPECT_EQ(events().back(), "hotkey-alt-y-error \"Failed to capture selected text\"");
  EXPECT_EQ(status_.get().revision, 0U);
}

// Every way Alt+Y can fail brings the editor up with the reason, as a
// success brings it up with the text: a failure told only to a window that
// is hidden leaves the shortcut looking dead. Alt+N tells by its status.
TEST_F(CorrectionHotkeys, EveryAltYFailureBringsTheEditorUpWithTheReason) {
  const std::string not_kept =
      "The clipboard's content could not be kept, so it was left as it is and nothing was copied: "
      "The clipboard holds content that cannot be copied (format #128)";
  const std::string too_large = "Failed to capture selected text: the selection is larger than the " +
                                std::to_string(platform::max_clipboard_transfer_bytes >> 20U) + " MiB the program reads";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"nothing selected", [this] { editor_->set_text(""); }, "Failed to capture selected text"},
      {"a clipboard that cannot be kept",
       [this] {
         desktop_.set_clipboard_formats(test_support::drawn_by_its_owner());
         select_in_editor("a");
       },
       not_kept},
      {"a selection past the read bound",
       [this] {
         desktop_.set_clipboard_text(u"user's clip");
         select_in_editor(std::string(platform::max_clipboard_transfer_bytes / 2 + 8, 'x'));
       },
       too_large},
      {"the keys held past the wait", [this] { desktop_.press(platform::vk::menu); }, "Hotkey release timed out"},
  };
  for (const auto& c : cases) {
    c.arrange();
    const auto before = surface_.editor_failures().size();
    run(false);
    const auto failures = surface_.editor_failures();
    ASSERT_EQ(failures.size(), before + 1) << c.name << ": the editor was not brought up";
    EXPECT_EQ(failures.back(), c.reason) << c.name;
    EXPECT_EQ(events().back(), "hotkey-alt-y-error " + json_string_literal(c.reason)) << c.name;
    EXPECT_TRUE(surface_.editor_texts().empty()) << c.name;
    desktop_.release(platform::vk::menu);
    desktop_.settle();
  }
  EXPECT_EQ(status_.get().revision, 0U) << "Alt+Y leaves the correction status alone";

  desktop_.set_clipboard_text(u"old");
  select_in_editor("fine");
  run(true);
  EXPECT_EQ(surface_.editor_failures().size(), cases.size()) << "Alt+N does not open the editor";
}

TEST_F(CorrectionHotkeys, ExceptionInTheCorrectionClosesTheRunCleanly) {
  select_in_editor("a");
  correct_with = [](std::string_view) -> Result<std::string> { throw std::runtime_error("boom"); };
  run(true);
  EXPECT_EQ(status_.get().code, "request_failed");
  EXPECT_FALSE(status_.action_running());
  EXPECT_TRUE(surface_.operation_mutex().try_lock());
  surface_.operation_mutex().unlock();
  EXPECT_EQ(surface_.log().back(), "indicator hidden");
}

TEST(CorrectionStatus, FailureClassificationTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {std::string(kAccountRequiredMessage), "account_required"},
      {"Invalid token", "account_required"},
      {"Invalid or expired token", "account_required"},
      {"API token is missing", "account_required"},
      {"Failed to capture selected text", "capture_failed"},
      {"No foreground window available", "capture_failed"},
      {"The clipboard's content could not be kept, so it was left as it is and nothing was copied: "
       "The program that owns the clipboard did not answer (image/png)",
       "capture_failed"},
      {"The correction target window was closed", "target_changed"},
      {"The correction target field changed; text was not replaced", "target_changed"},
      {"Could not focus the correction target window", "target_changed"},
      {"Correction changed the line structure; text was not replaced", "unsafe_answer"},
      {"Correction changed an empty line; text was not replaced", "unsafe_answer"},
      {"Correction removed a line; text was not replaced", "unsafe_answer"},
      {"API request failed: timeout", "request_failed"},
      {"LanguageTool returned error status: 429 Too Many Requests", "request_failed"},
      {"Monthly target reached", "target_changed"},
  };
  for (const auto& [error, code] : cases) EXPECT_EQ(classify_correction_failure(error), code) << error;
}

// The whole road with the real services on a TLS peer.
class CorrectionHotkeysWithServices : public CorrectionHotkeys {
 protected:
  void SetUp() override {
    CorrectionHotkeys::SetUp();
    ASSERT_TRUE(peers_.ready());
    settings_.store_token("t");
    correct_with = [this](std::string_view text) { return corrector_.correct_text(text); };
  }
  ServicePeers peers_;
  SettingsFixture settings_;
  TextCorrector corrector_{peers_.client(), settings_.settings(), usage_};
};

TEST_F(CorrectionHotkeysWithServices, AltNReplacesTheSelectionWithTheCorrection) {
  peers_.answer_api({FakeAnswer::json(200, R"({"status":"ok","answer":"Привет, как дела?"})")});
  desktop_.set_clipboard_text(u"user's clip");
  select_in_editor("Превет, как дела");
  const Millis pressed = time_.monotonic();
  run(true);
  EXPECT_EQ(editor_->text(), "Привет, как дела?");
  EXPECT_EQ(surface_.clipboard(), "user's clip");
  EXPECT_EQ(status_codes(),
            (std::vector<std::string>{"waiting_release", "capturing", "checking", "pasting", "paste_sent"}));
  std::uint64_t revision = 0;
  for (const auto& event : events()) {
    if (!event.starts_with("correction-status ")) continue;
    EXPECT_EQ((*parse_strict_json(event.substr(18)))["revision"].get<std::uint64_t>(), ++revision);
  }
  EXPECT_EQ(usage_.calls(), (std::vector<std::string>{"event correction_started", "event ai_correction_success",
                                                      "event correction_paste_sent"}));
  // The history is kept away from our own clipboard writes.
  const auto log = surface_.log();
  const auto write_corrected = std::find(log.begin(), log.end(), "write Привет, как дела?");
  const auto write_back = std::find_if(log.begin(), log.end(), [](const std::string& entry) {
    return entry.starts_with("restore, suppressed until ");
  });
  ASSERT_NE(write_corrected, log.end());
  ASSERT_NE(write_back, log.end());
  EXPECT_TRUE(std::prev(write_corrected)->starts_with("suppress until "));
  EXPECT_GE(std::stoll(std::prev(write_corrected)->substr(15)), (pressed + 1200ms).count());
  EXPECT_GT(write_back, write_corrected);
  EXPECT_GE(std::stoll(write_back->substr(26)), (pressed + 700ms).count());
}

TEST_F(CorrectionHotkeysWithServices, RefusedAiIsReplacedByTheGrammarService) {
  for (const auto& refusal : {FakeAnswer::json(402, R"({"status":"error","error":"Monthly quota exceeded"})"),
                              FakeAnswer::json(503, "")}) {
    peers_.answer_api({refusal});
    peers_.answer_grammar({FakeAnswer::json(
        200, R"({"matches":[{"offset":0,"length":6,"replacements":[{"value":"Привет"}]}]})")});
    select_in_editor("Превет мир");
    run(true);
    EXPECT_EQ(editor_->text(), "Привет мир");
    EXPECT_EQ(status_.get().code, "paste_sent");
  }
}

TEST_F(CorrectionHotkeysWithServices, BothServicesFailingLeaveTextAndClipboard) {
  peers_.answer_api({FakeAnswer::json(500, "")});
  peers_.answer_grammar({FakeAnswer::json(429, "")});
  desktop_.set_clipboard_text(u"user's clip");
  select_in_editor("Превет мир");
  run(true);
  EXPECT_EQ(editor_->text(), "Превет мир");
  EXPECT_EQ(surface_.clipboard(), "user's clip");
  EXPECT_EQ(status_.get().code, "request_failed");
  EXPECT_EQ(events().back(), "hotkey-alt-n-error \"LanguageTool returned error status: 429 Too Many Requests\"");
}

}  // namespace
}  // namespace velutrin::api
