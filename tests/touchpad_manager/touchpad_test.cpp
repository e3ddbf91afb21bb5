// Touchpad blocking over the simulated device tree: which devices are the
// touchpad, switching with roll-back and confirmation, the elevated helper
// and its result file, and the operation the setting, tray and command share.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "common/file_read.h"
#include "localization/messages.h"
#include "platform/elevation.h"
#include "platform/secure_random.h"
#include "platform/sim/sim_device_tree.h"
#include "temp_folder/temp_folder.h"
#include "platform/threads.h"
#include "touchpad_manager/touchpad_blocker.h"
#include "touchpad_manager/touchpad_commands.h"
#include "touchpad_manager/touchpad_devices.h"
#include "touchpad_manager/touchpad_helper.h"

namespace velutrin::touchpad_manager {
namespace {

using sim::SimDevice;
using sim::SimDeviceTree;

class CountingSleeper final : public Sleeper {
 public:
  void sleep_for(Millis) override { ++sleeps; }
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
  std::atomic<int> sleeps{0};
};

class FixedClock final : public Clock {
 public:
  Millis monotonic() const override { return Millis{0}; }
  WallTime wall() const override { return WallTime{std::chrono::milliseconds(1'700'000'000'120)}; }
};

const std::string kI2c = "ACPI\\MSFT0001\\4&2B1A9C1&0";
const std::string kCollection = "HID\\VEN_SYNA&DEV_7DB5&COL02\\5&3A9C1F&0&0001";

// A laptop: a precision touchpad as a HID collection under its I2C device,
// the same device's mouse collection, a Synaptics-named pointing device, a
// touch screen, the system timer and a touchpad left behind as a phantom.
std::vector<SimDevice> laptop() {
  return {
      {.id = kI2c, .description = "I2C HID Device"},
      {.id = kCollection, .description = "HID-compliant touch pad", .compatible_ids = "HID_DEVICE_UP:000D_U:0005;HID_DEVICE",
       .hardware_ids = "HID\\VEN_SYNA&DEV_7DB5&COL02", .parent = kI2c},
      {.id = "HID\\VEN_SYNA&DEV_7DB5&COL01\\5&3A9C1F&0&0000", .description = "HID-compliant mouse",
       .compatible_ids = "HID_DEVICE_UP:0001_U:0002;HID_DEVICE", .hardware_ids = "HID\\VEN_SYNA&DEV_7DB5&COL01",
       .parent = kI2c},
      {.id = "ACPI\\SYN1B7F\\3&11583659&0", .friendly_name = "Synaptics Pointing Device"},
      {.id = "ACPI\\ELAN2514\\3&11583659&0", .description = "ELAN HID touch screen", .hardware_ids = "ACPI\\ELAN2514"},
      {.id = "ACPI\\PNP0103\\0", .description = "High precision event timer"},
      {.id = "ACPI\\ELAN0001\\1", .description = "ELAN Touchpad", .phantom = true, .problem_when_enabled = 45},
  };
}

TEST(TouchpadDevices, ThePrecisionTouchpadIsFoundThroughItsUsageAndNothingElseIsTaken) {
  const SimDeviceTree tree(laptop());
  const auto found = find_touchpad_devices(tree);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->primary, (std::set<std::string>{kI2c}));
  EXPECT_EQ(found->fallback, (std::set<std::string>{kCollection}));
}

TEST(TouchpadDevices, NamesSayTouchpadOrTrackpadAndAHidCollectionAloneIsTheFallback) {
  struct Case {
    std::string name;
    std::vector<SimDevice> devices;
    std::set<std::string> primary;
    std::set<std::string> fallback;
  };
  const std::vector<Case> cases{
      {"an ACPI touchpad by name", {{.id = "ACPI\\DLL0945\\1", .friendly_name = "Dell TouchPad"}}, {"ACPI\\DLL0945\\1"}, {}},
      {"a trackpad by description", {{.id = "ACPI\\APP0001\\1", .description = "Apple Trackpad"}}, {"ACPI\\APP0001\\1"}, {}},
      {"a collection without a readable parent",
       {{.id = "HID\\VEN_ELAN&COL02\\1", .compatible_ids = "HID_DEVICE_UP:000D_U:0005"}}, {}, {"HID\\VEN_ELAN&COL02\\1"}},
      {"a USB device is never switched by itself", {{.id = "USB\\VID_06CB&PID_00BD\\1", .friendly_name = "Touchpad"}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SimDeviceTree tree(c.devices);
    const auto found = find_touchpad_devices(tree);
    if (c.primary.empty() && c.fallback.empty()) {
      ASSERT_FALSE(found.has_value());
      EXPECT_EQ(found.error(), "Touchpad device not found.");
      continue;
    }
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->primary, c.primary);
    EXPECT_EQ(found->fallback, c.fallback);
  }
  SimDeviceTree broken;
  broken.fail_listing = true;
  EXPECT_EQ(find_touchpad_devices(broken).error(), "Failed to get PnP device list size.");
}

std::vector<SimDevice> three_touchpads() {
  return {{.id = "ACPI\\TP0001\\A", .friendly_name = "Touchpad A"},
          {.id = "ACPI\\TP0001\\B", .friendly_name = "Touchpad B"},
          {.id = "ACPI\\TP0001\\C", .friendly_name = "Touchpad C"}};
}

TEST(TouchpadSwitching, AFailureOnTheSecondDeviceRestoresTheChangedOnesNewestFirst) {
  auto devices = three_touchpads();
  devices[1].refuse_disable_with = 23;
  devices[0].refuse_enable_with = 31;
  SimDeviceTree tree(devices);
  CountingSleeper sleeper;
  TouchpadSwitch touchpad(tree, sleeper);
  const auto applied = touchpad.apply_state(true);
  ASSERT_FALSE(applied.has_value());
  EXPECT_EQ(applied.error(),
            "Cannot change device state: ACPI\\TP0001\\B (CM error 23)\n"
            "Restore failed: Cannot change device state: ACPI\\TP0001\\A (CM error 31)");
  EXPECT_EQ(tree.calls(), (std::vector<std::string>{"disable ACPI\\TP0001\\A", "disable ACPI\\TP0001\\B",
                                                    "enable ACPI\\TP0001\\A"}));
  EXPECT_TRUE(tree.enabled("ACPI\\TP0001\\C"));

  SimDeviceTree clean(three_touchpads());
  clean.set_enabled("ACPI\\TP0001\\B", false);
  TouchpadSwitch second(clean, sleeper);
  ASSERT_TRUE(second.apply_state(true));
  EXPECT_EQ(clean.calls(), (std::vector<std::string>{"disable ACPI\\TP0001\\A", "disable ACPI\\TP0001\\C"}));
  EXPECT_EQ(second.read_state(), TouchpadState::disabled);
}

TEST(TouchpadSwitching, ADeviceMustReachItsStateWithinTwentyPolls) {
  struct Case {
    int reads_to_settle;
    bool never;
    bool confirmed;
  };
  for (const auto& c : std::vector<Case>{{0, false, true}, {19, false, true}, {20, false, false}, {0, true, false}}) {
    SCOPED_TRACE(c.reads_to_settle);
    SimDeviceTree tree({{.id = "ACPI\\TP0001\\A", .friendly_name = "Touchpad", .status_reads_to_settle = c.reads_to_settle,
                         .never_settles = c.never}});
    CountingSleeper sleeper;
    TouchpadSwitch touchpad(tree, sleeper);
    const auto done = touchpad.set_devnode_enabled("ACPI\\TP0001\\A", false);
    EXPECT_EQ(done.has_value(), c.confirmed);
    if (!c.confirmed) {
      EXPECT_EQ(done.error(), "Windows did not confirm device state: ACPI\\TP0001\\A");
    }
    EXPECT_EQ(sleeper.sleeps, c.confirmed ? c.reads_to_settle : 20);
  }
}

// Elevation as the tests script it: this process elevated or not, and an
// elevated start that runs the helper mode in-process, is declined, hangs or
// writes nothing.
class FakeElevation final : public platform::Elevation {
 public:
  enum class Start : std::uint8_t { helper, decline, hang, silent };

  explicit FakeElevation(TouchpadSwitch& devices) : devices_(devices) {}

  bool is_process_elevated() const override { return elevated; }
  Result<std::unique_ptr<platform::ElevatedProcess>> run_as(const std::filesystem::path& executable,
                                                            const std::string& parameters) override {
    started.emplace_back(executable, parameters);
    if (start == Start::decline) return fail("The operation was canceled by the user. (error 1223)");
    std::vector<std::string> arguments;
    const std::size_t space = parameters.find(' ');
    arguments.push_back(parameters.substr(0, space));
    std::string result = parameters.substr(space + 1);
    std::erase(result, '"');
    arguments.push_back(result);
    auto process = std::make_unique<Process>(*this);
    if (start == Start::helper) {
      helper_elevation.elevated = helper_elevated;
      exit_code = run_touchpad_helper_mode(arguments, devices_, helper_elevation);
    }
    return std::unique_ptr<platform::ElevatedProcess>(std::move(process));
  }

  struct HelperElevation final : public platform::Elevation {
    bool is_process_elevated() const override { return elevated; }
    Result<std::unique_ptr<platform::ElevatedProcess>> run_as(const std::filesystem::path&, const std::string&) override {
      return fail("no");
    }
    bool elevated{true};
  };

  class Process final : public platform::ElevatedProcess {
   public:
    explicit Process(FakeElevation& owner) : owner_(owner) {}
    bool wait_for_exit(Millis timeout) override {
      owner_.waited = timeout;
      if (owner_.start != Start::hang) return true;
      std::unique_lock lock(owner_.mutex);
      owner_.hanging = true;
      owner_.changed.notify_all();
      owner_.changed.wait(lock, [&] { return owner_.released; });
      return false;
    }

   private:
    FakeElevation& owner_;
  };

  void wait_until_hanging() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return hanging; });
  }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }

  bool elevated{false};
  bool helper_elevated{true};
  Start start{Start::helper};
  std::vector<std::pair<std::filesystem::path, std::string>> started;
  std::optional<int> exit_code;
  Millis waited{0};
  HelperElevation helper_elevation;
  std::mutex mutex;
  std::condition_variable changed;
  bool hanging{false};
  bool released{false};

 private:
  TouchpadSwitch& devices_;
};

