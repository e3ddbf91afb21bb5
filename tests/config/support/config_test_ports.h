// Stand-ins for the ports the settings code uses, and a scratch folder, for
// tests that run on Linux and under Wine alike.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/sleeper.h"
#include "config/app_config.h"
#include "config/settings_store.h"
#include "platform/data_protection.h"
#include "platform/environment.h"
#include "platform/system_language.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::config::testing {

// Puts `record` into the settings file the one way the program writes it: a
// change of the stored record, under the writers' lock.
[[nodiscard]] inline Status write_record(SettingsStore& store, const AppConfig& record) {
  return store.update([&record](AppConfig& config) -> Status {
    config = record;
    return ok();
  });
}

class FixedSystemLanguage final : public platform::SystemLanguage {
 public:
  explicit FixedSystemLanguage(platform::LangId id) : id_(id) {}
  [[nodiscard]] platform::LangId user_default_ui_language() const override { return id_; }

 private:
  platform::LangId id_;
};

class FakeEnvironment final : public platform::Environment {
 public:
  std::map<std::string, std::string, std::less<>> variables;
  std::optional<std::filesystem::path> executable;
  std::map<platform::KnownFolder, std::filesystem::path> folders;

  [[nodiscard]] std::optional<std::string> variable(std::string_view name) const override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  [[nodiscard]] std::optional<std::filesystem::path> executable_path() const override { return executable; }
  [[nodiscard]] std::optional<std::filesystem::path> known_folder(platform::KnownFolder folder) const override {
    const auto found = folders.find(folder);
    if (found == folders.end()) return std::nullopt;
    return found->second;
  }
};

// Protects reversibly: "sealed:" + the bytes reversed. Unprotects only what
// it sealed itself, like the real protector with another user's data.
class MarkerProtector final : public platform::DataProtector {
 public:
  static constexpr std::string_view kSeal = "sealed:";

  [[nodiscard]] Result<std::string> protect(std::string_view clear) const override {
    ++protect_calls;
    if (fail_protect) return fail("protection is switched off");
    return std::string(kSeal) + std::string(clear.rbegin(), clear.rend());
  }
  [[nodiscard]] std::optional<std::string> unprotect(std::string_view sealed) const override {
    if (!sealed.starts_with(kSeal)) return std::nullopt;
    sealed.remove_prefix(kSeal.size());
    return std::string(sealed.rbegin(), sealed.rend());
  }

  bool fail_protect = false;
  mutable std::atomic<int> protect_calls{0};
};

// Counts the pauses instead of sleeping.
class CountingSleeper final : public Sleeper {
 public:
  void sleep_for(Millis /*duration*/) override { ++sleeps; }
  [[nodiscard]] std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }

  std::atomic<int> sleeps{0};
};

using TempFolder = test_support::TempFolder;

}  // namespace velutrin::config::testing
