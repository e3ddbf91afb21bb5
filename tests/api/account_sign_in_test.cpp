// The account end to end: the profile request and sign-in through the web
// site, with a test playing the browser, the web service on a TLS peer, a
// real settings file and recorders for usage statistics and page events.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "api/account_profile.h"
#include "api/account_token.h"
#include "api/site_sign_in.h"
#include "commands/task_runtime.h"
#include "fake_browser.h"
#include "platform/threads.h"
#include "service_fixture.h"

namespace velutrin::api {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeBrowser;
using testing::FakeRequest;
using testing::RecordingUsage;
using testing::ServicePeers;
using testing::SettingsFixture;

const std::string kProfile =
    R"({"user_id":42,"email":"a@b.c","login":"a","plan_name":"Free","monthly_token_limit":1000,)"
    R"("monthly_tokens_used":10,"monthly_tokens_remaining":990,"monthly_period_start":"2025-01-01",)"
    R"("total_tokens":5,"total_requests":3,"successful_requests":3})";

// The web service, answering by the request's action.
class ActionPeer {
 public:
  explicit ActionPeer(ServicePeers& peers) {
    peers.answer_api([this](const FakeRequest& request) {
      const auto body = parse_strict_json(request.body);
      const std::string action = body && body->contains("action") ? (*body)["action"].get<std::string>() : "";
      const std::lock_guard lock(mutex_);
      actions_.push_back(action);
      bodies_.push_back(request.body);
      const auto found = answers_.find(action);
      return found == answers_.end() ? FakeAnswer::json(404, "") : found->second;
    });
  }
  void answer(const std::string& action, FakeAnswer answer) {
    const std::lock_guard lock(mutex_);
    answers_[action] = std::move(answer);
  }
  [[nodiscard]] std::vector<std::string> actions() const {
    const std::lock_guard lock(mutex_);
    return actions_;
  }
  [[nodiscard]] std::vector<std::string> bodies() const {
    const std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, FakeAnswer> answers_;
  std::vector<std::string> actions_;
  std::vector<std::string> bodies_;
};

class Account : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peers_.ready());
    ASSERT_NE(waiter_, nullptr);
  }
  // As the quit does it: the waits end before the sign-ins they call go.
  void TearDown() override {
    if (waiter_) waiter_->stop();
    runtime_.stop();
  }

  // Starts a sign-in; the future holds its outcome.
  std::future<Result<VelutrinAccountProfile>> start(const SiteSignIn& sign_in) {
    auto promise = std::make_shared<std::promise<Result<VelutrinAccountProfile>>>();
    auto outcome = promise->get_future();
    sign_in.login_with_velutrin_site([this](std::function<void()> work) { return runtime_.spawn(commands::Pool::long_waits, std::move(work)); },
                                     [promise](Result<VelutrinAccountProfile> result) { promise->set_value(std::move(result)); });
    return outcome;
  }

  Result<VelutrinAccountProfile> sign_in(FakeBrowser& browser, Millis wait = 5s) {
    SiteSignIn::Ports ports{peers_.client(),
                            settings_.settings(),
                            profiles_,
                            usage_,
                            [&](const std::string& url) { return browser.open(url); },
                            [&](std::string_view event, std::string_view payload) {
                              const std::lock_guard lock(mutex_);
                              events_.push_back(std::string(event) + " " + std::string(payload));
                            },
                            clock_,
                            waiter_.get()};
    const SiteSignIn sign_in(ports, SignInTimings{wait, CallbackTimings{2s}});
    auto result = start(sign_in).get();
    browser.join();
    return result;
  }
  std::vector<std::string> events() {
    const std::lock_guard lock(mutex_);
    return events_;
  }

  ServicePeers peers_;
  ActionPeer service_{peers_};
  SettingsFixture settings_;
  RecordingUsage usage_;
  AccountProfiles profiles_{peers_.client(), settings_.settings(), usage_};
  SystemClock clock_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::unique_ptr<Spawner> spawner_ = platform::make_system_spawner();
  std::unique_ptr<platform::ConnectionWaiter> waiter_ = platform::start_connection_waiter(*spawner_).value_or(nullptr);
  commands::TaskRuntime runtime_{*spawner_, 1, 2};
};

