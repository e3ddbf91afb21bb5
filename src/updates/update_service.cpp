/*
 * Carries an update from the index check to the launched installer, and keeps the status that
 * pages poll in board_. Checks, deferrals and installs each take permit_ and turn away when it is
 * held. An install asks the mirrors again, checks the program's folder, downloads and verifies the
 * installer in memory, writes it with backups and a pending record, then launches it.
 * install_running_ stays set after a launch, which blocks later checks, deferrals and installs
 * until the process ends.
 */
#include "updates/update_service.h"

#include <chrono>
#include <system_error>

#include "api/http_reason.h"
#include "common/file_read.h"
#include "common/utf.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"
#include "updates/install_location.h"
#include "updates/minisign.h"

namespace velutrin::updates {

namespace {

constexpr std::string_view kInstallFailedEvent = "update_install_failed";
constexpr std::string_view kDownloadFailedEvent = "update_download_failed";
constexpr std::string_view kNotExecutable = "Expected signed NSIS executable";

// Files of the user that an installer could touch, saved before it runs.
constexpr std::string_view kBackedUpFiles[] = {"Velutrin.ini", "dicts/en_user.txt", "dicts/ru_user.txt"};

std::string error_text(const std::error_code& error) { return error.message() + " (" + std::to_string(error.value()) + ")"; }

// Clears the install-running flag when the install ends without launching the
// installer, however it ends.
class InstallFlagHold {
 public:
  // exchange sets the flag and yields its old value in one step, so of two rivals only one reads
  // false and owns it. The other has taken_ false, and its destructor leaves the owner's flag
  // alone.
  explicit InstallFlagHold(std::atomic<bool>& flag) : flag_(flag), taken_(!flag.exchange(true, std::memory_order_acq_rel)) {}
  ~InstallFlagHold() {
    if (taken_ && !keep_) flag_.store(false, std::memory_order_release);
  }
  InstallFlagHold(const InstallFlagHold&) = delete;
  InstallFlagHold& operator=(const InstallFlagHold&) = delete;
  [[nodiscard]] bool taken() const { return taken_; }
  // The installer runs: every later install or deferral stays refused until the
  // process ends.
  void keep() { keep_ = true; }

 private:
  std::atomic<bool>& flag_;
  bool taken_;
  bool keep_{false};
};

}  // namespace

UpdateStatus new_update_status(const UpdateSettings& settings, const std::optional<std::filesystem::path>& executable) {
  UpdateStatus status;
  status.current_version = settings.version;
  status.current_build = settings.build;
  if (executable && executable->has_parent_path()) status.install_directory = utf16_to_utf8(executable->parent_path().u16string());
  // A missing reminder file reads as 0, so remind_after stays empty for it, just as for an
  // unreadable file.
  if (const auto reminder = read_update_reminder(settings.files.reminder_path()); reminder && *reminder > 0) {
    status.remind_after = *reminder;
  }
  return status;
}

// The board is built from the members, because the parameters have been moved from. settings_ and
// ports_ must therefore be declared before board_ in the class.
UpdateService::UpdateService(UpdateSettings settings, UpdatePorts ports)
    : settings_(std::move(settings)),
      ports_(std::move(ports)),
      board_(new_update_status(settings_, ports_.executable_path ? ports_.executable_path() : std::nullopt)) {}

std::int64_t UpdateService::now_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(ports_.clock.wall().time_since_epoch()).count();
}

std::string UpdateService::installer_parameters(const std::filesystem::path& install_folder) {
  // UTF-8 on every system; the shell start widens it again.
  return "/P /R /UPDATE /D=" + utf16_to_utf8(install_folder.u16string());
}

Result<IndexAnswer> UpdateService::ask_mirrors() {
  return check_update_mirrors(ports_.http, settings_.mirror_hosts,
                              IndexQuery{settings_.version, settings_.target, settings_.arch});
}

