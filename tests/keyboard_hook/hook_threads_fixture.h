// The keyboard hook, the mouse hook and the hook monitor with their real
// threads on the simulated session, as the program runs them.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hook_engine_fixture.h"
#include "hook_monitor/hook_monitor.h"
#include "keyboard_hook/key_remaps.h"
#include "keyboard_hook/mouse_hook.h"

namespace velutrin::keyboard_hook::testing {

// Runs the keyboard and mouse hooks under one hook monitor, so a test can watch a hook fail and
// come back. The monitor reaches each hook through five callbacks: four report its state and the
// last asks it to reinstall. What the monitor sends out lands in page_events, which is written and
// read under events_mutex. SetUp wires the monitor and the remaps before the base fixture's own
// SetUp, and TearDown stops the watchdog before it ends the threads the watchdog asks about.
class HookThreadsTest : public HookEngineTest {
 protected:
  void SetUp() override {
    monitor.watch({[this] { return hook.installed(); }, [this] { return hook.silence_ms(); },
                   [this] { return hook.event_count(); }, [this] { return hook.callback_running_for(); },
                   [this] { return hook.request_reinstall(); }},
                  {[this] { return mouse.installed(); }, [this] { return mouse.silence_ms(); },
                   [this] { return mouse.event_count(); }, [this] { return mouse.callback_running_for(); },
                   [this] { return mouse.request_reinstall(); }});
    monitor.set_event_sink([this](std::string_view name, std::string_view payload) {
      const std::lock_guard lock(events_mutex);
      page_events.emplace_back(name, payload);
    });
    health.forward_to(&monitor);
    hotkey_steps.forward_to(&remaps);
    HookEngineTest::SetUp();
    auto thread = mouse.start(time);
    ASSERT_TRUE(thread.has_value());
    mouse_thread = std::move(*thread);
    desktop.settle();
    ASSERT_TRUE(mouse.installed());
  }

  void TearDown() override {
    monitor.stop_watchdog();
    mouse.request_end();
    desktop.settle();
    mouse_thread.join();
    // health and hotkey_steps belong to the base class and outlive the members declared here, so
    // their pointers to monitor and remaps must be cleared before those two are destroyed.
    health.forward_to(nullptr);
    HookEngineTest::TearDown();
    hotkey_steps.forward_to(nullptr);
  }

  [[nodiscard]] std::vector<std::string> page_event_names() {
    const std::lock_guard lock(events_mutex);
    std::vector<std::string> names;
    for (const auto& [name, payload] : page_events) names.push_back(name);
    return names;
  }

  hook_monitor::HookMonitor monitor{hook_monitor::HookMonitorPorts{
      desktop, desktop, time, time, [this](std::string_view name) {
        const std::lock_guard lock(events_mutex);
        events.emplace_back(name);
      }}};
  // The keyboard remaps, where the user's keys wait while a side button's
  // shortcut is typed.
  KeyRemaps remaps{KeyRemapPorts{desktop, desktop, desktop, injector, time, time, time,
                                 [this](platform::VirtualKey key) { return hook.modifier_physically_down(key); },
                                 [this](platform::Hwnd window) { return engine.refuses_our_keys(window); }}};
  // Declared after monitor and remaps because it is built from them; members are destroyed in
  // reverse order, so it also goes before them.
  MouseHook mouse{MouseHookPorts{desktop.ports(), time, time, engine, injector, monitor, &remaps}};
  Thread mouse_thread;
  std::vector<std::pair<std::string, std::string>> page_events;
};

}  // namespace velutrin::keyboard_hook::testing
