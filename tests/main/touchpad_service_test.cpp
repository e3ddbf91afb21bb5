// The touchpad block as the program composes it, over the simulated device
// tree: the page command, the tray item with its setting, the start-up
// restore, the release at quit, and the elevated helper run of the process
// entry.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "commands/dispatcher.h"
#include "common/file_read.h"
#include "main/touchpad_service.h"
#include "platform/sim/sim_device_tree.h"
#include "platform/threads.h"
#include "temp_folder/temp_folder.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::app {
namespace {

using sim::SimDevice;
using sim::SimDeviceTree;

const std::string kI2c = "ACPI\\MSFT0001\\4&2B1A9C1&0";
const std::string kCollection = "HID\\VEN_SYNA&DEV_7DB5&COL02\\5&3A9C1F&0&0001";
const std::string kPointer = "ACPI\\SYN1B7F\\3&11583659&0";

// A laptop with a precision touchpad under its I2C device, a Synaptics-named
// pointing device and a touchpad left behind as a phantom.
std::vector<SimDevice> laptop() {
  return {
      {.id = kI2c, .description = "I2C HID Device"},
      {.id = kCollection, .description = "HID-compliant touch pad",
       .compatible_ids = "HID_DEVICE_UP:000D_U:0005;HID_DEVICE", .hardware_ids = "HID\\VEN_SYNA&DEV_7DB5&COL02",
       .parent = kI2c},
      {.id = kPointer, .friendly_name = "Synaptics Pointing Device"},
      {.id = "ACPI\\ELAN0001\\1", .description = "ELAN Touchpad", .phantom = true, .problem_when_enabled = 45},
  };
}

class NoWaiting final : public Sleeper {
 public:
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

class ScriptedElevation final : public platform::Elevation {
 public:
  explicit ScriptedElevation(bool elevated) : elevated_(elevated) {}
  bool is_process_elevated() const override { return elevated_; }
  Result<std::unique_ptr<platform::ElevatedProcess>> run_as(const std::filesystem::path&, const std::string&) override {
    return fail("The operation was canceled by the user. (error 1223)");
  }

 private:
  bool elevated_;
};

class TouchpadWiring : public ::testing::Test {
 protected:
  // Only one service a test serves the page command: the dispatcher keeps
  // what it was given.
  void build(std::vector<SimDevice> devices, bool elevated = true, bool serve_pages = false) {
    auto owned_tree = std::make_unique<SimDeviceTree>(std::move(devices));
    tree = owned_tree.get();
    TouchpadServicePorts ports{std::move(owned_tree), std::make_unique<ScriptedElevation>(elevated), sleeper, clock,
                               *spawner, folder.path(), folder.path(), {}, {}, {}, {}, {}};
    ports.executable_path = [this] { return std::optional(folder.path() / "velutrin.exe"); };
    ports.track_event = [this](std::string_view name) { note("event " + std::string(name)); };
    ports.load_blocked = [this] {
      const std::lock_guard lock(mutex);
      return setting;
    };
    ports.store_blocked = [this](bool blocked) -> Status {
      note(std::string("store ") + (blocked ? "on" : "off"));
      const std::lock_guard lock(mutex);
      setting = blocked;
      return ok();
    };
    ports.report_toggle_failure = [this](const std::string& details) { note("tell the user: " + details); };
    service = std::make_unique<TouchpadService>(std::move(ports));
    if (!serve_pages) return;
    ASSERT_TRUE(service->register_commands(dispatcher));
    host.set_invoke_handler(dispatcher.handler());
  }