UpdateStatus UpdateService::run_update_check() {
  const PermitHold permit(permit_);
  // A refused check is not an error; the caller gets the status as it stands. The flag matters
  // once an install has returned and released its permit: without it a check could overwrite
  // installer_started.
  if (!permit.held() || install_running()) return board_.snapshot();
  board_.set_state(state::checking);
  append_update_log(settings_.files, "checking");
  const auto answer = ask_mirrors();
  if (!answer) {
    // Only the state changes here. A version found by an earlier check stays in available_version.
    board_.set_state(state::check_failed);
    append_update_log(settings_.files, "check failed: " + answer.error());
    if (ports_.track_event) ports_.track_event("update_check_failed");
  } else {
    // The event and the log line go out under the lock, so a poll never sees
    // the new state before they are recorded.
    board_.update([&](UpdateStatus& status) {
      // The outer result says whether a mirror answered, the inner optional whether it offered a
      // newer release.
      if (*answer) {
        status.state = state::available;
        status.available_version = (*answer)->version;
        if (ports_.track_event) ports_.track_event("update_available");
        append_update_log(settings_.files, "update available");
      } else {
        status.state = state::current;
        status.available_version.reset();
        if (ports_.track_event) ports_.track_event("update_current");
        append_update_log(settings_.files, "no update");
      }
    });
  }
  // Set after failed checks too, so checked_at tells when the last check ended, not when one last
  // succeeded.
  const std::int64_t now = now_seconds();
  board_.update([&](UpdateStatus& status) { status.checked_at = now; });
  return board_.snapshot();
}

Result<UpdateStatus> UpdateService::defer_update_one_day() {
  const PermitHold permit(permit_);
  if (!permit.held() || install_running()) return fail(std::string(rejection::busy));
  // The file is written first and the board follows with the value stored, so the status never
  // shows a deferral that the disk does not hold.
  const auto written = write_update_reminder(settings_.files.reminder_path(), now_seconds());
  if (!written) {
    append_update_log(settings_.files, "save reminder failed: " + written.error());
    return fail(std::string(rejection::defer_failed));
  }
  board_.update([&](UpdateStatus& status) { status.remind_after = *written; });
  return board_.snapshot();
}

// Stores the same one-day reminder as a deferral, but takes no permit and is not refused during an
// install, since the notice is already on screen.
Result<std::int64_t> UpdateService::remember_notice_shown(std::int64_t now) {
  const auto written = write_update_reminder(settings_.files.reminder_path(), now);
  if (!written) {
    append_update_log(settings_.files, "save popup reminder failed: " + written.error());
    return written;
  }
  board_.update([&](UpdateStatus& status) { status.remind_after = *written; });
  return written;
}

// Tries the candidate URLs in order and returns the first download whose signature verifies for
// release.version. A bad signature counts as a failure of that mirror, like a network error, and
// the next one is tried. The whole installer is held in memory, bounded by max_installer_bytes.
Result<std::string> UpdateService::download_verified(const UpdateRelease& release,
                                                     const std::vector<std::string>& candidates) {
  const auto key = parse_minisign_public_key(settings_.verification_key);
  std::string failures;
  for (const auto& url : candidates) {
    // Progress starts again for each mirror; otherwise the bytes of a failed attempt would be
    // added to the next one's.
    board_.update([](UpdateStatus& status) {
      status.downloaded = 0;
      status.total.reset();
    });
    std::string bytes;
    bool too_large = false;
    int status_code = 0;
    platform::HttpRequest request;
    request.url = url;
    request.headers.push_back({"Accept", "application/octet-stream"});
    request.total_timeout = settings_.download_time_limit;
    platform::HttpStreamHandler handler;
    handler.on_head = [&](const platform::HttpResponseHead& head) {
      status_code = head.status;
      if (head.status < 200 || head.status > 299) return false;
      // Refuses an announced oversize before any body is kept. The length may be absent, so
      // on_body counts for itself.
      if (head.content_length && *head.content_length > settings_.max_installer_bytes) {
        too_large = true;
        return false;
      }
      board_.update([&](UpdateStatus& status) { status.total = head.content_length; });
      return true;
    };
    handler.on_body = [&](std::string_view chunk) {
      // bytes never exceeds the limit, so the subtraction cannot wrap, while a sum could. With a
      // limit of 100 and 90 bytes held, a chunk of 10 passes and one of 11 is refused.
      if (chunk.size() > settings_.max_installer_bytes - bytes.size()) {
        too_large = true;
        return false;
      }
      bytes.append(chunk);
      board_.update([&](UpdateStatus& status) { status.downloaded += chunk.size(); });
      return true;
    };
    const auto head = ports_.http.stream(request, handler);
    Status outcome = ok();
    // Reasons noted by the handlers come before the stream's own result, because a handler that
    // returned false knows why the transfer was stopped. status_code is still 0 when no response
    // head arrived, and then the transport error is reported.
    if (status_code != 0 && (status_code < 200 || status_code > 299)) {
      outcome = fail("Download request failed with status: " + api::http_status_text(status_code));
    } else if (too_large) {
      outcome = fail("the installer is larger than allowed");
    } else if (!head) {
      outcome = fail(head.error());
    } else if (!key) {
      outcome = fail(key.error());
    } else {
      // The bytes checked here are the bytes written and started: nothing is
      // read back from the disk in between.
      outcome = verify_minisign(bytes, release.signature, *key, release.version);
    }
    if (outcome) return bytes;
    const auto parsed = parse_url(url);
    // The log and the error name just the host, not the full download URL; a URL that cannot be
    // parsed is given whole.
    const std::string host = parsed ? parsed->host : url;
    append_update_log(settings_.files, "download from " + host + " failed: " + outcome.error());
    if (!failures.empty()) failures += "; ";
    failures += host + ": " + outcome.error();
  }
  return fail("Update download failed on all mirrors: " + failures);
}