class TouchpadBlocking : public ::testing::Test {
 protected:
  TouchpadPorts ports() {
    return TouchpadPorts{touchpad,
                         elevation,
                         sleeper,
                         clock,
                         runtime.path(),
                         temp.path(),
                         [this] { return std::optional(runtime.path() / "velutrin.exe"); },
                         [] { return platform::new_random_uuid(); },
                         [this](std::string_view name) { events.emplace_back(name); }};
  }
  std::string log() { return read_file(runtime.path() / "touchpad.log").value_or(""); }
  [[nodiscard]] bool temp_is_empty() const { return std::filesystem::is_empty(temp.path()); }

  test_support::TempFolder runtime;
  test_support::TempFolder temp;
  SimDeviceTree tree{laptop()};
  CountingSleeper sleeper;
  FixedClock clock;
  TouchpadSwitch touchpad{tree, sleeper};
  FakeElevation elevation{touchpad};
  std::vector<std::string> events;
};

TEST_F(TouchpadBlocking, AnElevatedProcessBlocksDirectlyAndEnablesAgainAtExit) {
  elevation.elevated = true;
  TouchpadBlocker blocker(ports());
  ASSERT_TRUE(blocker.set_touchpad_blocked(true));
  EXPECT_FALSE(tree.enabled(kI2c));
  EXPECT_TRUE(tree.enabled("ACPI\\PNP0103\\0"));
  EXPECT_TRUE(blocker.block_applied());
  EXPECT_EQ(events, (std::vector<std::string>{"touchpad_disabled"}));
  EXPECT_TRUE(elevation.started.empty());

  // Asking again for the state it is in changes and counts nothing.
  ASSERT_TRUE(blocker.set_touchpad_blocked(true));
  EXPECT_EQ(events.size(), 1U);

  blocker.restore_touchpad_on_exit();
  EXPECT_TRUE(tree.enabled(kI2c));
  EXPECT_FALSE(blocker.block_applied());
  blocker.restore_touchpad_on_exit();  // once only
  EXPECT_EQ(tree.calls().size(), 2U);
}