// The quit while the browser has not come back: the wait (five minutes in
// the program) ends within a moment, and no later sign-in starts one.
TEST_F(Account, CancelEndsAWaitForTheBrowserAndRefusesLaterOnes) {
  std::atomic<int> opened{0};
  SiteSignIn::Ports ports{peers_.client(), settings_.settings(), profiles_, usage_,
                          [&opened](const std::string&) -> Status {
                            ++opened;
                            return ok();
                          },
                          {}, clock_, waiter_.get()};
  const SiteSignIn sign_in(ports, SignInTimings{30s, CallbackTimings{2s}});
  auto result = start(sign_in);
  while (opened.load() == 0) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(100ms);
  const auto cancelled_at = std::chrono::steady_clock::now();
  sign_in.cancel_waits();
  ASSERT_EQ(result.wait_for(1s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, 1s);
  const auto ended = result.get();
  ASSERT_FALSE(ended.has_value());
  EXPECT_NE(ended.error().find(platform::kLoopbackWaitCancelled), std::string::npos) << ended.error();
  EXPECT_EQ(start(sign_in).get().error(), platform::kLoopbackWaitCancelled);
  EXPECT_EQ(opened.load(), 1);
}

TEST_F(Account, ProfileErrorsInTheirOrder) {
  struct Case {
    FakeAnswer answer;
    std::string expected_prefix;
  };
  FakeAnswer html = FakeAnswer::json(502, "<html>bad gateway</html>");
  html.content_type = "text/html";
  const std::vector<Case> cases = {
      {FakeAnswer::json(401, R"({"status":"error","error":"Invalid token"})"), "Invalid token"},
      {FakeAnswer::json(401, R"({"status":"error","error":"E","message":"M"})"), "E"},
      {FakeAnswer::json(401, R"({"status":"error","error":null,"message":"M"})"), "M"},
      {html, "Failed to parse account response: "},
      {FakeAnswer::json(200, R"({"status":"error"})"), "Account request failed with status 200 OK"},
      {FakeAnswer::json(200, R"({"status":"ok","account":null})"), "Account response did not include profile"},
      {FakeAnswer::json(200, R"({"status":"ok","account":{"email":"x"}})"), "Failed to parse account response: "},
  };
  for (const auto& c : cases) {
    service_.answer("account_profile", c.answer);
    const auto result = profiles_.request_account_profile("t");
    ASSERT_FALSE(result.has_value()) << c.expected_prefix;
    EXPECT_TRUE(result.error().starts_with(c.expected_prefix)) << result.error();
  }
  EXPECT_TRUE(usage_.calls().empty());
}

TEST_F(Account, ProfileWithTheStoredTokenSetsTheStatisticsAccount) {
  service_.answer("account_profile", FakeAnswer::json(200, R"({"status":"ok","account":)" + kProfile + "}"));
  settings_.store_token("t");
  auto profile = profiles_.fetch_account_profile();
  ASSERT_TRUE(profile.has_value()) << profile.error();
  EXPECT_EQ(account_profile_json(*profile), kProfile);
  EXPECT_EQ(service_.bodies().back(), R"({"action":"account_profile","token":"t"})");
  EXPECT_EQ(usage_.calls(), (std::vector<std::string>{"account 42 a@b.c"}));

  // A padded stored token is sent trimmed, so it is not the stored one.
  settings_.store_token(" t ");
  ASSERT_TRUE(profiles_.fetch_account_profile().has_value());
  EXPECT_EQ(usage_.calls().size(), 1U);
}

TEST_F(Account, NoStoredTokenSendsNoProfileRequest) {
  EXPECT_EQ(profiles_.fetch_account_profile(), fail(std::string(kAccountRequiredMessage)));
  EXPECT_TRUE(service_.actions().empty());
}

TEST_F(Account, SignInStoresTheTokenAndAnnouncesTheAccount) {
  service_.answer("exchange_app_login_code",
                  FakeAnswer::json(200, R"({"status":"ok","token":" tok ","account":)" + kProfile + "}"));
  FakeBrowser browser(FakeBrowser::returning_code("c+1 "));
  auto profile = sign_in(browser);
  ASSERT_TRUE(profile.has_value()) << profile.error();
  EXPECT_EQ(account_profile_json(*profile), kProfile);

  const auto urls = browser.urls();
  ASSERT_EQ(urls.size(), 1U);
  EXPECT_TRUE(urls[0].starts_with("https://" + std::string(build::site_host) +
                                  "/app-login?redirect_uri=http%3A%2F%2F127.0.0.1%3A"))
      << urls[0];
  const std::string state = parse_query_pairs(urls[0].substr(urls[0].find('?') + 1)).at("state");
  EXPECT_EQ(service_.bodies(),
            (std::vector<std::string>{R"({"action":"exchange_app_login_code","code":"c+1 ","state":")" + state + "\"}"}));
  EXPECT_EQ(settings_.stored_token(), "tok");
  EXPECT_EQ(usage_.calls(), (std::vector<std::string>{"account 42 a@b.c", "event account_connected"}));
  EXPECT_EQ(events(), (std::vector<std::string>{"velutrin-account-updated " + kProfile}));
  EXPECT_NE(browser.answer().find("Вход выполнен"), std::string::npos);
}

