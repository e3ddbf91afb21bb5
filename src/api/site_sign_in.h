// Sign-in through the maker's web site: a one-shot listener on 127.0.0.1,
// the browser sent to the site's sign-in page with a redirect back to it and
// a random state, the returned one-time code exchanged for the account
// token, the profile obtained, and only then the token stored.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "api/account_profile.h"
#include "api/login_callback.h"
#include "api/page_events.h"
#include "api/service_client.h"
#include "api/usage_recorder.h"
#include "common/clock.h"
#include "common/result.h"
#include "config/settings_store.h"
#include "platform/loopback_listener.h"

namespace velutrin::api {

// Opens an address in the browser; production uses platform::open_in_browser.
using BrowserOpener = std::function<Status(const std::string& url)>;
// Where a sign-in ends: the signed-in profile, or the text the page shows.
using SignInDone = std::function<void(Result<VelutrinAccountProfile>)>;

struct SignInTimings {
  Millis callback_wait{300000};
  CallbackTimings callback;
};

// site_origin + "/app-login?redirect_uri=" + enc(redirect) + "&state=" + enc(state)
[[nodiscard]] std::string build_site_login_url(std::string_view site_origin, std::string_view redirect_uri,
                                               std::string_view state);

// A new state: a random version-4 UUID, lower case, from the system's
// cryptographic source.
[[nodiscard]] Result<std::string> new_sign_in_state();

// Exactly origin + "/register" or "/login", or origin + "/app-login?" and
// more without spaces or control characters; "Unsupported URL" otherwise.
[[nodiscard]] Status check_site_url(std::string_view site_origin, std::string_view url);

class SiteSignIn {
 public:
  struct Ports {
    const ServiceClient& client;
    config::SettingsStore& settings;
    const AccountProfiles& profiles;
    UsageRecorder& usage;
    BrowserOpener open_browser;
    PageEventSink emit;
    const Clock& clock;
    // The one thread that waits for the browsers' returns; without it every
    // sign-in fails at once.
    platform::ConnectionWaiter* connection_waiter{nullptr};
  };
  SiteSignIn(Ports ports, SignInTimings timings) : ports_(std::move(ports)), timings_(timings) {}

  // Sends the browser to the site and returns: the wait for its return (up
  // to five minutes) holds no thread. `done` is called once: at once when the
  // sign-in cannot start, else from a worker started through `spawn` (which
  // read the browser's request, or took the end of the wait from the waiter)
  // and which exchanges the code; never on the waiter's own thread, which
  // serves every other sign-in meanwhile.
  void login_with_velutrin_site(const BlockingSpawn& spawn, SignInDone done) const;

  // Opens one of the site's own pages; every other address is refused.
  [[nodiscard]] Status open_external_url(const std::string& url) const;

  // Stores the token trimmed under the settings lock, without the apply step.
  [[nodiscard]] Status save_api_token(std::string_view token) const;

  // At quit: a sign-in waiting for the browser ends within a moment, and a
  // later one does not start.
  void cancel_waits() const;

 private:
  // A new server on a new listener, reachable by the quit until it ends,
  // with the browser sent to the site.
  [[nodiscard]] Result<std::shared_ptr<LoginCallbackServer>> start_wait(const BlockingSpawn& spawn) const;
  [[nodiscard]] Result<VelutrinAccountProfile> finish_sign_in(const std::string& code, const std::string& state) const;
  [[nodiscard]] Result<std::pair<std::string, std::optional<VelutrinAccountProfile>>> exchange_code(
      const std::string& code, const std::string& state) const;

  Ports ports_;
  SignInTimings timings_;
  // The sign-ins waiting for the browser, reached by the quit from another
  // thread; none starts once the quit has cancelled them.
  mutable std::mutex waits_mutex_;
  mutable bool waits_cancelled_{false};
  mutable std::vector<std::weak_ptr<LoginCallbackServer>> waits_;
};

}  // namespace velutrin::api