// Prepares everything the launch needs in a new folder under .updates, and sets installer_path for
// the caller. The pending record is written last, so it exists only once the backups and the
// installer are in place. A failure on the way leaves the work folder behind.
Status UpdateService::write_install_files(const std::filesystem::path& install_folder,
                                          const std::string& installer_bytes,
                                          const statistics::UpdateContext& context,
                                          std::filesystem::path& installer_path) {
  const auto uuid = ports_.new_uuid();
  if (!uuid) return fail(uuid.error());
  const std::filesystem::path work = install_folder / ".updates" / format_uuid(*uuid);
  const std::filesystem::path backup = work / "backup";
  std::error_code error;
  std::filesystem::create_directories(backup, error);
  if (error) return fail(error_text(error));
  for (const auto relative : kBackedUpFiles) {
    const std::filesystem::path source = install_folder / std::filesystem::path(relative);
    // A user file that does not exist is skipped; one that exists but cannot be copied stops the
    // install.
    if (!std::filesystem::is_regular_file(source, error)) continue;
    const std::filesystem::path copy = backup / std::filesystem::path(relative);
    // The relative path is kept in the backup, so dicts/en_user.txt needs its own subfolder before
    // the copy.
    std::filesystem::create_directories(copy.parent_path(), error);
    if (error) return fail(error_text(error));
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return fail(error_text(error));
  }
  installer_path = work / "Velutrin-update.exe";
  const auto created = platform::create_private_file_exclusive(installer_path, installer_bytes);
  if (!created) return fail(created.error());
  // Creation has three outcomes: an error, false for a path already taken, and true. An existing
  // file is never reused, as its content was not verified here.
  if (!*created) return fail("the installer file already exists");
  // Written whole or not at all, so a crash never leaves a torn record that
  // the next start could not verify.
  return platform::write_file_atomically(settings_.files.pending_install_path(), pending_install_json(context));
}

