// The settings file Velutrin.ini in the runtime directory: loading (always a
// normalised record), saving (atomically, token protected) and editing one
// member under the one lock every writer shares. There is no cache: every
// load reads the file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "common/result.h"
#include "common/sleeper.h"
#include "common/strict_json.h"
#include "config/app_config.h"
#include "config/settings_reader.h"
#include "config/system_settings_chosen.h"
#include "platform/data_protection.h"
#include "platform/system_language.h"

namespace velutrin::config {

inline constexpr std::string_view kBadSettingsSuffix = ".bad";
// A settings file larger than this is not read (the largest real ones, with
// many text replacements, stay far below it).
inline constexpr std::size_t kSettingsFileMaxBytes = 16U * 1024U * 1024U;

class SettingsStore final : public SettingsReader {
 public:
  // `runtime_directory` as the composition root chose it; a relative path is
  // resolved at each file access. `sleeper` paces the retries of a replace
  // that another process's open handle (a scanner, a backup) holds up.
  // `changed` runs after every save that changed the record, whoever saved
  // it (the apply step, the tray, the sign-in, the model install), with no
  // lock held: the pages read the record again. The ports must outlive the
  // store.
  SettingsStore(std::filesystem::path runtime_directory, const platform::SystemLanguage& system_language,
                const platform::DataProtector& protector, Sleeper& sleeper, std::function<void()> changed = {});
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  [[nodiscard]] std::filesystem::path settings_path() const;
  // Where an unreadable settings file is kept before it is replaced.
  [[nodiscard]] std::filesystem::path bad_copy_path() const;

  // The system's interface language ("en", "ru", "de", "es").
  [[nodiscard]] std::string system_ui_language() const;
  // The default record: both action indexes 0, default_general_config() with
  // the system's interface language.
  [[nodiscard]] AppConfig default_config() const;

  // Anything at the settings path, a folder included, or what the system
  // cannot tell from it (an input/output error): only "no such file" is
  // none, so a failing disk is never taken for a first run.
  [[nodiscard]] bool exists() const;
  // Whether a file that exists can be read and decoded right now. While it
  // cannot, the program runs on the defaults and must not carry them into
  // system settings the user never chose.
  [[nodiscard]] bool existing_file_readable() const;
  // Which system settings of the record the user has chosen: all of them
  // without a file (a first run) and none while the file cannot be read or
  // decoded; a file written after that names those still not chosen.
  [[nodiscard]] SystemSettingsChosen system_settings_chosen() const;

  // The normalised record of the file, or the normalised defaults when the
  // file is missing or cannot be read or decoded. The token comes back in
  // clear ("" when it cannot be unprotected). Takes no lock: a save replaces
  // the file in one step, so a load sees the old or the new record. When the
  // file exists but cannot be decoded, a copy is kept as Velutrin.ini.bad
  // (once per content) and a log line says so.
  [[nodiscard]] AppConfig load() const override;

  // Load, change, save as one step under the writers' lock, so that two
  // editors of different members never lose each other's change. A system
  // setting the change alters becomes the user's choice. Nothing is
  // saved when `change` fails. A file that is itself unreadable (no regular
  // file, too large, closed to the user; a passing lock by another program
  // is waited out) or cannot be decoded is kept aside as Velutrin.ini.bad
  // and the change applies to the defaults, so one bad file never blocks
  // every later save. A read that fails for a reason of this system (out of
  // file handles, an I/O error) for as long says nothing about the file: the
  // update fails and writes nothing. The file is read once: what that read
  // found is what is kept aside, and when it cannot be kept the update fails
  // and writes nothing; a file moved aside goes back when the write after it
  // fails, so a failed update never leaves the user without their file.
  [[nodiscard]] Status update(const std::function<Status(AppConfig& config)>& change);

  // Decodes the `newConfig` argument of set_app_config from the command's
  // argument object; missing members take the defaults. Not normalised.
  [[nodiscard]] Result<AppConfig> decode_app_config_arg(const Json& arguments) const;

 private:
  // What reading the file found: the record (token unprotected, not
  // normalised), or why there is none.
  struct FileRead {
    // unreadable: the file is at fault; read_failed: this system is.
    enum class Outcome { decoded, missing, unreadable, read_failed, undecodable };
    Outcome outcome = Outcome::missing;
    AppConfig config;
    // What the file says; none while it cannot be read or decoded.
    SystemSettingsChosen chosen;
    std::string error;
    // The bytes of an undecodable file, kept aside before a write replaces it.
    std::string content;
  };
  [[nodiscard]] FileRead read_file() const;
  // Keeps `content` of an undecodable settings file as the bad copy unless
  // that copy already holds the same bytes.
  [[nodiscard]] Status keep_bad_copy(const std::string& content, const std::string& reason) const;
  // Whether a file was moved aside before a write, so that a failed write
  // can put it back.
  enum class SetAside { nothing_moved, moved };
  // Before an update replaces the file: keeps aside what its one read found
  // (the undecodable bytes, or the unreadable file moved whole), without
  // reading the file again.
  [[nodiscard]] Result<SetAside> set_aside_what_the_read_found(const FileRead& read) const;
  [[nodiscard]] Status keep_undecodable_bytes(const std::string& content, const std::string& reason) const;
  [[nodiscard]] Result<SetAside> move_unreadable_file_aside(const std::string& reason) const;
  // Writes `text` over the file after what was set aside; puts a file that
  // was moved aside back when the write fails.
  [[nodiscard]] Status replace_after_setting_aside(const std::string& text, SetAside aside);
  // The file's text for `config` (token protected) and `chosen`; creates the
  // missing folders. Fails without writing when the token cannot be
  // protected.
  [[nodiscard]] Result<std::string> stored_text(const AppConfig& config, SystemSettingsChosen chosen) const;
  // Replaces the settings file with `text`, retrying a short while when the
  // file is held open.
  [[nodiscard]] Status replace_file(const std::string& text);

  std::filesystem::path runtime_directory_;
  const platform::SystemLanguage& system_language_;
  const platform::DataProtector& protector_;
  Sleeper& sleeper_;
  std::function<void()> changed_;
  std::mutex write_mutex_;  // held by every save and every load-change-save
};

// The argument decoding on its own: `arguments` is the command's argument
// object, the record its member `argument`; `defaults` supplies missing
// members. Error texts are those the page sees as the rejection.
[[nodiscard]] Result<AppConfig> decode_app_config_arg(const Json& arguments, const AppConfig& defaults,
                                                      std::string_view argument = "newConfig");

}  // namespace velutrin::config
