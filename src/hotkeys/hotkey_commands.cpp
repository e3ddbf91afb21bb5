#include "hotkeys/hotkey_commands.h"

#include <functional>
#include <vector>

#include "common/json_write.h"
#include "input/hotkey_label.h"

namespace velutrin::hotkeys {

using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;

namespace {

Result<Answer> record_or_null(const std::optional<CapturedHotkey>& hotkey) {
  return hotkey ? commands::json_value(to_json(*hotkey)) : commands::json_null();
}

std::optional<input::DesktopShortcut> shortcut_named(std::string_view name) {
  for (const auto shortcut : input::kDesktopShortcuts) {
    if (input::shortcut_name(shortcut) == name) return shortcut;
  }
  return std::nullopt;
}

}  // namespace

Status register_hotkey_commands(commands::Dispatcher& dispatcher, HotkeyRecorder& recorder, ChordTrial* trial) {
  std::vector<commands::CommandEntry> entries;
  const auto no_args = [&entries](std::string name, std::function<Result<Answer>()> body) {
    entries.push_back({std::move(name), commands::Route::sync, {},
                       [body = std::move(body)](const Args&, const CallContext&) { return body(); }, {}});
  };
  const auto begin = [&recorder](bool modifier_only) {
    return [&recorder, modifier_only]() -> Result<Answer> {
      if (auto started = recorder.begin(modifier_only); !started) return fail(started.error());
      return commands::json_null();
    };
  };
  const auto cancel = [&recorder]() -> Result<Answer> {
    (void)recorder.cancel();
    return commands::json_null();
  };
  no_args("begin_hotkey_capture", begin(false));
  no_args("begin_screenshot_hotkey_capture", begin(false));
  no_args("begin_modifier_hotkey_capture", begin(true));
  no_args("cancel_hotkey_capture", cancel);
  no_args("cancel_screenshot_hotkey_capture", cancel);
  no_args("get_hotkey_capture_preview", [&recorder] { return record_or_null(recorder.preview()); });
  no_args("take_hotkey_capture_result", [&recorder] { return record_or_null(recorder.take_result()); });
  entries.push_back({"format_screenshot_hotkey",
                     commands::Route::sync,
                     {{"enabled", ArgType::boolean},
                      {"ctrl", ArgType::boolean},
                      {"alt", ArgType::boolean},
                      {"shift", ArgType::boolean},
                      {"vk", ArgType::u32},
                      {"scanCode", ArgType::u32}},
                     [](const Args& args, const CallContext&) -> Result<Answer> {
                       if (!args.boolean("enabled")) return Answer(json_string_literal("—"));
                       return Answer(json_string_literal(input::format_hotkey_label(
                           {args.boolean("ctrl"), args.boolean("alt"), args.boolean("shift"), false, args.u32("vk"),
                            args.u32("scanCode")})));
                     },
                     {}});
  if (trial != nullptr) {
    entries.push_back({"check_recorded_hotkey",
                       commands::Route::sync,
                       {{"slot", ArgType::text},
                        {"ctrl", ArgType::boolean},
                        {"alt", ArgType::boolean},
                        {"shift", ArgType::boolean},
                        {"win", ArgType::boolean},
                        {"vk", ArgType::u32},
                        {"scanCode", ArgType::u32}},
                       [trial](const Args& args, const CallContext&) -> Result<Answer> {
                         const auto shortcut = shortcut_named(args.text("slot"));
                         if (!shortcut) return fail("not a desktop shortcut: " + args.text("slot"));
                         const auto refused = trial->refusal(
                             *shortcut, {args.boolean("ctrl"), args.boolean("alt"), args.boolean("shift"),
                                         args.boolean("win"), args.u32("vk"), args.u32("scanCode")});
                         Json answer = Json::object();
                         answer["refused"] = refused ? Json(std::string(chord_refusal_name(*refused))) : Json(nullptr);
                         return commands::json_value(answer);
                       },
                       {}});
  }
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace velutrin::hotkeys
