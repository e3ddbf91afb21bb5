#include "hotkeys/hotkey_commands.h"

#include "common/json_write.h"
#include "hotkeys/hotkey_label.h"

namespace velutrin::hotkeys {

using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;

Status register_hotkey_commands(commands::Dispatcher& dispatcher) {
  return dispatcher.add({"format_screenshot_hotkey",
                         commands::Route::sync,
                         {{"enabled", ArgType::boolean},
                          {"ctrl", ArgType::boolean},
                          {"alt", ArgType::boolean},
                          {"shift", ArgType::boolean},
                          {"vk", ArgType::u32},
                          {"scanCode", ArgType::u32}},
                         [](const Args& args, const CallContext&) -> Result<Answer> {
                           if (!args.boolean("enabled")) return Answer(json_string_literal("—"));
                           return Answer(json_string_literal(format_hotkey_label(
                               {args.boolean("ctrl"), args.boolean("alt"), args.boolean("shift"), false,
                                args.u32("vk"), args.u32("scanCode")})));
                         },
                         {}});
}

}  // namespace velutrin::hotkeys