TEST_F(TouchpadBlocking, AnOrdinaryProcessGoesThroughTheElevatedHelperAndItsResultFile) {
  TouchpadBlocker blocker(ports());
  ASSERT_TRUE(blocker.set_touchpad_blocked(true));
  EXPECT_FALSE(tree.enabled(kI2c));
  ASSERT_EQ(elevation.started.size(), 1U);
  const auto& [executable, parameters] = elevation.started[0];
  EXPECT_EQ(executable, runtime.path() / "velutrin.exe");
  EXPECT_TRUE(parameters.starts_with("--touchpad-mode=disable --touchpad-result=\"" + temp.path().string() + "/velutrin_touchpad_"));
  EXPECT_EQ(elevation.exit_code, 0);
  EXPECT_EQ(elevation.waited, Millis{120'000});
  EXPECT_TRUE(temp_is_empty());  // the result file is removed after reading

  blocker.restore_touchpad_on_exit();
  EXPECT_TRUE(tree.enabled(kI2c));
  EXPECT_EQ(elevation.started.size(), 2U);
}

TEST_F(TouchpadBlocking, HelperFailuresAreLoggedCountedAndExplained) {
  struct Case {
    std::string name;
    FakeElevation::Start start;
    bool helper_elevated;
    std::string error;
  };
  const std::vector<Case> cases{
      {"not elevated after all", FakeElevation::Start::helper, false, "ERROR: elevated rights are required."},
      {"declined", FakeElevation::Start::decline, true, "Administrator approval was not granted."},
      {"no result", FakeElevation::Start::silent, true, "Touchpad command returned no result."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    std::filesystem::remove(runtime.path() / "touchpad.log");
    elevation.start = c.start;
    elevation.helper_elevated = c.helper_elevated;
    TouchpadBlocker blocker(ports());
    const auto blocked = blocker.set_touchpad_blocked(true);
    ASSERT_FALSE(blocked.has_value());
    EXPECT_EQ(blocked.error(), c.error);
    EXPECT_EQ(log(), "2023-11-14T22:13:20.120+00:00: " + c.error + "\n");
    EXPECT_EQ(events, (std::vector<std::string>{"touchpad_failed"}));
    EXPECT_TRUE(tree.enabled(kI2c));
    EXPECT_FALSE(blocker.block_applied());
    EXPECT_TRUE(temp_is_empty());
  }
}

TEST_F(TouchpadBlocking, ASecondCallWhileOneRunsIsRefusedAtOnceAndAHungHelperTimesOut) {
  elevation.start = FakeElevation::Start::hang;
  TouchpadBlocker blocker(ports());
  Status first = ok();
  std::thread running([&] { first = blocker.set_touchpad_blocked(true); });
  elevation.wait_until_hanging();
  const auto second = blocker.set_touchpad_blocked(false);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "A touchpad operation is already running.");
  elevation.release();
  running.join();
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error(), "Touchpad operation timed out.");
  EXPECT_EQ(events, (std::vector<std::string>{"touchpad_failed"}));  // the refusal is not counted
  EXPECT_EQ(log(), "2023-11-14T22:13:20.120+00:00: Touchpad operation timed out.\n");
}

#ifndef _WIN32
// Linux has no elevation at all: the lock says it is not available here
// instead of blaming an approval nobody was asked for; the log file it
// writes is the user's alone.
TEST_F(TouchpadBlocking, WithoutElevationOnThisSystemTheLockIsNotAvailable) {
  const auto system_elevation = platform::make_elevation();
  TouchpadPorts linux_ports = ports();
  TouchpadBlocker blocker(TouchpadPorts{touchpad, *system_elevation, sleeper, clock, runtime.path(), temp.path(),
                                        linux_ports.executable_path, linux_ports.new_uuid, linux_ports.track_event});
  const auto blocked = blocker.set_touchpad_blocked(true);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), "The touchpad lock is not available on this system.");
  // The box that tells it speaks the user's language, this sentence too.
  const std::vector<std::pair<std::string, std::string>> boxes{
      {"ru", "Блокировка тачпада недоступна в этой системе."},
      {"de", "Die Touchpad-Sperre ist auf diesem System nicht verfügbar."},
      {"es", "El bloqueo del panel táctil no está disponible en este sistema."},
      {"en", "The touchpad lock is not available on this system."},
  };
  for (const auto& [language, sentence] : boxes) {
    const auto box = localization::format_touchpad_toggle_failed_message(language, blocked.error(),
                                                                         localization::TouchpadLogPlace::data_folder);
    EXPECT_TRUE(box.ends_with("\n\n" + sentence)) << language << ": " << box;
  }
  EXPECT_TRUE(tree.enabled(kI2c));
  EXPECT_EQ(std::filesystem::status(runtime.path() / "touchpad.log").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
#endif

TEST(TouchpadHelper, ArgumentsChooseTheModeAndTheResultFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<bool> block;
    std::optional<std::string> result;
  };
  const std::vector<Case> cases{
      {{"velutrin.exe"}, std::nullopt, std::nullopt},
      {{"--touchpad-mode=DISABLE"}, true, std::nullopt},
      {{"--touchpad-mode=on", "--touchpad-result=C:\\t\\r.txt"}, false, "C:\\t\\r.txt"},
      {{"--touchpad-result=a", "--touchpad-mode=disable", "--touchpad-mode=enable"}, true, "a"},
  };
  for (const auto& c : cases) {
    const auto request = parse_helper_arguments(c.arguments);
    ASSERT_EQ(request.has_value(), c.block.has_value());
    if (!request) continue;
    EXPECT_EQ(request->block, *c.block);
    EXPECT_EQ(request->result_path, c.result);
  }
}

