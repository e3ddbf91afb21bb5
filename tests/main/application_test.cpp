#include "main/application.h"

#include <gtest/gtest.h>

#include "common/log.h"
#include "main/end_requests.h"
#include "main/instance_message.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::app {
namespace {

class NoSleeper final : public Sleeper {
 public:
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

// Runs each thread at once on the caller; counts them.
class InlineSpawner final : public Spawner {
 public:
  Result<Thread> spawn(const ThreadOptions&, std::function<void()> body) override {
    if (refuse) return fail("no threads left");
    ++spawned;
    body();
    return Thread();
  }
  int spawned{0};
  bool refuse{false};
};

struct Started {
  std::string executable;
  std::vector<std::string> arguments;
  std::string folder;
  std::vector<platform::EnvironmentVariable> added;
};

// One application with its fakes, as one process of the program holds it.
struct ApplicationParts {
  ApplicationPorts ports() {
    ApplicationPorts p;
    p.restore_touchpad_on_exit = [this] { steps.emplace_back("restore touchpad"); };
    p.start_region_capture = [this] { steps.emplace_back("region capture"); };
    p.end_process = [this](int code) { steps.push_back("end " + std::to_string(code)); };
    p.current_executable_path = [this]() -> Result<std::string> { return own_path; };
    p.start_process = [this](const std::string& executable, const std::vector<std::string>& arguments,
                             const std::string& folder,
                             const std::vector<platform::EnvironmentVariable>& added) -> Status {
      started.push_back({executable, arguments, folder, added});
      return ok();
    };
    p.instance_id = instance_id;
    p.ui_executable_name = "Velutrin.exe";
    return p;
  }

  std::string instance_id = "this-instance";
  std::vector<std::string> steps;
  std::vector<Started> started;
  Result<std::string> own_path = std::string("C:\\Program Files\\Velutrin\\velutrin-portable.exe");
  testing::FakeHost host;
  testing::FakeNativeWindows native;
  NoSleeper sleeper;
  InlineSpawner spawner;
  shell::WindowShell windows{host, native, sleeper, spawner, shell::ShellPorts{}};
  LaunchIntake intake{instance_id};
  Application application{host, windows, spawner, intake, ports()};

