#include "tests/e2e/settings_back_end.h"

#include <string>
#include <utility>
#include <vector>

#include "commands/keyboard_assistance.h"
#include "commands/page_events.h"
#include "commands/served_system_settings_command.h"
#include "commands/settings_commands.h"
#include "config/config_writer.h"
#include "config/settings_store.h"
#include "config_test_ports.h"
#include "main/global_hotkey_state.h"
#include "main/settings_apply.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::testing {
namespace {

using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;
using commands::Json;
using commands::Route;

class NoWaitSleeper final : public Sleeper {
 public:
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

Json keys_json(const input::HotkeyParts& keys) {
  return Json{{"ctrl", keys.ctrl}, {"alt", keys.alt}, {"shift", keys.shift}, {"win", keys.win}, {"vk", keys.vk}};
}

}  // namespace

struct SettingsBackEnd::Parts {
  explicit Parts(platform::Host& host_in) : host(host_in) {}

  platform::Host& host;
  test_support::TempFolder folder;
  config::testing::FixedSystemLanguage english{0x0409};
  config::testing::MarkerProtector protector;
  NoWaitSleeper sleeper;
  // As in the program: every saved change reaches the pages, unless a test
  // holds the notice back to click before the page has heard of a change.
  config::SettingsStore store{folder.path(), english, protector, sleeper, [this] { notice_saved_change(); }};
  app::PublishedHotkeys hotkeys;
  std::mutex mutex;
  // What the apply step handed to the keyboard hook, last time.
  std::optional<config::GeneralConfig> hook_settings;
  // Every touchpad change the apply step made, in order.
  std::vector<bool> touchpad_changes;
  std::unique_ptr<app::SettingsApplier> applier;
  std::function<void(commands::KeyboardAssistancePorts&)> fill_assistance;
  platform::ServedSystemSettings served_system;
  bool hold_notices{false};
  bool notice_held{false};