TEST(TouchpadHelper, OnlyTheEmptyResultFileOfItsOwnNameIsWrittenWhateverItsFolder) {
  const test_support::TempFolder temp;
  const std::string name = "velutrin_touchpad_0123456789abcdef0123456789abcdef.txt";
  struct Case {
    std::filesystem::path path;
    bool accepted;
  };
  // The folder may be another account's temporary folder (a standard user
  // approving as an administrator): the name and an absolute, plain path are
  // what the check can hold to.
  const std::vector<Case> cases{
      {temp.path() / name, true},
      {temp.path() / "another account" / name, true},
      {temp.path() / "sub" / ".." / name, false},
      {temp.path() / "velutrin_touchpad_0123456789ABCDEF0123456789abcdef.txt", false},
      {temp.path() / "velutrin_touchpad_0123.txt", false},
      {temp.path() / "settings.ini", false},
      {std::filesystem::path(name), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(is_helper_result_path(c.path), c.accepted);
  }

  // Not elevated: the text and exit code 1, written into the empty file the
  // first copy made.
  SimDeviceTree tree(laptop());
  CountingSleeper sleeper;
  TouchpadSwitch touchpad(tree, sleeper);
  FakeElevation::HelperElevation not_elevated;
  not_elevated.elevated = false;
  const auto target = temp.path() / name;
  std::ofstream{target};
  EXPECT_EQ(run_touchpad_helper_mode({"--touchpad-mode=disable", "--touchpad-result=" + target.string()}, touchpad,
                                     not_elevated),
            1);
  EXPECT_EQ(read_file(target).value_or(""), "ERROR: elevated rights are required.");
  // A file with content is never overwritten, a missing one never created,
  // and a foreign path never written.
  not_elevated.elevated = true;
  EXPECT_EQ(run_touchpad_helper_mode({"--touchpad-mode=disable", "--touchpad-result=" + target.string()}, touchpad,
                                     not_elevated),
            0);
  EXPECT_EQ(read_file(target).value_or(""), "ERROR: elevated rights are required.");
  const auto missing = temp.path() / "velutrin_touchpad_fedcba9876543210fedcba9876543210.txt";
  EXPECT_EQ(run_touchpad_helper_mode({"--touchpad-mode=enable", "--touchpad-result=" + missing.string()}, touchpad,
                                     not_elevated),
            0);
  EXPECT_FALSE(std::filesystem::exists(missing));
  const auto foreign = temp.path() / "victim.txt";
  std::ofstream(foreign) << "precious";
  std::ofstream{temp.path() / "empty.txt"};
  for (const auto& path : {foreign, temp.path() / "empty.txt"}) {
    EXPECT_EQ(run_touchpad_helper_mode({"--touchpad-mode=enable", "--touchpad-result=" + path.string()}, touchpad,
                                       not_elevated),
              0);
  }
  EXPECT_EQ(read_file(foreign).value_or(""), "precious");
  EXPECT_EQ(read_file(temp.path() / "empty.txt").value_or("x"), "");
}

TEST(TouchpadHelper, TheResultTextDecidesTheOutcome) {
  EXPECT_TRUE(interpret_helper_result(" ok \n").has_value());
  EXPECT_TRUE(interpret_helper_result("OK").has_value());
  EXPECT_EQ(interpret_helper_result("").error(), "Failed to change touchpad state.");
  EXPECT_EQ(interpret_helper_result("  \r\n").error(), "Failed to change touchpad state.");
  EXPECT_EQ(interpret_helper_result("ERROR: Touchpad device not found.\n").error(), "ERROR: Touchpad device not found.");
}

}  // namespace
}  // namespace velutrin::touchpad_manager