  void note(std::string line) {
    const std::lock_guard lock(mutex);
    notes.push_back(std::move(line));
  }
  std::vector<std::string> take_notes() {
    const std::lock_guard lock(mutex);
    return std::exchange(notes, {});
  }
  // The tray's toggle, waited for as the tray's own `done` would be.
  void toggle_from_tray() {
    std::promise<void> finished;
    service->toggle_from_tray([&finished] { finished.set_value(); });
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
  bool blocked() const { return !tree->enabled(kI2c); }

  test_support::TempFolder folder;
  NoWaiting sleeper;
  SystemClock clock;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime{*spawner, 2};
  commands::Dispatcher dispatcher{runtime};
  velutrin::testing::FakeHost host;
  SimDeviceTree* tree{nullptr};
  std::unique_ptr<TouchpadService> service;
  std::mutex mutex;
  bool setting{false};
  std::vector<std::string> notes;
};

TEST_F(TouchpadWiring, ThePageCommandBlocksOnlyTheTouchpadAndQuittingReleasesIt) {
  build(laptop(), true, true);
  const auto page = host.invoke("main", "toggle_touchpad", R"({"blocked":true})");
  EXPECT_TRUE(page->taken);
  EXPECT_EQ(page->json.value_or(page->error.value_or("<none>")), "null");
  EXPECT_TRUE(blocked());
  EXPECT_TRUE(tree->enabled(kPointer)) << "a pointing device named after the maker is not the touchpad";
  EXPECT_EQ(take_notes(), (std::vector<std::string>{"event touchpad_disabled"}));

  service->restore_touchpad_on_exit();
  EXPECT_FALSE(blocked());
  // Only once: a second quit step finds nothing to release.
  const auto calls = tree->calls();
  service->restore_touchpad_on_exit();
  EXPECT_EQ(tree->calls(), calls);
}

TEST_F(TouchpadWiring, TheTrayFlipsTheDeviceThenTheSettingAndAFailureChangesNeither) {
  build(laptop());
  toggle_from_tray();
  EXPECT_TRUE(blocked());
  EXPECT_EQ(take_notes(), (std::vector<std::string>{"event touchpad_disabled", "store on"}));
  toggle_from_tray();
  EXPECT_FALSE(blocked());
  EXPECT_EQ(take_notes(), (std::vector<std::string>{"event touchpad_enabled", "store off"}));

  auto refusing = laptop();
  refusing[0].refuse_disable_with = 23;
  build(refusing);
  toggle_from_tray();
  EXPECT_FALSE(blocked());
  EXPECT_EQ(take_notes(), (std::vector<std::string>{
                              "event touchpad_failed",
                              "tell the user: Cannot change device state: " + kI2c + " (CM error 23)"}));
  EXPECT_NE(read_file(folder.path() / "touchpad.log").value_or("").find("(CM error 23)"), std::string::npos);
  EXPECT_FALSE(setting);
}

TEST_F(TouchpadWiring, TheStartUpRestoreBlocksAgainOrTurnsTheSettingOff) {
  setting = true;
  build(laptop());
  {
    auto restoring = service->start_restore_block();
    ASSERT_TRUE(restoring.has_value()) << restoring.error();
    restoring->join();
  }
  EXPECT_TRUE(blocked());
  EXPECT_TRUE(setting);
  service->restore_touchpad_on_exit();
  EXPECT_FALSE(blocked());
  take_notes();

  // Not elevated, and the user declines the prompt: the setting goes off
  // rather than claim a block that is not there.
  build(laptop(), false);
  {
    auto restoring = service->start_restore_block();
    ASSERT_TRUE(restoring.has_value()) << restoring.error();
    restoring->join();
  }
  EXPECT_FALSE(blocked());
  EXPECT_FALSE(setting);
  EXPECT_EQ(take_notes(), (std::vector<std::string>{"event touchpad_failed", "store off"}));
}

TEST(TouchpadHelperEntry, RunsOnlyForItsOwnArgumentsAndWritesOnlyItsOwnResultFile) {
  test_support::TempFolder temp;
  const std::string own = (temp.path() / "velutrin_touchpad_0123456789abcdef0123456789abcdef.txt").string();
  const std::string foreign = (temp.path() / "notes.txt").string();
  const std::string nested = (temp.path() / "sub" / "velutrin_touchpad_0123456789abcdef0123456789abcdef.txt").string();
  const std::string full = (temp.path() / "velutrin_touchpad_fedcba9876543210fedcba9876543210.txt").string();
  std::ofstream(full) << "kept";
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    bool elevated;
    std::optional<int> code;
    bool touchpad_blocked;
    std::string result;  // the own result file's text, empty when none
    std::string error;
  };
  const std::vector<Case> cases{
      {"a normal start", {"velutrin.exe", "--start-in-tray"}, true, std::nullopt, false, "", ""},
      {"disable in capitals", {"velutrin.exe", "--touchpad-mode=DISABLE", "--touchpad-result=" + own}, true, 0, true, "OK", ""},
      {"any other value enables", {"velutrin.exe", "--touchpad-mode=on", "--touchpad-result=" + own}, true, 0, false, "OK", ""},
      {"no result file", {"velutrin.exe", "--touchpad-mode=disable"}, true, 0, true, "", ""},
      {"not elevated", {"velutrin.exe", "--touchpad-mode=disable", "--touchpad-result=" + own}, false, 1, false,
       "ERROR: elevated rights are required.", ""},
      {"a file of someone else's", {"velutrin.exe", "--touchpad-mode=disable", "--touchpad-result=" + foreign}, true, 1,
       false, "", "refusing the touchpad result file: " + foreign},
      {"our name where the program made no file", {"velutrin.exe", "--touchpad-mode=disable", "--touchpad-result=" + nested}, true, 1,
       false, "", "refusing the touchpad result file: " + nested},
      {"our name on a file that holds something", {"velutrin.exe", "--touchpad-mode=disable", "--touchpad-result=" + full}, true, 1,
       false, "", "refusing the touchpad result file: " + full},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The program makes its result file, empty, before it starts the helper.
    std::filesystem::remove(own);
    std::ofstream{own};
    SimDeviceTree tree(laptop());
    NoWaiting sleeper;
    const ScriptedElevation elevation(c.elevated);
    std::string error;
    const auto code = run_touchpad_helper_entry(c.arguments, tree, elevation, sleeper,
                                                [&error](std::string_view text) { error = text; });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(!tree.enabled(kI2c), c.touchpad_blocked);
    EXPECT_EQ(read_file(own).value_or(""), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(std::filesystem::exists(foreign));
    EXPECT_FALSE(std::filesystem::exists(nested));
    EXPECT_EQ(read_file(full).value_or(""), "kept");
  }
}

}  // namespace
}  // namespace velutrin::app
