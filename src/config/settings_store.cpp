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
  return std::filesystem::symlink_status(settings_path(), error).type() != std::filesystem::file_type::not_found &&
         !error;
}

bool SettingsStore::existing_file_readable() const {
  const auto outcome = read_file().outcome;
  return outcome == FileRead::Outcome::decoded || outcome == FileRead::Outcome::missing;
}

SystemSettingsChosen SettingsStore::system_settings_chosen() const { return read_file().chosen; }

SettingsStore::FileRead SettingsStore::read_file() const {
  using Outcome = FileRead::Outcome;
  auto content = platform::read_user_data_file(settings_path(), kSettingsFileMaxBytes);
  if (!content) {
    if (!exists()) return {.outcome = Outcome::missing, .config = {}, .chosen = {}, .error = std::move(content.error())};
    return {.outcome = Outcome::unreadable,
            .config = {},
            .chosen = SystemSettingsChosen::none(),
            .error = std::move(content.error())};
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
            .error = std::move(config.error())};
  }
  config->general.api_token = unprotect_stored_token(protector_, config->general.api_token);
  return {.outcome = Outcome::decoded,
          .config = std::move(*config),
          .chosen = read_system_settings_chosen(*document),
          .error = {}};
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

Status SettingsStore::set_aside_undecodable_file() const {
  const std::filesystem::path path = settings_path();
  std::error_code error;
  const auto type = std::filesystem::symlink_status(path, error).type();
  if (error || type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::directory) {
    return ok();
  }
  auto content = platform::read_user_data_file(path, kSettingsFileMaxBytes);
  if (content) {
    const auto config = parse_app_config(*content, default_config());
    if (config) return ok();
    if (auto kept = keep_bad_copy(*content, config.error()); !kept) {
      return fail("the settings file cannot be decoded and a copy of it cannot be kept: " + kept.error());
    }
    return ok();
  }
  // Not even readable: move it aside whole rather than replace it.
  std::filesystem::rename(path, bad_copy_path(), error);
  if (error) {
    return fail("the settings file cannot be read and cannot be kept aside: " + content.error() + "; " +
                error.message());
  }
  log_line("settings file " + path_to_utf8(path) + " cannot be read (" + content.error() + "); moved it to " +
           path_to_utf8(bad_copy_path()));
  return ok();
}

Status SettingsStore::save_locked(const AppConfig& config, SystemSettingsChosen chosen) {
  const std::filesystem::path path = settings_path();
  if (path.has_parent_path()) {
    if (auto folder = platform::create_private_directories(path.parent_path()); !folder) return folder;
  }
  auto stored_token = protect_stored_token(protector_, config.general.api_token);
  if (!stored_token) return std::unexpected(std::move(stored_token.error()));

  AppConfig stored = config;
  stored.general.api_token = std::move(*stored_token);
  const std::string text = with_not_chosen_member(app_config_to_pretty_json(stored), chosen);

  if (auto aside = set_aside_undecodable_file(); !aside) return aside;
  return replace_file(text);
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
    for (int attempt = 1; read.outcome == FileRead::Outcome::unreadable && attempt < kBusyFileAttempts; ++attempt) {
      sleeper_.sleep_for(kBusyFileRetryPause);
      read = read_file();
    }
    // Still unreadable (too large, no rights, not a file): the save below
    // moves it aside whole, as an undecodable one is copied aside.
    AppConfig config = read.outcome == FileRead::Outcome::decoded ? std::move(read.config) : default_config();
    normalize_app_config(config);
    const AppConfig before = config;
    if (auto changed = change(config); !changed) return changed;
    // A system setting becomes the user's once a save changes it; the others
    // keep what the file said (none after an unreadable one).
    if (auto saved = save_locked(config, with_saved_changes(read.chosen, before, config)); !saved) return saved;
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
