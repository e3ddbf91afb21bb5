// The simulated session with the program's clipboard pieces on it: tests
// type into sim applications, run the clipboard operations on a worker in
// virtual time and read back the applications and the clipboard.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "clipboard_manager/clipboard_gate.h"
#include "input/key_injector.h"
#include "platform/png_codec.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::clipboard_manager {

class SimClipboardFixture : public ::testing::Test {
 protected:
  template <class Body>
  void run_on_worker(Body body, Millis span = Millis(5000)) {
    auto worker = time.spawn({.name = "worker"}, body);
    ASSERT_TRUE(worker.has_value());
    time.advance(span);
    worker->join();
    desktop.settle();
  }

  void select_all() {
    desktop.press(platform::vk::lcontrol);
    desktop.tap(platform::vk::key_a);
    desktop.release(platform::vk::lcontrol);
    desktop.settle();
  }

  // The letters of the Ctrl chords the program sent, in order: "CAC".
  std::string chords_sent() {
    std::string letters;
    for (const auto& call : desktop.send_input_calls()) {
      for (const auto& record : call.records) {
        const auto* key = std::get_if<platform::KeyEvent>(&record);
        if (key && (key->flags & platform::keyeventf::keyup) == 0 && key->vk >= 'A' && key->vk <= 'Z') {
          letters.push_back(static_cast<char>(key->vk));
        }
      }
    }
    return letters;
  }

  static platform::RgbaImage small_image() { return {2, 1, {255, 0, 0, 255, 0, 0, 255, 128}}; }
  static platform::ClipboardSnapshot image_and_text() {
    return {{{"#13", sim::utf16le_bytes(u"old")}, {"PNG", platform::encode_png(small_image()).value()}}};
  }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  input::KeyInjector injector{desktop, desktop, time, time};
  ClipboardGate gate{time};
};

}  // namespace velutrin::clipboard_manager
