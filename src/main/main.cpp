#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/build_settings.h"
#include "common/log.h"
#include "common/path_text.h"
#include "common/sleeper.h"
#include "common/utf.h"
#include "config/runtime_dir.h"
#include "config/settings_access.h"
#include "config/settings_store.h"
#include "platform/data_protection.h"
#include "platform/system_language.h"

namespace {

void print_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

// The composition root. For now the process prepares its runtime directory,
// loads and normalises the settings and says where they are.
int run(const std::vector<std::string>& arguments) {
  using namespace velutrin;
  config::init_runtime_dir(arguments);
  const auto directory = config::runtime_dir();
  if (auto prepared = config::prepare_runtime_layout(); !prepared) {
    log_line("failed to prepare runtime layout: " + prepared.error());
  }

  const auto system_language = platform::make_system_language();
  const auto protector = platform::make_user_data_protector();
  SystemSleeper sleeper;
  config::SettingsStore settings(directory, *system_language, *protector, sleeper);
  const config::SettingsStoreInstallation installed(settings);
  const bool existed = config::config_exists();
  const config::AppConfig loaded = config::load_app_config();

  print_line("Velutrin " + std::string(build::version) + " (build " + std::string(build::build_number) + ")");
  print_line("runtime directory: " + path_to_utf8(directory));
  print_line("settings: " + path_to_utf8(settings.settings_path()) + (existed ? "" : " (not created yet; defaults)"));
  print_line("interface language: " + loaded.general.ui_language + ", theme: " + loaded.general.theme);
  return 0;
}

}  // namespace

#ifdef _WIN32
// Windows hands the command line over in UTF-16; the program works in UTF-8.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::wstring_view wide(argv[i]);
    arguments.push_back(velutrin::utf16_to_utf8(std::u16string(wide.begin(), wide.end())));
  }
  return run(arguments);
}
#else
int main(int argc, char** argv) { return run(std::vector<std::string>(argv, argv + argc)); }
#endif