  void attach_intake() {
    intake.attach([this](std::vector<std::string> arguments) {
      return application.hand_on_later_launch(std::move(arguments));
    });
  }
};

class ApplicationTest : public ::testing::Test, protected ApplicationParts {};

std::string launch_message(std::vector<std::string> arguments, std::string meant_for = {}) {
  auto message = encode_instance_message({std::move(arguments), "/", std::move(meant_for)});
  EXPECT_TRUE(message);
  return message.value_or("");
}

TEST_F(ApplicationTest, ASecondLaunchWithoutRequestOpensTheMainWindowOnAThread) {
  application.on_second_instance({"/usr/bin/velutrin"});
  EXPECT_EQ(spawner.spawned, 1);
  ASSERT_TRUE(host.window("main"));
  EXPECT_TRUE(host.window("main")->visible);
}

TEST_F(ApplicationTest, ASecondLaunchWithQuitRestoresTheTouchpadThenLeavesTheLoopWithZero) {
  application.on_second_instance({"/usr/bin/velutrin", "--quit-app", "--open-window=main"});
  EXPECT_EQ(steps, (std::vector<std::string>{"restore touchpad"}));
  EXPECT_EQ(host.exit_code, 0);
  EXPECT_FALSE(host.has_window("main"));
}

TEST_F(ApplicationTest, RegionCaptureRequestClearsTheStartHiddenFlagFirst) {
  application.handle_command_line_request({CommandLineRequest::Kind::start_region_capture, {}});
  EXPECT_EQ(steps, std::vector<std::string>{"region capture"});
  EXPECT_FALSE(windows.start_hidden().pending());
}

TEST_F(ApplicationTest, UnknownLabelsFromOtherLaunchesOnlyLogAFailure) {
  const ScopedLogCapture log;
  application.on_second_instance({"velutrin", "--open-window=../../etc"});
  EXPECT_TRUE(log.contains("[velutrin] failed to open requested window: Unknown window label: ../../etc"));
  EXPECT_TRUE(host.window_labels().empty());
}

TEST_F(ApplicationTest, LaterLaunchesAreDecodedAndRunOnTheUiThread) {
  host.run_posted_inline = false;
  attach_intake();
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--runtime-dir=/tmp/x", "--open-window=settings"})),
            platform::LaunchAnswer::taken);
  EXPECT_FALSE(host.has_window("settings"));
  EXPECT_EQ(host.run_ui_tasks(), 1U);
  EXPECT_TRUE(host.has_window("settings"));
  const ScopedLogCapture log;
  EXPECT_EQ(intake.offer("garbage"), platform::LaunchAnswer::taken);
  EXPECT_EQ(host.run_ui_tasks(), 0U);
  EXPECT_TRUE(log.contains("ignored a message from another launch"));
}

// A quit from a later launch or from the system is known the moment it
// arrives, while the UI thread may still be busy with set-up (which then
// stops at its next step); the quit itself runs on the UI thread.
TEST_F(ApplicationTest, AQuitIsKnownAtOnceAndCarriedOutOnTheUiThread) {
  host.run_posted_inline = false;
  attach_intake();
  intake.offer(launch_message({"velutrin", "--open-window=settings"}));
  EXPECT_FALSE(application.quit_requested());
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--quit-app"})), platform::LaunchAnswer::taken);
  EXPECT_TRUE(application.quit_requested());
  EXPECT_FALSE(application.quitting());
  EXPECT_FALSE(host.exit_code);
  EXPECT_EQ(host.run_ui_tasks(), 2U);
  EXPECT_EQ(host.exit_code, 0);
  EXPECT_TRUE(application.quitting());

  LaunchIntake other_intake;
  Application other{host, windows, spawner, other_intake, ports()};
  host.exit_code.reset();
  other.request_quit();
  EXPECT_TRUE(other.quit_requested());
  EXPECT_FALSE(host.exit_code);
  EXPECT_EQ(host.run_ui_tasks(), 1U);
  EXPECT_EQ(host.exit_code, 0);
}

// Once a quit is decided, however it was, a launch is not taken by this
// instance (whose loop is about to end and would drop it): the launch hears
// that it quits, waits for the claim and becomes the next instance.
TEST_F(ApplicationTest, ALaunchAfterTheQuitIsDecidedIsNotTaken) {
  struct Case {
    const char* quit;
    std::function<void(ApplicationParts&)> decide;
  };
  const std::vector<Case> cases{
      {"the tray's Exit", [](ApplicationParts& t) { t.application.quit_application(); }},
      {"the system's end request", [](ApplicationParts& t) { t.application.request_quit(); }},
      {"a later launch's --quit-app",
       [](ApplicationParts& t) {
         EXPECT_EQ(t.intake.offer(launch_message({"velutrin", "--quit-app"})), platform::LaunchAnswer::taken);
       }},
      {"a launch that itself asks to quit", [](ApplicationParts& t) { t.intake.decide_quit(); }},
  };
  for (const auto& quit_case : cases) {
    SCOPED_TRACE(quit_case.quit);
    ApplicationParts t;
    t.host.run_posted_inline = false;
    t.attach_intake();
    quit_case.decide(t);
    for (int launch = 0; launch < 2; ++launch) {
      EXPECT_EQ(t.intake.offer(launch_message({"velutrin", "--open-window=settings"})),
                platform::LaunchAnswer::quitting);
    }
    // The loop ends; what it still had queued never runs.
    t.host.drop_posted = true;
    t.host.run_ui_tasks();
    EXPECT_FALSE(t.host.has_window("settings"));
    EXPECT_TRUE(t.application.quit_requested());
  }
}

// A launch the UI thread cannot take this moment (a full message queue on
// Windows; nothing of it runs) is told to try again, and decides nothing:
// the next try is taken, and every later launch too. A quit among them is
// under way only once it was handed on.
TEST_F(ApplicationTest, ALaunchTheUiThreadCannotTakeNowIsToldToTryAgain) {
  for (const char* request : {"--open-window=settings", "--quit-app"}) {
    SCOPED_TRACE(request);
    ApplicationParts t;
    t.host.run_posted_inline = false;
    t.attach_intake();
    const ScopedLogCapture log;
    t.host.failing.insert("run_on_ui");
    EXPECT_EQ(t.intake.offer(launch_message({"velutrin", request})), platform::LaunchAnswer::not_now);
    EXPECT_FALSE(t.application.quit_requested());
    EXPECT_TRUE(log.contains("could not hand on a later launch now"));
    t.host.failing.erase("run_on_ui");
    EXPECT_EQ(t.intake.offer(launch_message({"velutrin", request})), platform::LaunchAnswer::taken);
    EXPECT_EQ(t.host.run_ui_tasks(), 1U);
    if (std::string_view(request) == "--quit-app") {
      EXPECT_EQ(t.host.exit_code, 0);
    } else {
      EXPECT_TRUE(t.host.has_window("settings"));
      EXPECT_EQ(t.intake.offer(launch_message({"velutrin", "--open-window=history"})), platform::LaunchAnswer::taken);
      EXPECT_EQ(t.host.run_ui_tasks(), 1U);
      EXPECT_TRUE(t.host.has_window("history"));
    }
  }
}

// Launches that come before the application exists are kept for it and
// carried out in order; a quit among them is decided at once, so a launch
// after it is not kept.
TEST_F(ApplicationTest, LaunchesBeforeTheApplicationAreKeptAndAQuitAmongThemIsDecidedAtOnce) {
  host.run_posted_inline = false;
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--open-window=settings"})), platform::LaunchAnswer::taken);
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--quit-app"})), platform::LaunchAnswer::taken);
  EXPECT_TRUE(application.quit_requested());
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--open-window=history"})), platform::LaunchAnswer::quitting);
  attach_intake();
  EXPECT_EQ(host.run_ui_tasks(), 2U);
  EXPECT_TRUE(host.has_window("settings"));
  EXPECT_FALSE(host.has_window("history"));
  EXPECT_EQ(host.exit_code, 0);
}

// The session's end (or a signal) that comes before the application exists
// is kept for it, and a launch in that moment is not taken by this instance:
// the quit it waits for would run first, and the launch would be dropped
// with the loop. It waits for the claim and becomes the next instance.
TEST_F(ApplicationTest, AnEndRequestBeforeTheApplicationExistsClosesTheIntakeAtOnce) {
  host.run_posted_inline = false;
  EndRequests end_requests(intake);
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--open-window=history"})), platform::LaunchAnswer::taken);
  end_requests.deliver();
  EXPECT_TRUE(application.quit_requested());
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--open-window=settings"})), platform::LaunchAnswer::quitting);

  // The application comes; the launch taken before the request is handed on
  // first, then the quit.
  attach_intake();
  end_requests.attach([this] { application.request_quit(); });
  EXPECT_EQ(host.run_ui_tasks(), 2U);
  EXPECT_TRUE(host.has_window("history"));
  EXPECT_FALSE(host.has_window("settings"));
  EXPECT_EQ(host.exit_code, 0);
  end_requests.detach();
}

// The tray's Exit starts a --quit-app as its instance quits. Held up (a slow
// start, a busy machine), it may reach the claim only once the next
// instance holds it: that one leaves it alone, as it leaves every launch
// meant for another instance, while a quit meant for it, or for whichever
// runs, is carried out.
TEST_F(ApplicationTest, AQuitMeantForAnInstanceThatHasEndedIsLeftAlone) {
  ASSERT_TRUE(application.launch_ui_executable("--quit-app"));
  ASSERT_TRUE(application.launch_ui_executable("--open-window=settings"));
  ASSERT_EQ(started.size(), 2U);
  ASSERT_EQ(started[0].added.size(), 1U);
  EXPECT_EQ(started[0].added[0].name, quit_for_instance_variable);
  EXPECT_EQ(started[0].added[0].value, instance_id);
  EXPECT_TRUE(started[1].added.empty()) << "only a quit is meant for this instance alone";

  host.run_posted_inline = false;
  attach_intake();
  const ScopedLogCapture log;
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--quit-app"}, "an-instance-that-has-ended")),
            platform::LaunchAnswer::taken);
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--open-window=history"}, "an-instance-that-has-ended")),
            platform::LaunchAnswer::taken);
  EXPECT_FALSE(application.quit_requested());
  EXPECT_EQ(host.run_ui_tasks(), 0U);
  EXPECT_TRUE(log.contains("left alone a launch meant for an instance that has ended"));
  EXPECT_EQ(intake.offer(launch_message({"velutrin", "--open-window=settings"})), platform::LaunchAnswer::taken);
  EXPECT_EQ(host.run_ui_tasks(), 1U);
  EXPECT_TRUE(host.has_window("settings"));

  for (const std::string& meant_for : {instance_id, std::string()}) {
    SCOPED_TRACE(meant_for.empty() ? "whichever runs" : "this instance");
    ApplicationParts t;
    t.host.run_posted_inline = false;
    t.attach_intake();
    EXPECT_EQ(t.intake.offer(launch_message({"velutrin", "--quit-app"}, meant_for)), platform::LaunchAnswer::taken);
    EXPECT_TRUE(t.application.quit_requested());
    EXPECT_EQ(t.host.run_ui_tasks(), 1U);
    EXPECT_EQ(t.host.exit_code, 0);
  }
}

TEST_F(ApplicationTest, AWindowThreadThatCannotStartEndsTheProcess) {
  spawner.refuse = true;
  application.spawn_open_window_thread("main");
  EXPECT_EQ(steps, std::vector<std::string>{"end 101"});
}

TEST_F(ApplicationTest, LaunchStartsTheUiExecutableNextToThisOne) {
  ASSERT_TRUE(application.launch_ui_executable("--open-window=settings"));
  ASSERT_EQ(started.size(), 1U);
  EXPECT_EQ(started[0].executable, "C:\\Program Files\\Velutrin\\Velutrin.exe");
  EXPECT_EQ(started[0].arguments, std::vector<std::string>{"--open-window=settings"});
  EXPECT_EQ(started[0].folder, "C:\\Program Files\\Velutrin");
  own_path = std::string("velutrin.exe");
  EXPECT_EQ(application.launch_ui_executable("--quit-app").error(), "UI executable has no parent directory");
  own_path = fail("The system cannot find the file specified.");
  EXPECT_EQ(application.launch_ui_executable("--quit-app").error(), "The system cannot find the file specified.");
  EXPECT_EQ(started.size(), 1U);
}

}  // namespace
}  // namespace velutrin::app
