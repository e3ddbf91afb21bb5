#include "touchpad_manager/touchpad_blocker.h"

#include <fstream>
#include <iostream>
#include <system_error>

#include "common/path_text.h"
#include "common/rfc3339.h"
#include "common/utf.h"
#include "platform/user_data_files.h"
#include "touchpad_manager/touchpad_helper.h"

namespace velutrin::touchpad_manager {

namespace {

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

}  // namespace

void TouchpadBlocker::log_failure(std::string_view error) const {
  const std::string line =
      format_rfc3339_local(ports_.clock.wall(), std::chrono::seconds(0)) + ": " + std::string(error) + "\n";
  (void)platform::append_user_data_file(ports_.runtime_dir / "touchpad.log", line);
}

Status TouchpadBlocker::set_touchpad_blocked(bool blocked) {
  if (operation_running_.exchange(true, std::memory_order_acq_rel)) {
    return fail(std::string(kTouchpadBusy));
  }
  struct Release {
    std::atomic<bool>& flag;
    ~Release() { flag.store(false, std::memory_order_release); }
  } release{operation_running_};

  const TouchpadState wanted = blocked ? TouchpadState::disabled : TouchpadState::enabled;
  if (ports_.devices.read_state() == wanted) {
    // Nothing to change. Blocking still marks the touchpad for the exit: a
    // block left over from a run that ended without its quit steps (the
    // update install) must end with this run.
    block_applied_.store(blocked, std::memory_order_release);
    return ok();
  }
  const Status outcome =
      ports_.elevation.is_process_elevated() ? ports_.devices.apply_state(blocked) : run_elevated_helper(blocked);
  if (outcome) {
    block_applied_.store(blocked, std::memory_order_release);
    if (ports_.track_event) ports_.track_event(blocked ? "touchpad_disabled" : "touchpad_enabled");
  } else {
    log_failure(outcome.error());
    if (ports_.track_event) ports_.track_event("touchpad_failed");
  }
  return outcome;
}

void TouchpadBlocker::restore_touchpad_on_exit() {
  if (!block_applied_.exchange(false, std::memory_order_acq_rel)) return;
  if (ports_.elevation.is_process_elevated()) {
    (void)ports_.devices.apply_state(false);
  } else {
    (void)run_elevated_helper(false);
  }
}

Status TouchpadBlocker::run_elevated_helper(bool blocked) {
  // Nobody was asked for approval: say why nothing happened.
  if (!ports_.elevation.can_run_elevated()) return fail(std::string(kTouchpadUnavailable));
  const auto executable = ports_.executable_path ? ports_.executable_path() : std::nullopt;
  if (!executable) return fail("The path of the running program is unknown");
  const auto uuid = ports_.new_uuid();
  if (!uuid) return fail(uuid.error());
  const auto result_file = helper_result_path(ports_.temp_folder, *uuid);
  // Made empty here, with the permissions of our temporary folder, which let
  // an administrator write it: the elevated copy, perhaps under that other
  // account, only fills a file that exists and is empty.
  if (auto made = platform::create_private_file_exclusive(result_file, ""); !made || !*made) {
    return fail("The touchpad result file could not be created: " +
                (made ? path_to_utf8(result_file) + " exists" : made.error()));
  }
  auto process = ports_.elevation.run_as(*executable, helper_parameters(blocked, result_file));
  if (!process) {
    remove_quietly(result_file);
    return fail("Administrator approval was not granted.");
  }
  const bool ended = (*process)->wait_for_exit(kHelperTimeout);
  process->reset();
  if (!ended) {
    remove_quietly(result_file);
    return fail("Touchpad operation timed out.");
  }
  std::optional<std::string> text;
  for (int attempt = 0; attempt < kResultReadAttempts && !text; ++attempt) {
    auto read = platform::read_user_data_file(result_file, 4096);
    if (read && !read->empty()) {
      text = std::move(*read);
    } else {
      ports_.sleeper.sleep_for(kResultReadPause);
    }
  }
  remove_quietly(result_file);
  if (!text) return fail("Touchpad command returned no result.");
  return interpret_helper_result(*text);
}

Status toggle_touchpad_block(TouchpadBlocker& blocker, bool blocked, const StoreTouchpadSetting& store) {
  if (auto changed = blocker.set_touchpad_blocked(blocked); !changed) return changed;
  return store(blocked);
}

void restore_touchpad_block(TouchpadBlocker& blocker, const StoreTouchpadSetting& store) {
  const auto blocked = blocker.set_touchpad_blocked(true);
  if (blocked || blocked.error() == kTouchpadBusy) return;
  std::cerr << "[velutrin] failed to restore configured touchpad block: " << blocked.error() << '\n';
  (void)store(false);
}

std::optional<int> run_touchpad_helper_mode(const std::vector<std::string>& arguments, TouchpadSwitch& devices,
                                            const platform::Elevation& elevation) {
  const auto request = parse_helper_arguments(arguments);
  if (!request) return std::nullopt;
  std::string text;
  int code = 1;
  if (!elevation.is_process_elevated()) {
    text = "ERROR: elevated rights are required.";
  } else if (const auto applied = devices.apply_state(request->block); applied) {
    text = "OK";
    code = 0;
  } else {
    text = "ERROR: " + applied.error();
  }
  // Only the empty result file of our own kind that the first copy made:
  // an elevated copy must not be steered into creating or overwriting a file.
  if (request->result_path) {
    const std::filesystem::path result = path_from_utf8(*request->result_path);
    if (is_helper_result_path(result)) (void)platform::fill_empty_file(result, text);
  }
  return code;
}

}  // namespace velutrin::touchpad_manager