InstallOutcome UpdateService::run_update_install() {
  const PermitHold permit(permit_);
  if (!permit.held()) return fail(std::string(rejection::busy));
  // Declared after the permit and so destroyed before it: whoever gets the permit next finds the
  // flag already cleared, unless keep was called.
  InstallFlagHold flag(install_running_);
  if (!flag.taken()) return fail(std::string(rejection::busy));

  append_update_log(settings_.files, "install requested");
  board_.set_state(state::checking);
  // The index is asked anew, so the install works with the release offered now and not with one
  // shown by an earlier check.
  const auto answer = ask_mirrors();
  if (!answer) {
    append_update_log(settings_.files, answer.error());
    board_.set_state(state::check_failed);
    if (ports_.track_event) ports_.track_event("update_check_failed");
    return fail(std::string(state::check_failed));
  }
  if (!*answer) {
    board_.update([](UpdateStatus& status) {
      status.state = state::current;
      status.available_version.reset();
    });
    append_update_log(settings_.files, "install skipped: no update");
    return false;
  }
  // Refers into `answer`, which must stay alive and unchanged until the end of the method.
  const UpdateRelease& release = **answer;
  board_.update([&](UpdateStatus& status) { status.available_version = release.version; });
  // The same context goes into the events and the pending record, so the verdict at the next start
  // can be matched with this install.
  const statistics::UpdateContext context{settings_.version, settings_.build, release.version};
  // Common end for failures once a release is known. The detail goes to the log only; the status
  // and the caller get the bare state word.
  const auto failed = [&](std::string_view word, std::string_view event, const std::string& error) -> InstallOutcome {
    append_update_log(settings_.files, std::string(word) + ": " + error);
    board_.set_state(word);
    if (ports_.track_event_with_update) ports_.track_event_with_update(event, context);
    return fail(std::string(word));
  };

  // The program's path, its folder and the download URLs are settled before the transfer, so an
  // install that cannot go ahead fails without fetching anything.
  const auto executable = ports_.executable_path ? ports_.executable_path() : std::nullopt;
  if (!executable) return failed(state::install_failed, kInstallFailedEvent, "the program's own path is unknown");
  const auto folder = check_install_location(*executable, settings_.files.runtime_dir, settings_.executable_name);
  if (!folder) return failed(state::unsafe_location, kInstallFailedEvent, folder.error());
  const auto candidates = mirror_download_urls(release.url, settings_.mirror_hosts);
  if (!candidates) return failed(state::download_failed, kDownloadFailedEvent, candidates.error());

  board_.set_state(state::downloading);
  if (ports_.track_event_with_update) ports_.track_event_with_update("update_download_started", context);
  const auto bytes = download_verified(release, *candidates);
  if (!bytes) return failed(state::download_failed, kDownloadFailedEvent, bytes.error());
  // Windows executables begin with the bytes "MZ". The signature has already passed here, so this
  // catches a signed file of the wrong kind, and it is reported as an install failure and not a
  // download failure.
  if (bytes->size() < 2 || !bytes->starts_with("MZ")) {
    return failed(state::install_failed, kInstallFailedEvent, std::string(kNotExecutable));
  }

  board_.set_state(state::installing);
  std::filesystem::path installer;
  if (auto written = write_install_files(*folder, *bytes, context, installer); !written) {
    return failed(state::install_failed, kInstallFailedEvent, written.error());
  }
  if (ports_.track_event_with_update) ports_.track_event_with_update("update_install_started", context);
  // Flushed before the launch, so the started event does not depend on this process living on
  // beside the installer.
  if (ports_.flush_statistics) ports_.flush_statistics();
  const auto launched = ports_.launch_installer ? ports_.launch_installer(installer, installer_parameters(*folder))
                                                : Status(fail("the installer cannot be started on this system"));
  if (!launched) {
    // Without this, the next start would find the record, see the old version running and report
    // update_not_applied for an installer that never ran.
    remove_pending_install(settings_.files);
    return failed(state::install_failed, kInstallFailedEvent, launched.error());
  }
  board_.set_state(state::installer_started);
  if (ports_.track_event_with_update) ports_.track_event_with_update("update_installer_started", context);
  if (ports_.flush_statistics) ports_.flush_statistics();
  append_update_log(settings_.files, "installer launched; success requires new-version startup");
  // Must come before the return: the flag's destructor would otherwise clear install_running_ and
  // let a second install begin while the installer works.
  flag.keep();
  if (ports_.exit_after_installer_launch) ports_.exit_after_installer_launch();
  // True means launched, not installed. Whether the update took effect is decided by
  // verify_pending_update at the next start.
  return true;
}

}  // namespace velutrin::updates
