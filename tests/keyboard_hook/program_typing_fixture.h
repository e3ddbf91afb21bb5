// The program's own typing (pastes of dictation and AI results, remapped
// shortcuts) and the re-typing on one ordered path, with the remaps, the
// failsafe and the key injector wired as the program wires them: the
// fixture, and the user's hands with the time a person takes between keys.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "hook_engine_fixture.h"
#include "keyboard_hook/key_remaps.h"
#include "keyboard_hook/mouse_hook.h"
#include "modifier_failsafe/hook_view.h"
#include "modifier_failsafe/modifier_failsafe.h"

namespace velutrin::keyboard_hook::testing {

class ProgramTyping : public HookEngineTest {
 protected:
  using VirtualKey = platform::VirtualKey;
  void SetUp() override {
    hotkey_steps.forward_to(&remaps);
    remaps.use_hotkey_actions(&actions);
    // As in the program: the remaps' shortcuts and the pastes type in turn
    // with the re-typing, and the failsafe watches the hook's record.
    injector.type_through(&engine);
    injector.add_release_listener([this] { failsafe.clear_timers(); });
    failsafe_relay.forward_to(&failsafe);
    HookEngineTest::SetUp();
    ASSERT_TRUE(failsafe.start(time));
    // The mouse hook as in the program: a click waits with the held keys.
    auto thread = mouse.start(time);
    ASSERT_TRUE(thread.has_value());
    mouse_thread = std::move(*thread);
    desktop.settle();
    ASSERT_TRUE(mouse.installed());
  }
  void TearDown() override {
    failsafe.stop();
    mouse.request_end();
    desktop.settle();
    mouse_thread.join();
    HookEngineTest::TearDown();
    failsafe_relay.forward_to(nullptr);
    injector.type_through(nullptr);
    hotkey_steps.forward_to(nullptr);
    remaps.use_hotkey_actions(nullptr);
  }

  // The user's hands, with the time a person takes between keys.
  void hold(VirtualKey key) {
    desktop.press(key);
    desktop.advance(Millis(40));
  }
  void let_go(VirtualKey key) {
    desktop.release(key);
    desktop.advance(Millis(40));
  }
  void tap(VirtualKey key) {
    hold(key);
    let_go(key);
  }
  void type(std::string_view keys) {
    for (const char c : keys) tap(key_of(c));
  }
  // A word typed in the wrong layout and the space that ends it (its key-up
  // 20 ms on); the re-typing is asked for at its key-down.
  void type_wrong_layout_word() {
    type("ghbdtn");
    desktop.press(platform::vk::space);
    desktop.advance(Millis(20));
    desktop.release(platform::vk::space);
  }
  // Alt+V, the remapped paste, quickly: `gap` between its key events.
  void quick_alt_v(Millis gap) {
    desktop.press(platform::vk::lmenu);
    desktop.advance(gap);
    desktop.press('V');
    desktop.advance(gap);
    desktop.release('V');
    desktop.advance(gap);
    desktop.release(platform::vk::lmenu);
  }
  static VirtualKey key_of(char c) {
    if (c == ' ') return platform::vk::space;
    if (c == '\t') return platform::vk::tab;
    if (c >= '0' && c <= '9') return static_cast<VirtualKey>(c);
    return static_cast<VirtualKey>(c - 'a' + 'A');
  }

  // What keys typed on the US layout type on the Russian one.
  static std::string as_russian_keys(std::string_view keys) {
    static const std::string_view latin = "qwertyuiopasdfghjklzxcvbnm";
    static const std::vector<std::string> cyrillic{"й", "ц", "у", "к", "е", "н", "г", "ш", "щ", "з", "ф", "ы", "в",
                                                   "а", "п", "р", "о", "л", "д", "я", "ч", "с", "м", "и", "т", "ь"};
    std::string russian;
    for (const char c : keys) {
      const std::size_t at = latin.find(c);
      russian += at == std::string_view::npos ? std::string(1, c) : cyrillic[at];
    }
    return russian;
  }

