// A launch that gives up: the user who started it from the desktop sees a
// box that says why nothing came up, in the language of their settings; a
// quit request says that the quit could not be handed over, or nothing when
// the Velutrin it would have ended is ending already.
#include "main/launch_refusal.h"

#include <gtest/gtest.h>

#include <string>

#include "localization/messages.h"
#include "platform/single_instance.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::app {
namespace {

const std::string busy = std::string(platform::instance_busy_text) + ": the running instance did not take the message";
const std::string quitting = std::string(platform::instance_quitting_text) + ": the running instance is quitting";

std::vector<testing::FakeHost::ShownBox> boxes_of(bool asks_to_quit, std::string_view language,
                                                    std::string_view error, int* code = nullptr) {
  testing::FakeHost host;
  ::testing::internal::CaptureStderr();
  const int exit_code = tell_launch_refused(&host, "Velutrin", decide_launch_refusal(language, asks_to_quit, error));
  (void)::testing::internal::GetCapturedStderr();
  if (code != nullptr) *code = exit_code;
  return host.message_boxes();
}

TEST(LaunchRefusal, AVelutrinStillBusyIsToldAsBusyInTheUsersLanguage) {
  for (const std::string& error : {busy, quitting}) {
    for (const std::string_view language : {"en", "es", "de", "ru"}) {
      SCOPED_TRACE(std::string(language) + ": " + error);
      int code = 0;
      const auto boxes = boxes_of(false, language, error, &code);
      ASSERT_EQ(boxes.size(), 1U);
      EXPECT_EQ(boxes[0].title, "Velutrin");
      EXPECT_EQ(boxes[0].text, localization::format_launch_refused_message(language, true, ""));
      EXPECT_EQ(boxes[0].kind, platform::MessageBoxKind::warning);
      EXPECT_EQ(code, 101);
    }
  }
  const auto boxes = boxes_of(false, "ru", busy);
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_TRUE(boxes[0].text.starts_with("Velutrin не запустился")) << boxes[0].text;
}

// The tray's Exit starts a --quit-app launch beside its own quit. Whatever
// keeps it from the instance, it never says that Velutrin did not start.
TEST(LaunchRefusal, AQuitRequestSaysTheQuitCouldNotBeHandedOverOrNothingWhenTheInstanceIsQuitting) {
  struct Case {
    std::string error;
    std::string_view language;
    std::optional<std::string> box;
    int code;
  };
  const std::vector<Case> cases{
      {quitting, "en", std::nullopt, 0},
      {quitting, "ru", std::nullopt, 0},
      {busy, "en",
       "Velutrin could not be closed: the Velutrin that is running did not respond in time. Wait a moment, then close "
       "Velutrin again.",
       101},
      {busy, "ru", "Не удалось закрыть Velutrin: работающий Velutrin не ответил вовремя. Подождите немного и закройте Velutrin снова.",
       101},
      {busy, "de",
       "Velutrin konnte nicht beendet werden: Das laufende Velutrin hat nicht rechtzeitig geantwortet. Warten Sie einen "
       "Moment und beenden Sie Velutrin dann erneut.",
       101},
      {busy, "es",
       "No se pudo cerrar Velutrin: el Velutrin que está en ejecución no respondió a tiempo. Espera un momento y vuelve "
       "a cerrar Velutrin.",
       101},
      {"single-instance folder /tmp/x is not private to this user", "en",
       "Velutrin could not be closed.\n\nsingle-instance folder /tmp/x is not private to this user", 101},
      {"single-instance folder /tmp/x is not private to this user", "de",
       "Velutrin konnte nicht beendet werden.\n\nsingle-instance folder /tmp/x is not private to this user", 101},
  };
  for (const auto& quit_case : cases) {
    SCOPED_TRACE(std::string(quit_case.language) + ": " + quit_case.error);
    int code = -1;
    const auto boxes = boxes_of(true, quit_case.language, quit_case.error, &code);
    EXPECT_EQ(code, quit_case.code);
    if (!quit_case.box) {
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, *quit_case.box);
    for (const std::string_view started : {"did not start", "no se ha iniciado", "nicht gestartet", "не запустился"}) {
      EXPECT_EQ(boxes[0].text.find(started), std::string::npos) << boxes[0].text;
    }
  }
}

TEST(LaunchRefusal, AnyOtherFailureIsShownWithItsReason) {
  const auto boxes = boxes_of(false, "en", "single-instance folder /tmp/x is not private to this user");
  ASSERT_EQ(boxes.size(), 1U);
  EXPECT_EQ(boxes[0].text, "Velutrin could not start.\n\nsingle-instance folder /tmp/x is not private to this user");
  EXPECT_EQ(boxes[0].kind, platform::MessageBoxKind::error);
}

// Without a window system there is nobody to show a box to; the log line
// is all there is, and nothing fails.
TEST(LaunchRefusal, WithoutAWindowSystemOnlyTheLogLineIsWritten) {
  ::testing::internal::CaptureStderr();
  tell_launch_refused(nullptr, "Velutrin", decide_launch_refusal("en", false, "cannot open the display"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "failed to build the application: cannot open the display\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(tell_launch_refused(nullptr, "Velutrin", decide_launch_refusal("en", true, quitting)), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "the running Velutrin is quitting already: " + quitting + "\n");
}

}  // namespace
}  // namespace velutrin::app
