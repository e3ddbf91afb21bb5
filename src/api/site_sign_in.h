// Sign-in through the maker's web site: a one-shot listener on 127.0.0.1,
// the browser sent to the site's sign-in page with a redirect back to it and
// a random state, the returned one-time code exchanged for the account
// token, the profile obtained, and only then the token stored.
#pragma once

#include <functional>
#include <mutex>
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
  };
  SiteSignIn(Ports ports, SignInTimings timings) : ports_(std::move(ports)), timings_(timings) {}

  // The signed-in profile, or the text the page shows.
  [[nodiscard]] Result<VelutrinAccountProfile> login_with_velutrin_site() const;

  // Opens one of the site's own pages; every other address is refused.
  [[nodiscard]] Status open_external_url(const std::string& url) const;

  // Stores the token trimmed under the settings lock, without the apply step.
  [[nodiscard]] Status save_api_token(std::string_view token) const;

  // At quit: a sign-in waiting for the browser ends within a moment, and a
  // later one does not start.
  void cancel_waits() const;

 private:
  // The listener of the sign-in waiting for the browser, reached by the
  // quit from another thread.
  class WaitingListener {
   public:
    // False when the waits were cancelled first.
    bool enter(platform::LoopbackListener* listener);
    void leave();
    void cancel();

   private:
    std::mutex mutex_;
    platform::LoopbackListener* listener_{nullptr};
    bool cancelled_{false};
  };

  [[nodiscard]] Result<std::string> wait_for_code(std::string& state) const;
  [[nodiscard]] Result<std::pair<std::string, std::optional<VelutrinAccountProfile>>> exchange_code(
      const std::string& code, const std::string& state) const;

  Ports ports_;
  SignInTimings timings_;
  mutable WaitingListener waiting_;
};

}  // namespace velutrin::api
