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
#include "platform/sim/sim_screen_source.h"
#include "platform/threads.h"
#include "screenshot/region_capture.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/support/screenshot_fakes/screenshot_fakes.h"

namespace velutrin::screenshot::testing {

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
  // The windows the capture destroyed, in order.
  [[nodiscard]] std::vector<std::string> destroyed() const {
    std::vector<std::string> labels;
    for (const auto& call : host.calls()) {
      if (call.starts_with("destroy_window:")) labels.push_back(call.substr(std::string_view("destroy_window:").size()));
    }
    return labels;
  }
  std::unique_ptr<RegionCapture> capture_;
};

}  // namespace velutrin::screenshot::testing
