#include "config_test_ports.h"
#include "tests/e2e/ai_back_end.h"

#include <mutex>
#include <string>
#include <utility>

#include "api/account_profile.h"
#include "api/api_commands.h"
#include "api/correction_status.h"
#include "api/editor_actions.h"
#include "api/editor_history.h"
#include "api/service_client.h"
#include "api/service_endpoints.h"
#include "api/site_sign_in.h"
#include "api/text_correction.h"
#include "api/usage_recorder.h"
#include "tests/e2e/blocked_file.h"
#include "common/build_settings.h"
#include "common/clock.h"
#include "common/strict_json.h"
#include "fake_peer/fake_peer.h"
#include "temp_folder/temp_folder.h"

namespace velutrin::testing {
namespace {

using commands::Answer;
using commands::ArgType;
using commands::Args;
using commands::CallContext;
using commands::Json;
using commands::Route;

constexpr std::string_view kApiPath = "/api/1.0/";
constexpr std::string_view kTestToken = "e2e-account-token";

class NoUsage final : public api::UsageRecorder {
 public:
  void track_event(std::string_view) override {}
  void set_account(std::uint64_t, std::string_view) override {}
};

// What the fake web service answers to every request until told otherwise.
struct ServiceReply {
  int status{200};
  std::string body;
};

}  // namespace

struct AiBackEnd::Parts {
  Parts(platform::Host& host_in, config::SettingsStore& settings_in, api::PendingEditorText& pending_in)
      : host(host_in), settings(settings_in), pending(pending_in), peer(FakePeer::start(FakePeer::Scheme::https)) {
    if (!peer) return;
    auto options = api::api_client_options();
    options.test_routing = peer->routing_for({std::string(build::service_host)});
    if (auto made = platform::make_http_client(std::move(options)); made) http = std::move(*made);
  }

  platform::Host& host;
  config::SettingsStore& settings;
  api::PendingEditorText& pending;
  std::unique_ptr<FakePeer> peer;
  std::unique_ptr<platform::HttpClient> http;
  test_support::TempFolder folder;
  NoUsage usage;
  SystemClock clock;
  std::mutex mutex;
  // Unset: the service answers with the prompt's last line, marked as done.
  std::optional<ServiceReply> reply;

  std::unique_ptr<api::ServiceClient> client;
  std::unique_ptr<api::TextCorrector> corrector;
  std::unique_ptr<api::AccountProfiles> profiles;
  std::unique_ptr<api::SiteSignIn> sign_in;
  std::unique_ptr<api::EditorActions> editor;
  std::unique_ptr<api::EditorHistory> history;
  std::unique_ptr<api::CorrectionStatusBoard> status;

  void emit(std::string_view event, std::string_view payload) const { (void)host.emit(event, payload); }
};

AiBackEnd::AiBackEnd(platform::Host& host, config::SettingsStore& settings, api::PendingEditorText& pending)
    : parts_(std::make_unique<Parts>(host, settings, pending)) {
  Parts& parts = *parts_;
  if (!ready()) return;
  parts.peer->on("POST", std::string(kApiPath), [&parts](const FakeRequest& request) {
    {
      const std::lock_guard lock(parts.mutex);
      if (parts.reply) return FakeAnswer::json(parts.reply->status, parts.reply->body);
    }
    // The answer names what it was asked, so a test sees the text go out and come back.
    std::string prompt;
    if (auto body = parse_strict_json(request.body); body && body->contains("prompt") && (*body)["prompt"].is_string()) {
      prompt = (*body)["prompt"].get<std::string>();
    }
    const auto last_line = prompt.substr(prompt.find_last_of('\n') == std::string::npos ? 0 : prompt.find_last_of('\n') + 1);
    return FakeAnswer::json(200, Json{{"status", "ok"}, {"answer", "  Edited: " + last_line + "\n"}}.dump());
  });
  auto config = parts.settings.load();
  config.general.api_token = std::string(kTestToken);
  (void)config::testing::write_record(parts.settings, config);

  parts.client = std::make_unique<api::ServiceClient>(*parts.http, api::production_endpoints());
  parts.corrector = std::make_unique<api::TextCorrector>(*parts.client, parts.settings, parts.usage);
  parts.profiles = std::make_unique<api::AccountProfiles>(*parts.client, parts.settings, parts.usage);
  // Sign-in is not driven here: no browser opens, and it fails at once.
  parts.sign_in = std::make_unique<api::SiteSignIn>(
      api::SiteSignIn::Ports{*parts.client, parts.settings, *parts.profiles, parts.usage,
                             [](const std::string&) -> Status { return fail("no browser in this test"); },
                             [&parts](std::string_view event, std::string_view payload) { parts.emit(event, payload); },
                             parts.clock},
      api::SignInTimings{});
  parts.editor = std::make_unique<api::EditorActions>(*parts.client, parts.settings, parts.usage);
  parts.history = std::make_unique<api::EditorHistory>(
      parts.folder.path(),
      api::EditorHistoryPorts{parts.clock, [](WallTime) -> Result<std::chrono::seconds> { return std::chrono::seconds(0); },
                              [] { return api::new_sign_in_state(); }});
  parts.status = std::make_unique<api::CorrectionStatusBoard>(parts.clock, parts.usage);
}

AiBackEnd::~AiBackEnd() = default;

bool AiBackEnd::ready() const { return parts_->peer != nullptr && parts_->http != nullptr; }

Status AiBackEnd::add_commands(commands::Dispatcher& dispatcher) {
  if (!ready()) return fail("the fake web service did not start");
  Parts& parts = *parts_;
  // The editor history file made unreadable: `e2e_block_ai_file`.
  if (auto added = add_blocked_file_commands(dispatcher, "ai", parts.folder.path()); !added) return added;
  if (auto added = api::register_api_commands(
          dispatcher, api::ApiCommandServices{*parts.corrector, *parts.status, *parts.sign_in, *parts.profiles,
                                              *parts.editor, *parts.history, parts.pending,
                                              [&parts](std::string_view event, std::string_view payload) {
                                                parts.emit(event, payload);
                                              }});
      !added) {
    return added;
  }
  // The prompts the web service received, oldest first, and whether each
  // carried the account token.
  if (auto added = dispatcher.add({"e2e_ai_requests", Route::sync, {},
                                   [&parts](const Args&, const CallContext&) -> Result<Answer> {
                                     Json list = Json::array();
                                     for (const auto& request : parts.peer->requests()) {
                                       if (request.path != kApiPath) continue;
                                       auto body = parse_strict_json(request.body);
                                       list.push_back(body ? Json(*body) : Json(request.body));
                                     }
                                     return commands::json_value(std::move(list));
                                   },
                                   {}});
      !added) {
    return added;
  }
  // Scripts the web service's answer from now on; status 0 restores the echo.
  return dispatcher.add({"e2e_ai_reply", Route::sync, {{"status", ArgType::u32}, {"body", ArgType::text}},
                         [&parts](const Args& args, const CallContext&) -> Result<Answer> {
                           const std::lock_guard lock(parts.mutex);
                           if (args.u32("status") == 0) {
                             parts.reply.reset();
                           } else {
                             parts.reply = ServiceReply{static_cast<int>(args.u32("status")), args.text("body")};
                           }
                           return commands::json_null();
                         },
                         {}});
}

}  // namespace velutrin::testing
