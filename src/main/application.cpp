#include "main/application.h"

#include "common/log.h"

namespace velutrin::app {

Application::Application(platform::Host& host, shell::WindowShell& windows, Spawner& spawner, LaunchIntake& intake,
                         ApplicationPorts ports)
    : host_(host), windows_(windows), intake_(intake), ports_(std::move(ports)), window_threads_(spawner) {}

void Application::handle_command_line_request(const CommandLineRequest& request) {
  switch (request.kind) {
    case CommandLineRequest::Kind::quit:
      quit_application();
      return;
    case CommandLineRequest::Kind::start_region_capture:
      windows_.start_hidden().clear();
      ports_.start_region_capture();
      return;
    case CommandLineRequest::Kind::open_window:
      spawn_open_window_thread(request.label);
      return;
  }
}

void Application::on_second_instance(const std::vector<std::string>& arguments) {
  const auto request = parse_command_line_request(arguments);
  if (!request) {
    spawn_open_window_thread("main");
    return;
  }
  handle_command_line_request(*request);
}

Status Application::hand_on_later_launch(std::vector<std::string> arguments) {
  return host_.run_on_ui([this, arguments = std::move(arguments)] { on_second_instance(arguments); });
}

void Application::spawn_open_window_thread(std::string label) { spawn_open_windows_thread({std::move(label)}); }

void Application::spawn_open_windows_thread(std::vector<std::string> labels) {
  spawn_window_thread([this, labels = std::move(labels)] {
    for (const auto& label : labels) {
      if (auto opened = windows_.open_window_by_label(label); !opened) {
        log_line("failed to open requested window: " + opened.error());
      }
    }
  });
}

void Application::spawn_window_thread(std::function<void()> body) {
  auto started = window_threads_.start({}, std::move(body));
  if (!started) {
    log_line("failed to start the window thread: " + started.error());
    ports_.end_process(101);
  }
}

// The event loop ends; the composition root then stops and joins every
// thread it owns, so the hooks are removed and the instance is released.
void Application::quit_application() {
  // Decided before anything else: a launch from now on waits for the next
  // instance instead of being taken by this one.
  intake_.decide_quit();
  quitting_ = true;
  ports_.restore_touchpad_on_exit();
  host_.exit(0);
}

void Application::request_quit() {
  intake_.decide_quit();
  // Refused only once the loop has ended, when the quit is under way anyway.
  (void)host_.run_on_ui([this] { quit_application(); });
}

Status Application::launch_ui_executable(const std::string& argument) {
  const auto own = ports_.current_executable_path();
  if (!own) return fail(own.error());
  const auto separator = own->find_last_of("/\\");
  if (separator == std::string::npos) return fail("UI executable has no parent directory");
  const std::string folder = own->substr(0, separator == 0 ? 1 : separator);
  const std::string executable = own->substr(0, separator + 1) + ports_.ui_executable_name;
  std::vector<platform::EnvironmentVariable> added;
  if (argument == request_argument({CommandLineRequest::Kind::quit, {}}) && !ports_.instance_id.empty()) {
    added.push_back({std::string(quit_for_instance_variable), ports_.instance_id});
  }
  return ports_.start_process(executable, {argument}, folder, added);
}

}  // namespace velutrin::app
