#include "main/touchpad_service.h"

#include "common/path_text.h"
#include "common/utf.h"
#include "platform/secure_random.h"
#include "touchpad_manager/touchpad_commands.h"
#include "touchpad_manager/touchpad_helper.h"

namespace velutrin::app {

TouchpadService::TouchpadService(TouchpadServicePorts ports)
    : ports_(std::move(ports)),
      switch_(*ports_.devices, ports_.sleeper),
      blocker_(touchpad_manager::TouchpadPorts{switch_, *ports_.elevation, ports_.sleeper, ports_.clock,
                                               ports_.runtime_dir, ports_.temp_folder, ports_.executable_path,
                                               [] { return platform::new_random_uuid(); }, ports_.track_event}) {}

TouchpadService::~TouchpadService() {
  const std::lock_guard lock(toggle_mutex_);
  toggle_thread_.join();
}

Status TouchpadService::register_commands(commands::Dispatcher& dispatcher) {
  return touchpad_manager::register_touchpad_commands(dispatcher, blocker_);
}

Result<Thread> TouchpadService::start_restore_block() {
  return ports_.spawner.spawn({"velutrin-touchpad-restore", 0, {}},
                              [this] { touchpad_manager::restore_touchpad_block(blocker_, ports_.store_blocked); });
}

void TouchpadService::toggle_from_tray(std::function<void()> done) {
  const std::lock_guard lock(toggle_mutex_);
  // The tray starts one toggle at a time, so the one before has ended (or is
  // past its last step) and joins at once.
  toggle_thread_.join();
  const auto toggle = [this, done] {
    const bool blocked = !(ports_.load_blocked && ports_.load_blocked());
    if (auto toggled = touchpad_manager::toggle_touchpad_block(blocker_, blocked, ports_.store_blocked);
        !toggled && ports_.report_toggle_failure) {
      ports_.report_toggle_failure(toggled.error());
    }
    if (done) done();
  };
  auto thread = ports_.spawner.spawn({"velutrin-touchpad-toggle", 0, {}}, toggle);
  if (thread) {
    toggle_thread_ = std::move(*thread);
    return;
  }
  if (ports_.report_toggle_failure) ports_.report_toggle_failure(thread.error());
  if (done) done();
}

std::optional<int> run_touchpad_helper_entry(const std::vector<std::string>& arguments, platform::DeviceTree& devices,
                                             const platform::Elevation& elevation, Sleeper& sleeper,
                                             const std::function<void(std::string_view)>& errors) {
  const auto request = touchpad_manager::parse_helper_arguments(arguments);
  if (!request) return std::nullopt;
  // Anyone may start this program elevated with arguments of their choosing:
  // a result file that is not the empty one of our kind the program makes
  // before it starts the helper means the run was not started by the
  // program, and nothing is switched. (Its folder may be another account's.)
  if (request->result_path) {
    const std::filesystem::path result = path_from_utf8(*request->result_path);
    std::error_code error;
    if (!touchpad_manager::is_helper_result_path(result) || !std::filesystem::is_regular_file(result, error) ||
        std::filesystem::file_size(result, error) != 0 || error) {
      if (errors) errors("refusing the touchpad result file: " + *request->result_path);
      return 1;
    }
  }
  touchpad_manager::TouchpadSwitch device_switch(devices, sleeper);
  return touchpad_manager::run_touchpad_helper_mode(arguments, device_switch, elevation);
}

}  // namespace velutrin::app
