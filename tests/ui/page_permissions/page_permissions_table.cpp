// Writes what the program refuses its pages, for the page tests' stand-in
// host, so that the stand-in refuses exactly that: the commands no page may
// call and the refusal the dispatcher answers them with, and the window
// operations each window's page is granted and the refusal of the others.
// Both come from the program's own tables.
//   page_permissions_table <output file>
#include <cstdio>
#include <thread>

#include "commands/command_table.h"
#include "commands/dispatcher.h"
#include "common/file_read.h"
#include "platform/file_replace.h"
#include "platform/host.h"
#include "platform/threads.h"
#include "shell/app_context.h"
#include "tests/support/fake_host/fake_host.h"

namespace {

using namespace velutrin;
using commands::Json;

// The dispatcher's answer to a page that calls a refused command, with
// "{command}" where the command's name goes.
std::string command_refusal(commands::Dispatcher& dispatcher, testing::FakeHost& host) {
  const std::string placeholder = "{command}";
  (void)dispatcher.add({placeholder, commands::Route::sync, {},
                        [](const commands::Args&, const commands::CallContext&) -> Result<commands::Answer> {
                          return commands::json_null();
                        },
                        {}});
  dispatcher.refuse_from_pages(placeholder);
  const auto answer = host.invoke("main", placeholder, "{}");
  for (int i = 0; i < 5000 && !answer->error && !answer->json; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return answer->error.value_or("");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: page_permissions_table <output file>\n");
    return 2;
  }
  const auto spawner = platform::make_system_spawner();
  commands::TaskRuntime runtime(*spawner, 1);
  commands::Dispatcher dispatcher(runtime);
  testing::FakeHost host;
  host.set_invoke_handler(dispatcher.handler());
  commands::refuse_program_only_commands(dispatcher);

  Json refused = Json::array();
  for (const auto name : commands::program_only_commands) {
    if (dispatcher.refused_from_pages(name)) refused.push_back(std::string(name));
  }
  Json grants = Json::object();
  for (const auto& [label, operations] : shell::page_grants()) grants[label] = operations;
  const Json table{{"refusedCommands", refused},
                   {"commandRefusal", command_refusal(dispatcher, host)},
                   {"windowGrants", grants},
                   {"windowRefusal", platform::operation_refused_text("window.{op}", "{label}")}};
  const auto text = table.dump(2) + "\n";
  if (auto written = platform::write_file_atomically(argv[1], text); !written) {
    std::fprintf(stderr, "page_permissions_table: %s\n", written.error().c_str());
    return 1;
  }
  dispatcher.close();
  return 0;
}
