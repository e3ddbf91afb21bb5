// The program's pages over the loopback host, for the browser tests: the
// embedded pages, the windows of the compiled-in table, the shell's commands
// and a few commands of the tests' own. Prints one JSON line with the address
// of every window, then serves until its standard input closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "commands/dispatcher.h"
#include "commands/shell_commands.h"
#include "platform/threads.h"
#include "shell/app_context.h"
#include "shell/window_shell.h"
#include "tests/support/fake_host/fake_host.h"
#include "tests/support/loopback_host/loopback_host.h"

namespace {

using namespace velutrin;

class NoSleeper final : public Sleeper {
 public:
  void sleep_for(Millis) override {}
  std::unique_ptr<WakeSignal> make_wake_signal() override { return nullptr; }
};

Status add_test_commands(commands::Dispatcher& dispatcher, platform::Host& host) {
  using commands::Answer;
  using commands::ArgType;
  using commands::Args;
  using commands::CallContext;
  using commands::Json;
  using commands::Route;
  std::vector<commands::CommandEntry> entries;
  entries.push_back({"e2e_echo", Route::sync, {{"value", ArgType::u32}, {"text", ArgType::text}},
                     [](const Args& args, const CallContext& call) -> Result<Answer> {
                       return commands::json_value(
                           Json{{"value", args.u32("value")}, {"text", args.text("text")}, {"window", call.window_label}});
                     },
                     {}});
  entries.push_back({"e2e_emit", Route::sync, {{"text", ArgType::text}},
                     [&host](const Args& args, const CallContext&) -> Result<Answer> {
                       if (auto sent = host.emit("e2e-event", Json(args.text("text")).dump()); !sent) {
                         return fail(sent.error());
                       }
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"e2e_progress", Route::async, {{"onProgress", ArgType::channel}, {"steps", ArgType::u32}},
                     [](const Args& args, const CallContext&) -> Result<Answer> {
                       for (std::uint32_t step = 1; step <= args.u32("steps"); ++step) {
                         args.channel("onProgress").send(Json{{"step", step}}.dump());
                       }
                       return commands::json_value(Json("done"));
                     },
                     {}});
  entries.push_back({"e2e_eval", Route::sync, {{"label", ArgType::text}, {"script", ArgType::text}},
                     [&host](const Args& args, const CallContext&) -> Result<Answer> {
                       if (auto ran = host.eval(args.text("label"), args.text("script")); !ran) return fail(ran.error());
                       return commands::json_null();
                     },
                     {}});
  entries.push_back({"e2e_bytes", Route::sync, {},
                     [](const Args&, const CallContext&) -> Result<Answer> {
                       return commands::RawBytes{{0x89, 'P', 'N', 'G', 0, 255}};
                     },
                     {}});
  for (auto& entry : entries) {
    if (auto added = dispatcher.add(std::move(entry)); !added) return added;
  }
  return ok();
}

}  // namespace

int main() {
  auto context = shell::build_app_context(shell::AssetStore(shell::embedded_pages()));
  if (!context) {
    std::cerr << context.error() << "\n";
    return 1;
  }
  auto spawner = platform::make_system_spawner();
  testing::LoopbackHost host(shell::make_asset_resolver(context->assets), *spawner);
  if (auto started = host.start(); !started) {
    std::cerr << started.error() << "\n";
    return 1;
  }
  commands::TaskRuntime runtime(*spawner, 4);
  commands::Dispatcher dispatcher(runtime);
  testing::FakeNativeWindows native;
  NoSleeper sleeper;
  shell::WindowShell windows(host, native, sleeper, *spawner, shell::ShellPorts{});
  if (!commands::add_shell_commands(dispatcher, windows) || !add_test_commands(dispatcher, host)) return 1;
  host.set_invoke_handler(dispatcher.handler());
  host.set_page_grants(context->grants);
  for (const auto& spec : context->windows) (void)host.create_window(spec);
  platform::WindowSpec overlay;
  overlay.label = "screenshot_overlay";
  (void)host.create_window(overlay);

  commands::Json addresses = commands::Json::object();
  for (const auto& label : host.window_labels()) addresses[label] = host.open_url(label);
  addresses["origin"] = "http://127.0.0.1:" + std::to_string(host.port());
  std::cout << addresses.dump() << std::endl;

  auto watcher = spawner->spawn({"e2e-stdin", 0}, [&host] {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    host.exit(0);
  });
  if (!watcher) return 1;
  const auto code = host.run(nullptr);
  watcher->join();
  return code ? *code : 1;
}
