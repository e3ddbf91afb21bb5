/*
 * Carries a sign-in from the browser to a stored account token. login_with_velutrin_site has
 * start_wait open the listener, register the wait and send the browser off; the code that comes
 * back goes through finish_sign_in, which exchanges it, obtains the profile and then saves the
 * token. Each failure on the way reaches the caller's `done` as text. The list of waits and the
 * cancelled flag are shared with cancel_waits and guarded by waits_mutex_.
 */
#include "api/site_sign_in.h"

#include <memory>

#include "api/ai_request.h"
#include "api/http_reason.h"
#include "api/percent_coding.h"
#include "api/reply_fields.h"
#include "api/text_cleanup.h"
#include "common/json_fields.h"
#include "common/json_write.h"
#include "common/unicode.h"
#include "platform/loopback_listener.h"
#include "platform/secure_random.h"
#include "statistics/event_names.h"

namespace velutrin::api {

std::string build_site_login_url(std::string_view site_origin, std::string_view redirect_uri, std::string_view state) {
  return std::string(site_origin) + "/app-login?redirect_uri=" + percent_encode_component(redirect_uri) +
         "&state=" + percent_encode_component(state);
}

Result<std::string> new_sign_in_state() {
  auto uuid = platform::new_random_uuid();
  if (!uuid) return fail(std::move(uuid.error()));
  return format_uuid(*uuid);
}

Status check_site_url(std::string_view site_origin, std::string_view url) {
  const std::string origin(site_origin);
  if (url == origin + "/register" || url == origin + "/login") return ok();
  // The "?" belongs to the prefix, so a longer path such as "/app-login2" does not match.
  const std::string app_login = origin + "/app-login?";
  if (url.starts_with(app_login)) {
    for (const char c : url.substr(app_login.size())) {
      // Where char is signed, a byte such as 0xD0 would be negative and count as a control
      // character without this cast.
      const auto byte = static_cast<unsigned char>(c);
      if (byte <= 0x20 || byte == 0x7F) return fail("Unsupported URL");
    }
    return ok();
  }
  return fail("Unsupported URL");
}

Status SiteSignIn::open_external_url(const std::string& url) const {
  // The origin is what the address is compared with, so it must itself have passed the endpoint
  // check first.
  if (!ports_.client.endpoints_check()) return fail("Unsupported URL");
  if (auto allowed = check_site_url(ports_.client.endpoints().site_origin, url); !allowed) return allowed;
  if (auto opened = ports_.open_browser(url); !opened) return fail("Failed to open browser: " + opened.error());
  return ok();
}

Status SiteSignIn::save_api_token(std::string_view token) const {
  // A token of whitespace alone would be stored as empty text; the sign-in path refuses a blank
  // one earlier, in exchange_code.
  const std::string trimmed(unicode::trim(token));
  auto saved = ports_.settings.update([&](config::AppConfig& config) -> Status {
    config.general.api_token = trimmed;
    return ok();
  });
  if (!saved) return fail("Не удалось сохранить токен: " + saved.error());
  return ok();
}

Result<std::shared_ptr<LoginCallbackServer>> SiteSignIn::start_wait(const BlockingSpawn& spawn) const {
  if (ports_.connection_waiter == nullptr) return fail(std::string("Не удалось запустить локальный вход: no waiter"));
  auto listener = platform::listen_on_loopback();
  if (!listener) {
    const bool port_step = listener.error().step == platform::LoopbackListenError::Step::read_port;
    return fail((port_step ? "Не удалось получить порт локального входа: " : "Не удалось запустить локальный вход: ") +
                listener.error().text);
  }
  auto made_state = new_sign_in_state();
  if (!made_state) return fail("Не удалось запустить локальный вход: " + made_state.error());
  // The browser's five minutes start as it is asked to open.
  const Millis deadline = ports_.clock.monotonic() + timings_.callback_wait;
  auto server = std::make_shared<LoginCallbackServer>(
      std::move(*listener),
      LoginCallbackServer::Setup{*ports_.connection_waiter, *made_state, ports_.clock, deadline, timings_.callback,
                                 spawn});
  {
    // The flag test and the registration share one lock. A concurrent cancel_waits therefore
    // either finds this server in the list or has set the flag already, and then the browser is
    // not opened.
    const std::lock_guard lock(waits_mutex_);
    if (waits_cancelled_) return fail(std::string(platform::kLoopbackWaitCancelled));
    // Ended sign-ins leave expired entries behind; clearing them at each start keeps the list from
    // growing. The list holds weak pointers so that it does not keep a server alive.
    std::erase_if(waits_, [](const auto& weak) { return weak.expired(); });
    waits_.push_back(server);
  }
  // The port is known only once the listener exists, so the address is built after it.
  const std::string redirect = "http://127.0.0.1:" + std::to_string(server->port()) + "/callback";
  if (auto opened =
          open_external_url(build_site_login_url(ports_.client.endpoints().site_origin, redirect, *made_state));
      !opened) {
    return fail(std::move(opened.error()));
  }
  return server;
}

void SiteSignIn::login_with_velutrin_site(const BlockingSpawn& spawn, SignInDone done) const {
  auto server = start_wait(spawn);
  if (!server) {
    done(fail(std::move(server.error())));
    return;
  }
  // The listener closes before the code is exchanged, whatever the outcome.
  (*server)->serve([this, state = (*server)->expected_state(), done = std::move(done)](Result<std::string> code) {
    if (!code) {
      done(fail(std::move(code.error())));
      return;
    }
    done(finish_sign_in(*code, state));
  });
}

void SiteSignIn::cancel_waits() const {
  std::vector<std::shared_ptr<LoginCallbackServer>> waiting;
  {
    // The lock covers only the flag and the copying. The strong references keep the servers alive
    // while they are cancelled after its release, so cancel() never runs with waits_mutex_ held.
    const std::lock_guard lock(waits_mutex_);
    waits_cancelled_ = true;
    for (const auto& weak : waits_) {
      if (auto server = weak.lock()) waiting.push_back(std::move(server));
    }
  }
  for (const auto& server : waiting) server->cancel();
}

Result<std::pair<std::string, std::optional<VelutrinAccountProfile>>> SiteSignIn::exchange_code(
    const std::string& code, const std::string& state) const {
  std::string body = "{\"action\":\"exchange_app_login_code\",\"code\":";
  append_json_string(body, code);
  body += ",\"state\":";
  append_json_string(body, state);
  body += "}";
  auto reply = ports_.client.post_json(body);
  if (!reply) return fail("Не удалось обменять код входа: " + reply.error());
  // A body that broke off is handed on as empty text, so no fragment of it is read as an answer.
  const std::string text = reply->body_error ? std::string() : decode_reply_text(*reply);
  auto response = parse_account_service_reply(text, true);
  if (!response) return fail("Не удалось разобрать ответ входа: " + response.error());
  // Both layers must agree: a 200 whose body has a status other than "ok" is a failure too. The
  // service's own text is preferred, and the HTTP status is named when it gives none.
  if (!reply->success_status() || response->status != "ok") {
    if (auto failure = service_failure_text(*response)) return fail(std::move(*failure));
    return fail("Не удалось войти через сайт: " + http_status_text(reply->status));
  }
  if (!response->token || is_blank(*response->token)) return fail("Сайт не вернул токен приложения.");
  return std::pair{std::move(*response->token), std::move(response->account)};
}

Result<VelutrinAccountProfile> SiteSignIn::finish_sign_in(const std::string& code, const std::string& state) const {
  auto exchanged = exchange_code(code, state);
  if (!exchanged) return fail(std::move(exchanged.error()));
  // These names refer into `exchanged`; the profile is moved out only in the last line, after its
  // last use.
  auto& [token, account] = *exchanged;
  // Nothing is stored before the profile is known: a failed fetch leaves the
  // earlier token in place. The fetch gets the token as received.
  if (!account) {
    auto fetched = ports_.profiles.request_account_profile(token);
    if (!fetched) return fail(std::move(fetched.error()));
    account = std::move(*fetched);
  }
  // The usage account and the page event come after the save, so neither announces an account
  // whose token was not stored.
  if (auto saved = save_api_token(token); !saved) return fail(std::move(saved.error()));
  ports_.usage.set_account(account->user_id, account->email);
  ports_.usage.track_event(statistics::events::kAccountConnected);
  if (ports_.emit) ports_.emit("velutrin-account-updated", account_profile_json(*account));
  return std::move(*account);
}

}  // namespace velutrin::api
