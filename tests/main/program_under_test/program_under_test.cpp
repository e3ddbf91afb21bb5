// The program's own composition with a test's page calls and its HTTP
// clients routed to a loopback peer. Test builds only: the shipped program
// has neither.
//
// Read from the environment:
//   VELUTRIN_TEST_PAGE_CALLS  file of page calls sent once set-up is done
//                             (see page_call_host.h)
//   VELUTRIN_TEST_PEER_PORT   port on 127.0.0.1 that every service host of
//                             the build (https, 443) connects to
//   VELUTRIN_TEST_NAME_LOOKUP_HOSTS
//                             comma-separated service hosts left out of that
//                             routing: their names go to the system's name
//                             lookup (a test's own name server)
//   VELUTRIN_TEST_CA_FILE     the test CA the peer's certificate comes from
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/build_settings.h"
#include "common/file_read.h"
#include "main/program.h"
#include "page_call_host.h"

namespace {

using namespace velutrin;

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

int refuse(const std::string& text) {
  std::fprintf(stderr, "program under test: %s\n", text.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  app::ProgramSeams seams;
  std::vector<testing::ScriptedPageCall> calls;
  if (const auto calls_file = environment_value("VELUTRIN_TEST_PAGE_CALLS"); !calls_file.empty()) {
    auto text = read_file(calls_file);
    if (!text) return refuse("cannot read the page calls: " + text.error());
    auto parsed = testing::parse_page_calls(*text);
    if (!parsed) return refuse(parsed.error());
    calls = std::move(*parsed);
  }
  if (const auto port_text = environment_value("VELUTRIN_TEST_PEER_PORT"); !port_text.empty()) {
    std::uint16_t port = 0;
    const auto parsed = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (parsed.ec != std::errc{} || port == 0) return refuse("bad peer port " + port_text);
    const std::string looked_up = "," + environment_value("VELUTRIN_TEST_NAME_LOOKUP_HOSTS") + ",";
    platform::HttpTestRouting routing;
    for (const std::string_view host : {build::service_host, build::grammar_host, build::site_host,
                                        build::mirror_primary_host, build::mirror_secondary_host,
                                        build::model_download_host}) {
      if (looked_up.find("," + std::string(host) + ",") != std::string::npos) continue;
      routing.connect_to.push_back({std::string(host), 443, "127.0.0.1", port});
    }
    routing.extra_ca_file = environment_value("VELUTRIN_TEST_CA_FILE");
    seams.http_routing = std::move(routing);
  }
  auto report = std::make_shared<testing::ReportLines>();
  seams.wrap_host = [&calls, report](std::unique_ptr<platform::Host> system_host) -> std::unique_ptr<platform::Host> {
    return std::make_unique<testing::PageCallHost>(std::move(system_host), std::move(calls), report);
  };
  const int code = app::run_program(std::vector<std::string>(argv, argv + argc), seams);
  // The composition's run is over; what follows is the process's own exit
  // (and, in a sanitizer build, the leak check).
  report->write("program ended " + std::to_string(code));
  return code;
}