namespace velutrin::touchpad_manager {
namespace {

TEST_F(TouchpadBlocking, TheTrayToggleChangesTheDeviceFirstAndTheStartUpRestoreSwitchesAFailedBlockOff) {
  elevation.elevated = true;
  TouchpadBlocker blocker(ports());
  std::vector<bool> stored;
  const StoreTouchpadSetting store = [&](bool blocked) -> Status {
    stored.push_back(blocked);
    return ok();
  };
  ASSERT_TRUE(toggle_touchpad_block(blocker, true, store));
  EXPECT_EQ(stored, (std::vector<bool>{true}));
  EXPECT_FALSE(tree.enabled(kI2c));

  // A device that refuses: the setting is untouched by the toggle...
  SimDeviceTree stubborn({{.id = "ACPI\\TP0001\\A", .friendly_name = "Touchpad", .refuse_disable_with = 23}});
  TouchpadSwitch stubborn_switch(stubborn, sleeper);
  TouchpadPorts stubborn_ports = ports();
  TouchpadBlocker refused(TouchpadPorts{stubborn_switch, elevation, sleeper, clock, runtime.path(), temp.path(),
                                        stubborn_ports.executable_path, stubborn_ports.new_uuid,
                                        stubborn_ports.track_event});
  stored.clear();
  EXPECT_FALSE(toggle_touchpad_block(refused, true, store).has_value());
  EXPECT_TRUE(stored.empty());
  // ...and switched off by the start-up restore.
  restore_touchpad_block(refused, store);
  EXPECT_EQ(stored, (std::vector<bool>{false}));
}

TEST_F(TouchpadBlocking, TheCommandSwitchesTheDevicesOnly) {
  elevation.elevated = true;
  TouchpadBlocker blocker(ports());
  auto spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime_pool(*spawner, 1);
  commands::Dispatcher dispatcher(runtime_pool);
  ASSERT_TRUE(register_touchpad_commands(dispatcher, blocker));
  const auto* entry = dispatcher.find("toggle_touchpad");
  ASSERT_NE(entry, nullptr);
  const auto decoded = commands::decode_args("toggle_touchpad", entry->params, commands::Json::parse(R"({"blocked":true})"), {});
  ASSERT_TRUE(decoded.has_value());
  const auto answer = entry->operation(*decoded, {});
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_FALSE(tree.enabled(kI2c));
}

}  // namespace
}  // namespace velutrin::touchpad_manager
