#include "config/settings_store.h"

#include <system_error>
#include <utility>

#include "common/log.h"
#include "common/path_text.h"
#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/defaults.h"
#include "config/normalize.h"
#include "config/runtime_dir.h"
#include "config/token_storage.h"
#include "config/ui_language.h"
#include "platform/file_replace.h"
#include "platform/user_data_files.h"

namespace velutrin::config {
namespace {

constexpr std::string_view kCommand = "set_app_config";

// A file held open by another program (a scanner, a backup) or by one of our
// own readers is tried again for up to about a fifth of a second; they hold
// it for far less.
constexpr int kBusyFileAttempts = 40;
constexpr Millis kBusyFileRetryPause{5};

std::string cannot_read_now(const std::string& reason) {
  return "the settings file cannot be read right now, so nothing was saved: " + reason;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path runtime_directory,
                             const platform::SystemLanguage& system_language,
                             const platform::DataProtector& protector, Sleeper& sleeper,
                             std::function<void()> changed)
    : runtime_directory_(std::move(runtime_directory)),
      system_language_(system_language),
      protector_(protector),
      sleeper_(sleeper),
      changed_(std::move(changed)) {}

std::filesystem::path SettingsStore::settings_path() const { return settings_file_path(runtime_directory_); }

std::filesystem::path SettingsStore::bad_copy_path() const {
  std::filesystem::path path = settings_path();
  path += kBadSettingsSuffix;
  return path;
}

std::string SettingsStore::system_ui_language() const { return get_system_ui_language(system_language_); }

AppConfig SettingsStore::default_config() const { return default_app_config(system_ui_language()); }

bool SettingsStore::exists() const {
  std::error_code error;
  return std::filesystem::symlink_status(settings_path(), error).type() != std::filesystem::file_type::not_found;
}

bool SettingsStore::existing_file_readable() const {
  const auto outcome = read_file().outcome;
  return outcome == FileRead::Outcome::decoded || outcome == FileRead::Outcome::missing;
}

SystemSettingsChosen SettingsStore::system_settings_chosen() const { return read_file().chosen; }

SettingsStore::FileRead SettingsStore::read_file() const {
  using Outcome = FileRead::Outcome;
  auto content = platform::read_user_data_file_or_fault(settings_path(), kSettingsFileMaxBytes);
  if (!content) {
    const platform::ReadFault fault = content.error().fault;
    // A read that failed for another reason finds nothing there when the
    // file went away meanwhile; a status query that fails too is no answer.
    if (fault == platform::ReadFault::missing || !exists()) {
      return {.outcome = Outcome::missing,
              .config = {},
              .chosen = {},
              .error = std::move(content.error().text),
              .content = {}};
    }
    return {.outcome = fault == platform::ReadFault::file ? Outcome::unreadable : Outcome::read_failed,
            .config = {},
            .chosen = SystemSettingsChosen::none(),
            .error = std::move(content.error().text),
            .content = {}};
  }
  auto document = parse_strict_json(*content);
  auto config = document ? read_app_config(*document, default_config())
                         : Result<AppConfig>(std::unexpected(std::move(document.error())));
  if (!config) {
    // A file we cannot decode is the user's settings all the same: keep it
    // before anything can replace it with the defaults.
    static_cast<void>(keep_bad_copy(*content, config.error()));
    return {.outcome = Outcome::undecodable,
            .config = {},
            .chosen = SystemSettingsChosen::none(),
            .error = std::move(config.error()),
            .content = std::move(*content)};
  }
  config->general.api_token = unprotect_stored_token(protector_, config->general.api_token);
  return {.outcome = Outcome::decoded,
          .config = std::move(*config),
          .chosen = read_system_settings_chosen(*document),
          .error = {},
          .content = {}};
}

AppConfig SettingsStore::load() const {
  FileRead read = read_file();
  AppConfig config = read.outcome == FileRead::Outcome::decoded ? std::move(read.config) : default_config();
  normalize_app_config(config);
  return config;
}

Status SettingsStore::keep_bad_copy(const std::string& content, const std::string& reason) const {
  if (content.empty()) return ok();  // nothing of the user's to keep
  const std::filesystem::path bad = bad_copy_path();
  if (auto kept = platform::read_user_data_file(bad, kSettingsFileMaxBytes); kept && *kept == content) return ok();
  if (auto written = platform::write_file_atomically(bad, content, platform::FileAccess::kUserOnly); !written) {
    log_line("settings file " + path_to_utf8(settings_path()) + " cannot be decoded (" + reason +
             ") and no copy could be kept: " + written.error());
    return written;
  }
  log_line("settings file " + path_to_utf8(settings_path()) + " cannot be decoded (" + reason + "); kept it as " +
           path_to_utf8(bad) + " and using the default settings");
  return ok();
}

Status SettingsStore::keep_undecodable_bytes(const std::string& content, const std::string& reason) const {
  if (auto kept = keep_bad_copy(content, reason); !kept) {
    return fail("the settings file cannot be decoded and a copy of it cannot be kept: " + kept.error());
  }
  return ok();
}

Result<SettingsStore::SetAside> SettingsStore::move_unreadable_file_aside(const std::string& reason) const {
  // Not even readable: move it aside whole rather than replace it. Whatever
  // is at the path by now goes aside as it is, so nothing of the user's is
  // lost even when the file became readable meanwhile.
  const std::filesystem::path path = settings_path();
  std::error_code error;
  // A folder is the user's doing, not a damaged record: left for the write to
  // fail on.
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::directory) {
    return SetAside::nothing_moved;
  }
  std::filesystem::rename(path, bad_copy_path(), error);
  if (error == std::errc::no_such_file_or_directory) return SetAside::nothing_moved;
  if (error) {
    return fail("the settings file cannot be read and cannot be kept aside: " + reason + "; " + error.message());
  }
  log_line("settings file " + path_to_utf8(path) + " cannot be read (" + reason + "); moved it to " +
           path_to_utf8(bad_copy_path()));
  return SetAside::moved;
}

Result<SettingsStore::SetAside> SettingsStore::set_aside_what_the_read_found(const FileRead& read) const {
  switch (read.outcome) {
    case FileRead::Outcome::decoded:
    case FileRead::Outcome::missing:
      return SetAside::nothing_moved;
    case FileRead::Outcome::undecodable:
      if (auto kept = keep_undecodable_bytes(read.content, read.error); !kept) return std::unexpected(kept.error());
      return SetAside::nothing_moved;
    case FileRead::Outcome::unreadable:
      return move_unreadable_file_aside(read.error);
    case FileRead::Outcome::read_failed:
      break;
  }
  return fail(cannot_read_now(read.error));
}

Status SettingsStore::replace_after_setting_aside(const std::string& text, SetAside aside) {
  auto replaced = replace_file(text);
  if (replaced || aside != SetAside::moved) return replaced;
  // Nothing was written in its place (the write replaces in one step): the
  // user's file goes back, unreadable as it is, rather than leave none.
  const std::filesystem::path path = settings_path();
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found) {
    std::filesystem::rename(bad_copy_path(), path, error);
    if (error) {
      log_line("settings file " + path_to_utf8(path) + " could not be written nor moved back from " +
               path_to_utf8(bad_copy_path()) + ": " + error.message());
    }
  }
  return replaced;
}