  // The program pastes from a worker of its own, `after` from now.
  enum class Paste { ctrl_v, unicode_text };
  Thread paste_after(Millis after, Paste how, std::string text = "XYZ") {
    ++pastes_running;
    auto thread = time.spawn({.name = "paste"}, [this, after, how, text] {
      time.sleep_for(after);
      if (how == Paste::ctrl_v) {
        injector.send_ctrl_v();
      } else {
        injector.inject_unicode_text(text);
      }
      --pastes_running;
    });
    EXPECT_TRUE(thread.has_value());
    return thread ? std::move(*thread) : Thread{};
  }

  // The session's time runs on until every paste has been typed and no key
  // is held: a paste waits in virtual time for its turn behind the
  // re-typings, and on a busy PC each re-typing of a long burst waits for
  // the keys before it to come back.
  void let_pastes_finish() {
    const auto busy = [this] { return pastes_running.load() > 0 || engine.replacement_active() || remaps.holding_keys(); };
    advance_while(busy);
    ASSERT_EQ(pastes_running.load(), 0) << "a paste was not typed within two minutes";
    EXPECT_FALSE(engine.replacement_active() || remaps.holding_keys()) << "keys were still held two minutes on";
  }

  // The text typed word by word against what was meant, where "#" is what
  // each paste typed: every paste lands once, between words or, when the
  // typist went on while it waited for its turn, after some letters of a
  // word, which then stays as typed (the paste moved the caret's text, as a
  // click would) with its letters once each and in order around it.
  void expect_every_word_kept(const std::string& text, const std::vector<std::string>& meant,
                              const std::vector<std::string>& keys_of, int pastes) {
    std::size_t marks = 0;
    for (const char c : text) marks += c == '#' ? 1U : 0U;
    EXPECT_EQ(marks, static_cast<std::size_t>(pastes)) << text;
    std::vector<std::string> typed;
    std::string current;
    for (const char c : text) {
      if (c == ' ') {
        typed.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    EXPECT_EQ(current.find_first_not_of('#'), std::string::npos) << text;
    ASSERT_EQ(typed.size(), meant.size()) << text;
    for (std::size_t i = 0; i < typed.size(); ++i) {
      const std::size_t first = typed[i].find_first_not_of('#');
      const std::string word = first == std::string::npos ? std::string() : typed[i].substr(first);
      if (word.find('#') == std::string::npos) {
        EXPECT_EQ(word, meant[i]) << "word " << i << " in: " << text;
        continue;
      }
      std::string letters;
      for (const char c : word) {
        if (c != '#') letters += c;
      }
      const std::string& keys = keys_of[i];
      EXPECT_TRUE(letters == keys || letters == as_russian_keys(keys)) << "word " << i << " in: " << text;
    }
  }

  void expect_no_modifier_down() {
    for (const VirtualKey key : input::kModifierReleaseOrder) {
      EXPECT_EQ(desktop.get_async_key_state(key) & 0x8000U, 0U) << "modifier " << key << " left down";
    }
  }

  KeyRemaps remaps{KeyRemapPorts{desktop, injection, desktop, injector, time, time, time,
                                 [this](VirtualKey key) { return hook.modifier_physically_down(key); },
                                 [this](platform::Hwnd window) { return engine.refuses_our_keys(window); }}};
  modifier_failsafe::ModifierFailsafe failsafe{modifier_failsafe::ModifierFailsafePorts{
      desktop, injector, time, time, modifier_failsafe::hook_view(hook), &unseen_input}};
  MouseHook mouse{MouseHookPorts{ports, time, time, engine, injector, health, &remaps, &unseen_input}};
  Thread mouse_thread;
  std::atomic<int> history_opened{0};
  std::atomic<int> pastes_running{0};
  HookHotkeyActions actions{[this] { ++history_opened; }, [] {}};
};

}  // namespace velutrin::keyboard_hook::testing