TEST_F(Account, ExchangeWithoutAccountFetchesTheProfileWithTheTokenAsReceived) {
  service_.answer("exchange_app_login_code", FakeAnswer::json(200, R"({"status":"ok","token":" tok "})"));
  service_.answer("account_profile", FakeAnswer::json(200, R"({"status":"ok","account":)" + kProfile + "}"));
  FakeBrowser browser(FakeBrowser::returning_code("c"));
  ASSERT_TRUE(sign_in(browser).has_value());
  EXPECT_EQ(service_.actions(), (std::vector<std::string>{"exchange_app_login_code", "account_profile"}));
  EXPECT_EQ(service_.bodies()[1], R"({"action":"account_profile","token":" tok "})");
  EXPECT_EQ(settings_.stored_token(), "tok");
}

TEST_F(Account, FailedSignInsLeaveTheAccountAsItWas) {
  struct Case {
    const char* name;
    FakeAnswer exchange;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"profile fetch fails", FakeAnswer::json(200, R"({"status":"ok","token":"new"})"), "Invalid token"},
      {"message on 200", FakeAnswer::json(200, R"({"status":"error","message":"Код устарел"})"), "Код устарел"},
      {"500 without texts", FakeAnswer::json(500, "{\"status\":\"error\"}"),
       "Не удалось войти через сайт: 500 Internal Server Error"},
      {"blank token", FakeAnswer::json(200, R"({"status":"ok","token":"  "})"), "Сайт не вернул токен приложения."},
      {"unreadable", FakeAnswer::json(200, "<html>"), "Не удалось разобрать ответ входа: "},
  };
  service_.answer("account_profile", FakeAnswer::json(401, R"({"status":"error","error":"Invalid token"})"));
  settings_.store_token("old");
  for (const auto& c : cases) {
    service_.answer("exchange_app_login_code", c.exchange);
    FakeBrowser browser(FakeBrowser::returning_code("c"));
    const auto result = sign_in(browser);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(result.error().starts_with(c.expected)) << c.name << ": " << result.error();
    EXPECT_EQ(settings_.stored_token(), "old") << c.name;
  }
  EXPECT_TRUE(usage_.calls().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(Account, SaveFailureRejectsWithoutAnnouncingTheAccount) {
  service_.answer("exchange_app_login_code",
                  FakeAnswer::json(200, R"({"status":"ok","token":"tok","account":)" + kProfile + "}"));
  // A folder where the settings file should be: the save cannot replace it.
  std::filesystem::create_directories(settings_.settings().settings_path());
  FakeBrowser browser(FakeBrowser::returning_code("c"));
  const auto result = sign_in(browser);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("Не удалось сохранить токен: ")) << result.error();
  EXPECT_TRUE(usage_.calls().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(Account, AWrongStateIsNoReturnFromThisSignInAndNothingIsExchanged) {
  FakeBrowser browser([](const std::string&, const std::string&) {
    return std::vector<std::string>{"GET /callback?code=c&state=00000000-0000-4000-8000-000000000000 HTTP/1.1\r\n\r\n"};
  });
  // An old tab's return is answered and left behind; the sign-in waits on
  // for its own until the deadline.
  EXPECT_EQ(sign_in(browser, 1s), fail(std::string(kSignInTimedOut)));
  EXPECT_TRUE(service_.actions().empty());
}

TEST_F(Account, BrowserThatNeverComesBackTimesOut) {
  FakeBrowser browser([](const std::string&, const std::string&) { return std::vector<std::string>{}; });
  // The browser connects and sends nothing: that connection is no return,
  // and none comes before the deadline.
  EXPECT_EQ(sign_in(browser, 1s), fail(std::string(kSignInTimedOut)));
}

TEST_F(Account, OpenExternalUrlOpensOnlyTheSitesPages) {
  std::vector<std::string> opened;
  SiteSignIn::Ports ports{peers_.client(), settings_.settings(), profiles_, usage_,
                          [&](const std::string& url) -> Status {
                            opened.push_back(url);
                            if (url.ends_with("/register")) return fail("no browser");
                            return ok();
                          },
                          nullptr, clock_};
  const SiteSignIn sign_in(ports, SignInTimings{});
  const std::string origin = "https://" + std::string(build::site_host);
  EXPECT_TRUE(sign_in.open_external_url(origin + "/login").has_value());
  EXPECT_EQ(sign_in.open_external_url(origin + "/register"), fail("Failed to open browser: no browser"));
  EXPECT_EQ(sign_in.open_external_url("https://evil.test/login"), fail("Unsupported URL"));
  EXPECT_EQ(opened, (std::vector<std::string>{origin + "/login", origin + "/register"}));
}

}  // namespace
}  // namespace velutrin::api
