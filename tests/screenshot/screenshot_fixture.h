// The screenshot parts on a fake desktop: a fake host, a simulated screen,
// the program's own windows as records, a manual clock and a sleeper that
// only notes its waits. Every part is built as the program builds it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.h"
#include "config/defaults.h"
#include "config/settings_reader.h"
#include "platform/own_windows.h"
#include "platform/sim/sim_screen_source.h"
#include "platform/threads.h"
#include "screenshot/region_capture.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::screenshot::testing {

class ManualClock final : public Clock {
 public:
  Millis now{100'000};
  WallTime wall_now{std::chrono::sys_days{std::chrono::year{2026} / 3 / 5} + std::chrono::hours{14}};
  [[nodiscard]] Millis monotonic() const override { return now; }
  [[nodiscard]] WallTime wall() const override { return wall_now; }
};

class NotingSleeper final : public Sleeper {
 public:
  void sleep_for(Millis duration) override {
    const std::lock_guard lock(mutex);
    waits.push_back(duration);
    if (after_wait) after_wait(waits.size());
  }
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
  std::mutex mutex;
  std::vector<Millis> waits;
  std::function<void(std::size_t count)> after_wait;
};

class FixedSettings final : public config::SettingsReader {
 public:
  FixedSettings() : record(config::default_app_config("en")) {}
  [[nodiscard]] config::AppConfig load() const override { return record; }
  config::AppConfig record;
};

// Top-level windows of this process by handle value.
class FakeOwnWindows final : public platform::OwnWindows {
 public:
  struct Window {
    bool visible{true};
    bool minimised{false};
    bool ours{true};
  };
  std::map<std::uint64_t, Window> windows;
  std::vector<std::string> calls;

  std::vector<platform::OwnTopLevelWindow> visible_own_windows() override {
    std::vector<platform::OwnTopLevelWindow> found;
    for (const auto& [value, window] : windows) {
      if (window.visible && window.ours) found.push_back({handle(value), window.minimised});
    }
    return found;
  }
  bool is_own_window(platform::NativeHandle window) override {
    const auto found = windows.find(window.value);
    return found != windows.end() && found->second.ours;
  }
  void show_window(platform::NativeHandle window, std::uint32_t command) override {
    const char* name = command == platform::sw_hide               ? "hide"
                       : command == platform::sw_shownoactivate   ? "show_no_activate"
                       : command == platform::sw_showminnoactive ? "show_minimised"
                                                                  : "show_other";
    calls.push_back(std::string(name) + ":" + std::to_string(window.value));
    if (auto found = windows.find(window.value); found != windows.end()) {
      found->second.visible = command != platform::sw_hide;
    }
  }
  Status make_borderless_popup(platform::NativeHandle window) override {
    calls.push_back("popup:" + std::to_string(window.value));
    return ok();
  }
  static platform::NativeHandle handle(std::uint64_t value) {
    return platform::NativeHandle{platform::NativeHandle::Kind::fake, value};
  }
};

class CaptureFixture : public ::testing::Test {
 protected:
  CaptureFixture() {
    screen.set_screens({platform::sim::SimScreenSource::filled({-100, 0, 100, 50, 1.0}, 10, 20, 30),
                        platform::sim::SimScreenSource::filled({0, 0, 200, 100, 1.0}, 200, 100, 50)});
  }

  // Built on first use, so a test may script the fakes first.
  RegionCapture& capture() {
    if (!capture_) {
      RegionCapturePorts ports{host,
                               screen,
                               native,
                               own,
                               settings,
                               clock,
                               sleeper,
                               *spawner,
                               [this](std::string_view event) {
                                 const std::lock_guard lock(events_mutex);
                                 events.emplace_back(event);
                               },
                               [this](std::string_view label) {
                                 destroyed.emplace_back(label);
                                 return host.hide(label);
                               },
                               encode_background};
      CaptureWindowPorts window_ports{host, own, *spawner,
                                      [this](std::string_view label) {
                                        const std::lock_guard lock(events_mutex);
                                        opened_after_capture.emplace_back(label);
                                      },
                                      Millis{3000}};
      capture_ = std::make_unique<RegionCapture>(std::move(ports), std::move(window_ports));
    }
    return *capture_;
  }

  std::vector<std::string> recorded_events() {
    const std::lock_guard lock(events_mutex);
    return events;
  }

  // Starts a capture the way the trigger does, on this thread.
  std::uint64_t open() {
    capture().open_overlay();
    return capture().active_capture_id();
  }

  ScopedLogCapture log;
  velutrin::testing::FakeHost host;
  velutrin::testing::FakeNativeWindows native;
  platform::sim::SimScreenSource screen;
  FakeOwnWindows own;
  FixedSettings settings;
  ManualClock clock;
  NotingSleeper sleeper;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
  std::function<Result<std::string>(const platform::RgbaImage&)> encode_background;
  std::mutex events_mutex;
  std::vector<std::string> events;
  std::vector<std::string> opened_after_capture;
  std::vector<std::string> destroyed;
  std::unique_ptr<RegionCapture> capture_;
};

}  // namespace velutrin::screenshot::testing
