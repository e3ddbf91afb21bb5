// The data files the program reads at start and while typing: a FIFO or a
// device planted at their path is refused at once instead of holding the
// program (before its tray and hooks exist) or the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "autoswitch/engine_log_files.h"
#include "autoswitch/prompt_state_file.h"
#include "common/clock.h"
#include "common/sleeper.h"
#include "config/settings_store.h"
#include "config_test_ports.h"
#include "temp_folder/temp_folder.h"
#include "main/settings_file_check.h"

namespace velutrin {
namespace {

namespace fs = std::filesystem;

struct Reader {
  const char* name;
  fs::path (*path)(const fs::path& folder);
  std::function<void(const fs::path& folder)> read;
};

// Runs `read` and fails the test when it is still reading after two seconds;
// a writer then opens the FIFO, so that a read stuck in its open ends.
void expect_returns_at_once(const Reader& reader, const fs::path& folder) {
  auto done = std::async(std::launch::async, [&] { reader.read(folder); });
  if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready) return;
  ADD_FAILURE() << reader.name << ": still reading a FIFO after 2 s";
  // A writer that comes and goes ends the reader's open with an empty read.
  (void)std::system(("timeout 2 sh -c \": > '" + reader.path(folder).string() + "'\"").c_str());
  done.wait();
}

TEST(DataFileReads, AFifoAtADataPathIsRefusedAtOnce) {
  const test_support::TempFolder folder;
  const Reader readers[] = {
      {"settings check", [](const fs::path& at) { return at / "Velutrin.ini"; },
       [](const fs::path& at) {
         const config::testing::FixedSystemLanguage english{0x0409};
         const config::testing::MarkerProtector protector;
         SystemSleeper sleeper;
         const config::SettingsStore store(at, english, protector, sleeper);
         EXPECT_FALSE(app::settings_file_readable(store));
       }},
      {"debug flag", [](const fs::path& at) { return autoswitch::engine_log_paths(at).flag; },
       [](const fs::path& at) {
         const SystemClock clock;
         const autoswitch::EngineLogFiles logs(at, clock, {});
         EXPECT_FALSE(logs.enabled());
       }},
      {"prompt state", [](const fs::path& at) { return at / "double-shift-prompt-state.json"; },
       [](const fs::path& at) {
         const auto state = autoswitch::load_prompt_state(at / "double-shift-prompt-state.json", "2026-12-17");
         EXPECT_EQ(state.date, "2026-12-17");
         EXPECT_TRUE(state.counts.empty());
       }},
  };
  for (const auto& reader : readers) {
    const fs::path path = reader.path(folder.path());
    fs::create_directories(path.parent_path());
    ASSERT_EQ(std::system(("mkfifo '" + path.string() + "'").c_str()), 0) << reader.name;
    expect_returns_at_once(reader, folder.path());
    fs::remove(path);
  }
}

}  // namespace
}  // namespace velutrin