Result<std::string> SettingsStore::stored_text(const AppConfig& config, SystemSettingsChosen chosen) const {
  const std::filesystem::path path = settings_path();
  if (path.has_parent_path()) {
    if (auto folder = platform::create_private_directories(path.parent_path()); !folder) {
      return std::unexpected(std::move(folder.error()));
    }
  }
  auto stored_token = protect_stored_token(protector_, config.general.api_token);
  if (!stored_token) return std::unexpected(std::move(stored_token.error()));

  AppConfig stored = config;
  stored.general.api_token = std::move(*stored_token);
  return with_not_chosen_member(app_config_to_pretty_json(stored), chosen);
}

Status SettingsStore::replace_file(const std::string& text) {
  const std::filesystem::path path = settings_path();
  for (int attempt = 1;; ++attempt) {
    auto replaced = platform::write_file_atomically(path, text, platform::FileAccess::kUserOnly);
    std::error_code error;
    // Only an existing file can be held open; any other failure is final.
    if (replaced || attempt == kBusyFileAttempts || !std::filesystem::is_regular_file(path, error)) return replaced;
    sleeper_.sleep_for(kBusyFileRetryPause);
  }
}

Status SettingsStore::update(const std::function<Status(AppConfig& config)>& change) {
  bool record_changed = false;
  {
    const std::lock_guard lock(write_mutex_);
    FileRead read = read_file();
    const auto worth_reading_again = [](const FileRead& found) {
      return found.outcome == FileRead::Outcome::unreadable || found.outcome == FileRead::Outcome::read_failed;
    };
    for (int attempt = 1; worth_reading_again(read) && attempt < kBusyFileAttempts; ++attempt) {
      sleeper_.sleep_for(kBusyFileRetryPause);
      read = read_file();
    }
    // The system still failing the read: the user's file may be fine, and
    // nothing of it is known. Nothing is written.
    if (read.outcome == FileRead::Outcome::read_failed) return fail(cannot_read_now(read.error));
    // Still unreadable (too large, no rights, not a file): the save below
    // moves it aside whole, as an undecodable one is copied aside.
    AppConfig config = read.outcome == FileRead::Outcome::decoded ? std::move(read.config) : default_config();
    normalize_app_config(config);
    const AppConfig before = config;
    if (auto changed = change(config); !changed) return changed;
    // A system setting becomes the user's once a save changes it; the others
    // keep what the file said (none after an unreadable one).
    const auto text = stored_text(config, with_saved_changes(read.chosen, before, config));
    if (!text) return std::unexpected(text.error());
    // What the one read found decides what is kept before the write: reading
    // again here could find the file readable by now (another program let
    // go of it) and write the defaults over it with no copy.
    const auto aside = set_aside_what_the_read_found(read);
    if (!aside) return std::unexpected(aside.error());
    if (auto saved = replace_after_setting_aside(*text, *aside); !saved) return saved;
    record_changed = config != before || read.outcome != FileRead::Outcome::decoded;
  }
  if (record_changed && changed_) changed_();
  return ok();
}

Result<AppConfig> SettingsStore::decode_app_config_arg(const Json& arguments) const {
  return config::decode_app_config_arg(arguments, default_config());
}

Result<AppConfig> decode_app_config_arg(const Json& arguments, const AppConfig& defaults, std::string_view argument) {
  const auto found = arguments.find(argument);  // end() unless an object holds it
  if (found == arguments.end()) {
    return fail("command " + std::string(kCommand) + " missing required key " + std::string(argument));
  }
  auto config = read_app_config(*found, defaults);
  if (!config) {
    return fail("invalid args `" + std::string(argument) + "` for command `" + std::string(kCommand) +
                "`: " + config.error());
  }
  return config;
}

}  // namespace velutrin::config
