// Cost of load_app_config on a realistic settings file: read, strict parse,
// token unprotect (the Linux protector with its key file) and normalisation.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "common/sleeper.h"
#include "config/config_reader.h"
#include "config/config_writer.h"
#include "config/defaults.h"
#include "config/settings_store.h"
#include "platform/linux/secretbox_protector.h"
#include "platform/system_language.h"

namespace velutrin::config {
namespace {

class FixedLanguage final : public platform::SystemLanguage {
 public:
  [[nodiscard]] platform::LangId user_default_ui_language() const override { return platform::kLangRussianRussia; }
};

// A settings file with a signed-in account and a user's own rules.
AppConfig typical_config() {
  AppConfig config = default_app_config("ru");
  config.general.api_token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwiZXhwIjoxNzAwMDAwMDAwfQ.c2lnbmF0dXJl";
  config.general.accessibility_shortcuts_backup = {"510", "126", "62"};
  for (int i = 0; i < 20; ++i) {
    config.general.text_replacements.push_back(
        {"custom_text_" + std::to_string(1700000000000LL + i), true, "abbr" + std::to_string(i),
         "Полная замена номер " + std::to_string(i), "описание"});
  }
  return config;
}

struct Fixture {
  Fixture()
      : folder(std::filesystem::temp_directory_path() / ("velutrin-bench-" + std::to_string(std::random_device{}()))),
        protector(folder / "key"),
        store(folder / "runtime", language, protector, sleeper) {
    if (!store.update([](AppConfig& config) -> Status {
          config = typical_config();
          return ok();
        })) {
      std::abort();
    }
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  std::filesystem::path folder;
  FixedLanguage language;
  platform::SecretboxProtector protector;
  SystemSleeper sleeper;
  SettingsStore store;
};

void BM_LoadAppConfig(benchmark::State& state) {
  const Fixture fixture;
  for (auto _ : state) {
    AppConfig config = fixture.store.load();
    benchmark::DoNotOptimize(config);
  }
}
BENCHMARK(BM_LoadAppConfig)->Unit(benchmark::kMicrosecond);

void BM_ParseAppConfig(benchmark::State& state) {
  const std::string text = app_config_to_pretty_json(typical_config());
  const AppConfig defaults = default_app_config("ru");
  for (auto _ : state) {
    auto config = parse_app_config(text, defaults);
    benchmark::DoNotOptimize(config);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseAppConfig)->Unit(benchmark::kMicrosecond);

// A change of the stored record: read, change, write under the writers' lock.
void BM_UpdateAppConfig(benchmark::State& state) {
  Fixture fixture;
  const AppConfig config = typical_config();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.store.update([&config](AppConfig& record) -> Status {
      record = config;
      return ok();
    }));
  }
}
BENCHMARK(BM_UpdateAppConfig)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
}  // namespace velutrin::config
