#include "main/self_update.h"

#include <charconv>
#include <cstdint>

#include "common/build_settings.h"
#include "common/log.h"
#include "platform/secure_random.h"
#include "updates/update_commands.h"
#include "updates/update_records.h"

namespace velutrin::app {

namespace {

std::uint32_t build_number_value() {
  std::uint32_t value = 0;
  const std::string_view text = build::build_number;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  return parsed.ec == std::errc{} ? value : 0;
}

}  // namespace

updates::UpdateSettings production_update_settings(const std::filesystem::path& runtime_dir) {
  updates::UpdateSettings settings;
  settings.version = std::string(build::version);
  settings.build = build_number_value();
  settings.mirror_hosts = {std::string(build::mirror_primary_host), std::string(build::mirror_secondary_host)};
  settings.verification_key = std::string(build::update_public_key);
#ifndef _WIN32
  // The location rule asks for the program's own file name beside its data;
  // on Linux the file has no extension. The Windows installer is still what
  // is fetched and verified here; only its start is left to Windows.
  settings.executable_name = "velutrin";
#endif
  settings.files.runtime_dir = runtime_dir;
  return settings;
}

SelfUpdate::SelfUpdate(updates::UpdateSettings settings, SelfUpdatePorts ports)
    : ports_(std::move(ports)),
      service_(std::move(settings),
               updates::UpdatePorts{ports_.http, ports_.clock, ports_.track_event, ports_.track_event_with_update,
                                    ports_.flush_statistics, ports_.executable_path,
                                    [] { return platform::new_random_uuid(); }, ports_.launch_installer,
                                    [this] { exit_after_installer_launch(); }}),
      check_thread_(service_, ports_.sleeper, ports_.spawner, ports_.show_notice),
      exit_cancel_(ports_.sleeper.make_wake_signal()) {}

SelfUpdate::~SelfUpdate() {
  check_thread_.stop();
  {
    const std::lock_guard lock(exit_mutex_);
    stopping_ = true;
  }
  if (exit_cancel_) exit_cancel_->notify();
  exit_thread_.join();
}

Status SelfUpdate::register_commands(commands::Dispatcher& dispatcher) {
  return updates::register_update_commands(dispatcher, service_);
}

std::optional<statistics::PendingUpdateEvent> SelfUpdate::verify_pending_update() const {
  auto verdict = updates::verify_pending_update(service_.settings().files, service_.settings().version);
  if (!verdict) return std::nullopt;
  return statistics::PendingUpdateEvent{std::move(verdict->event_name), std::move(verdict->context)};
}

void SelfUpdate::remove_pending_install() const { updates::remove_pending_install(service_.settings().files); }

void SelfUpdate::start_update_check_thread() {
  if (auto started = check_thread_.start(); !started) log_line("update check not started: " + started.error());
}

void SelfUpdate::exit_after_installer_launch() {
  const std::lock_guard lock(exit_mutex_);
  // The install flag stays set after a launch, so a second one cannot come;
  // a thread already waiting is enough.
  if (stopping_ || exit_thread_.joinable()) return;
  auto thread = ports_.spawner.spawn({"velutrin-update-exit", 0, {}}, [this] {
    // Woken only when the program is being torn down anyway: then the normal
    // quit steps run instead.
    if (exit_cancel_ && exit_cancel_->wait_for(kExitAfterInstallerLaunch)) return;
    if (ports_.restore_touchpad) ports_.restore_touchpad();
    if (ports_.end_process) ports_.end_process(0);
  });
  if (thread) {
    exit_thread_ = std::move(*thread);
  } else {
    // Without a thread the exit comes at once: the installer must not find
    // the program still running.
    log_line("update exit thread not started: " + thread.error());
    if (ports_.restore_touchpad) ports_.restore_touchpad();
    if (ports_.end_process) ports_.end_process(0);
  }
}

void SelfUpdateSlot::fill(statistics::StatisticsNeighbours& neighbours) {
  neighbours.verify_pending_update = [this]() -> std::optional<statistics::PendingUpdateEvent> {
    const std::lock_guard lock(mutex_);
    return update_ != nullptr ? update_->verify_pending_update() : std::nullopt;
  };
  neighbours.remove_pending_install = [this] {
    const std::lock_guard lock(mutex_);
    if (update_ != nullptr) update_->remove_pending_install();
  };
  neighbours.start_update_check_thread = [this] {
    const std::lock_guard lock(mutex_);
    if (update_ != nullptr) update_->start_update_check_thread();
  };
}

}  // namespace velutrin::app
