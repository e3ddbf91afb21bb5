// The program's running parts behind the settings page, for the browser
// tests that check a change made in the page reaches them: the keyboard path
// (hook, engine, dictionaries, shortcut recorder, hook monitor) on a
// simulated Windows session the tests type into, the account service against
// a fake web service on loopback TLS with a stand-in browser for sign-in, and
// dictation over a scripted microphone with the generated test model.
// Test binaries only.
#pragma once

#include <filesystem>
#include <memory>

#include "commands/dispatcher.h"
#include "commands/keyboard_assistance.h"
#include "common/result.h"
#include "config/settings_store.h"
#include "main/global_hotkey_state.h"
#include "main/settings_apply.h"
#include "platform/host.h"
#include "platform/http.h"
#include "platform/window_placement.h"
#include "shell/window_shell.h"

namespace velutrin::testing {

// The token the fake web service hands out at sign-in and accepts after.
inline constexpr std::string_view kE2eAccountToken = "e2e-secret-token-5b1c9d";

struct DesktopBackEndPorts {
  platform::Host& host;
  shell::WindowShell& shell;
  platform::NativeWindows& native;
  config::SettingsStore& settings;
  app::PublishedHotkeys& hotkeys;
  std::filesystem::path runtime_folder;
  // Where the generated speech test model lies; empty: none is installed.
  std::filesystem::path speech_model;
  // The model download's client, leading to a fake mirror; null: every
  // download fails to start, as without a client in the program.
  platform::HttpClient* model_http{nullptr};
  // False: the hooks do not see the user's keys, as in the Linux program.
  bool hooks_see_user_input{true};
};

class DesktopBackEnd {
 public:
  explicit DesktopBackEnd(DesktopBackEndPorts ports);
  ~DesktopBackEnd();
  DesktopBackEnd(const DesktopBackEnd&) = delete;
  DesktopBackEnd& operator=(const DesktopBackEnd&) = delete;

  // The apply step's ports these parts serve (hook, voice, clipboard).
  void fill_apply_ports(app::ApplyPorts& ports);
  // The keyboard check's questions, answered by the running hook, monitor,
  // recorder, engine and dictation.
  void fill_keyboard_assistance(commands::KeyboardAssistancePorts& ports);
  // Starts the hook and dictation threads, after the first publication.
  [[nodiscard]] Status start();
  // The real commands (hotkey capture, engine, hook status, account, voice,
  // the model download)
  // and the tests' own: typing into the session and reading what the
  // running parts hold.
  [[nodiscard]] Status add_commands(commands::Dispatcher& dispatcher);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace velutrin::testing