  void notice_saved_change() {
    {
      const std::lock_guard lock(mutex);
      if (hold_notices) {
        notice_held = true;
        return;
      }
    }
    (void)host.emit(commands::events::app_config_changed, "null");
  }
};

SettingsBackEnd::SettingsBackEnd(platform::Host& host) : parts_(std::make_unique<Parts>(host)) {
  extend_apply_ports([](app::ApplyPorts&) {});
}

SettingsBackEnd::~SettingsBackEnd() = default;

config::SettingsStore& SettingsBackEnd::store() { return parts_->store; }
app::PublishedHotkeys& SettingsBackEnd::hotkeys() { return parts_->hotkeys; }
const std::filesystem::path& SettingsBackEnd::runtime_folder() const { return parts_->folder.path(); }

void SettingsBackEnd::use_keyboard_assistance(std::function<void(commands::KeyboardAssistancePorts&)> fill) {
  parts_->fill_assistance = std::move(fill);
}

void SettingsBackEnd::serve_system_settings(platform::ServedSystemSettings served) {
  parts_->served_system = served;
}

void SettingsBackEnd::extend_apply_ports(const std::function<void(app::ApplyPorts&)>& extend) {
  Parts& parts = *parts_;
  app::ApplyPorts ports;
  ports.apply_hook_settings = [&parts](const config::GeneralConfig& general) {
    const std::lock_guard lock(parts.mutex);
    parts.hook_settings = general;
  };
  ports.emit = [&parts](std::string_view event, std::string_view payload) {
    return parts.host.emit(event, payload);
  };
  ports.set_touchpad_blocked = [&parts](bool blocked) -> Status {
    const std::lock_guard lock(parts.mutex);
    parts.touchpad_changes.push_back(blocked);
    return ok();
  };
  extend(ports);
  parts.applier = std::make_unique<app::SettingsApplier>(parts.store, parts.hotkeys, std::move(ports));
  parts.applier->publish(parts.store.load());
}

Status SettingsBackEnd::add_commands(commands::Dispatcher& dispatcher) {
  Parts& parts = *parts_;
  commands::SettingsCommandPorts settings{parts.store,
                                          [&parts](config::AppConfig& record) { return parts.applier->apply(record); },
                                          app::onboarding_record, [](const config::AppConfig&) {},
                                          [&parts](const config::AppConfig& base, config::AppConfig& edited) {
                                            return parts.applier->apply_changes(base, edited);
                                          }};
  if (auto added = commands::add_settings_commands(dispatcher, std::move(settings)); !added) return added;
  // The tray's touchpad switch: one member saved straight to the file, as
  // the program's tray does. `holdNotice`: the pages hear of it only at
  // e2e_release_notice, as when the user clicks while the notice is on its way.
  if (auto added = dispatcher.add({"e2e_tray_touchpad_toggle", Route::sync, {{"holdNotice", ArgType::boolean}},
                                   [&parts](const Args& args, const CallContext&) -> Result<Answer> {
                                     {
                                       const std::lock_guard lock(parts.mutex);
                                       parts.hold_notices = args.boolean("holdNotice");
                                     }
                                     auto saved = parts.store.update([](config::AppConfig& record) -> Status {
                                       record.general.block_touchpad = !record.general.block_touchpad;
                                       return ok();
                                     });
                                     if (!saved) return fail(saved.error());
                                     return commands::json_value(Json(nullptr));
                                   },
                                   {}});
      !added) {
    return added;
  }
  if (auto added = dispatcher.add({"e2e_release_notice", Route::sync, {},
                                   [&parts](const Args&, const CallContext&) -> Result<Answer> {
                                     bool held = false;
                                     {
                                       const std::lock_guard lock(parts.mutex);
                                       parts.hold_notices = false;
                                       held = std::exchange(parts.notice_held, false);
                                     }
                                     if (held) (void)parts.host.emit(commands::events::app_config_changed, "null");
                                     return commands::json_value(Json(held));
                                   },
                                   {}});
      !added) {
    return added;
  }

  commands::KeyboardAssistancePorts assistance;
  assistance.keyboard_installed = [] { return true; };
  assistance.keyboard_healthy = [] { return true; };
  assistance.capture_active = [] { return false; };
  assistance.voice_active = [] { return false; };
  assistance.replacement_active = [] { return false; };
  assistance.load_settings = [&parts] { return parts.store.load(); };
  if (parts.fill_assistance) parts.fill_assistance(assistance);
  if (auto added = commands::add_keyboard_assistance_command(dispatcher, std::move(assistance)); !added) return added;
  if (auto added = commands::add_served_system_settings_command(dispatcher, parts.served_system); !added) {
    return added;
  }

  // What the running parts were given: the hook's settings, the published
  // hotkeys and the record in the settings file.
  return dispatcher.add({"e2e_applied_settings", Route::sync, {},
                         [&parts](const Args&, const CallContext&) -> Result<Answer> {
                           Json hook = nullptr;
                           {
                             const std::lock_guard lock(parts.mutex);
                             if (parts.hook_settings) {
                               hook = Json{{"force_capslock_off_enabled", parts.hook_settings->force_capslock_off_enabled},
                                           {"modifier_watchdog_enabled", parts.hook_settings->modifier_watchdog_enabled},
                                           {"remap_hotkeys_enabled", parts.hook_settings->remap_hotkeys_enabled}};
                             }
                           }
                           const auto published = parts.hotkeys.current();
                           Json touchpad_changes = Json::array();
                           {
                             const std::lock_guard lock(parts.mutex);
                             for (const bool blocked : parts.touchpad_changes) touchpad_changes.push_back(blocked);
                           }
                           return commands::json_value(Json{
                               {"hook", hook},
                               {"touchpad_changes", touchpad_changes},
                               {"hotkeys", Json{{"ai_hotkeys_enabled", published->ai_hotkeys_enabled},
                                                {"alt_y", keys_json(published->alt_y)}}},
                               {"saved", Json::parse(config::app_config_to_json(parts.store.load()))},
                               // What the program-only `config_exists` answers.
                               {"settings_file_exists", parts.store.exists()},
                           });
                         },
                         {}});
}

}  // namespace velutrin::testing
