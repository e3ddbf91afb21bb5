// The running application as the command line and later launches see it:
// carrying out requests, quitting, and starting a fresh copy of the program
// with one request.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/spawner.h"
#include "main/command_line.h"
#include "main/launch_intake.h"
#include "main/short_lived_threads.h"
#include "platform/host.h"
#include "platform/process.h"
#include "shell/window_shell.h"

namespace velutrin::app {

struct ApplicationPorts {
  // Re-enables the touchpad when this process disabled it.
  std::function<void()> restore_touchpad_on_exit = [] {};
  std::function<void()> start_region_capture = [] {};
  // Ends the process at once.
  std::function<void(int code)> end_process;
  std::function<Result<std::string>()> current_executable_path;
  std::function<Status(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::string& working_folder, const std::vector<platform::EnvironmentVariable>& added)>
      start_process;
  // The file next to the running executable that a child start runs.
  std::string ui_executable_name;
  // This instance's name among those of the session (see LaunchIntake).
  std::string instance_id;
};

// Names, in the environment of a --quit-app this instance starts (the tray's
// Exit does), the instance the quit is for: started just as this instance
// quits, it may reach the claim only once the next instance holds it, which
// it must leave alone.
inline constexpr std::string_view quit_for_instance_variable = "VELUTRIN_QUIT_FOR_INSTANCE";

// The file name a fresh copy of the program is started from.
#ifdef _WIN32
inline constexpr std::string_view ui_executable_file = "Velutrin.exe";
#else
inline constexpr std::string_view ui_executable_file = "velutrin";
#endif

class Application {
 public:
  // `intake` learns of every quit this application decides.
  Application(platform::Host& host, shell::WindowShell& windows, Spawner& spawner, LaunchIntake& intake,
              ApplicationPorts ports);

  // Quit ends the process; the other requests start their work elsewhere and
  // return at once.
  void handle_command_line_request(const CommandLineRequest& request);
  // A later launch's arguments (its working folder plays no part): a request
  // is carried out, no request brings up the main window.
  void on_second_instance(const std::vector<std::string>& arguments);
  // A later launch's arguments from the listener thread, carried out on the
  // UI thread; fails once the event loop has ended.
  Status hand_on_later_launch(std::vector<std::string> arguments);
  void spawn_open_window_thread(std::string label);
  // Opens the windows one after another on one short-lived thread, so each
  // comes up over the one before it and the last keeps the focus.
  void spawn_open_windows_thread(std::vector<std::string> labels);
  // Runs `body` on a short-lived thread joined with the window threads. A
  // thread that cannot be started ends the process.
  void spawn_window_thread(std::function<void()> body);
  void quit_application();
  // A quit asked from any thread: noted at once, so a set-up still under way
  // skips what it has left, and carried out on the UI thread.
  void request_quit();
  // True once a quit has begun: work that waits (the delayed hides) stops.
  [[nodiscard]] bool quitting() const { return quitting_.load(); }
  // True once a quit has been asked for, whether or not the UI thread has
  // come round to it.
  [[nodiscard]] bool quit_requested() const { return intake_.quit_decided() || quitting_.load(); }
  // Starts the program's executable from this executable's folder with one
  // argument, without waiting; a quit it starts is meant for this instance.
  Status launch_ui_executable(const std::string& argument);

 private:
  platform::Host& host_;
  shell::WindowShell& windows_;
  LaunchIntake& intake_;
  ApplicationPorts ports_;
  std::atomic<bool> quitting_{false};
  // Last: joined before the parts its threads use go.
  ShortLivedThreads window_threads_;
};

}  // namespace velutrin::app
