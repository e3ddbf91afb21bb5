// The AI and account page commands through the dispatcher, with the services
// on a TLS peer, a real settings file and history folder.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "api/account_token.h"
#include "api/api_commands.h"
#include "api/correction_instruction.h"
#include "fake_browser.h"
#include "platform/threads.h"
#include "service_fixture.h"

namespace velutrin::api {
namespace {

using namespace std::chrono_literals;
using testing::FakeAnswer;
using testing::FakeBrowser;
using testing::RecordingUsage;
using testing::ServicePeers;
using testing::SettingsFixture;

struct Outcome {
  bool resolved{false};
  std::string text;  // the JSON answer, or the rejection
};

class ReplySink final : public platform::Reply::Sink {
 public:
  void json(std::string json_text) override { finish({true, std::move(json_text)}); }
  void bytes(std::vector<std::uint8_t>) override { finish({true, "<bytes>"}); }
  void error(std::string text) override { finish({false, std::move(text)}); }
  Outcome wait() {
    auto outcome = wait_for(20s);
    EXPECT_TRUE(outcome.has_value());
    return outcome.value_or(Outcome{false, "<no answer>"});
  }
  std::optional<Outcome> wait_for(Millis limit) {
    std::unique_lock lock(mutex_);
    done_.wait_for(lock, limit, [&] { return outcome_.has_value(); });
    return outcome_;
  }

 private:
  void finish(Outcome outcome) {
    const std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  std::optional<Outcome> outcome_;
};

class ApiCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peers_.ready());
    settings_.store_token("t");
    ASSERT_TRUE(register_api_commands(dispatcher_, ApiCommandServices{corrector_, status_, sign_in_, profiles_, editor_,
                                                                      history_, pending_, emit_}));
  }

  void TearDown() override {
    // As the quit does it: calls are refused, the waits end, the workers go.
    dispatcher_.close();
    sign_in_.cancel_waits();
    if (waiter_) waiter_->stop();
    runtime_.stop();
  }

  Outcome invoke(const std::string& command, const std::string& args = "{}") {
    return start_invoke(command, args)->wait();
  }
  std::shared_ptr<ReplySink> start_invoke(const std::string& command, const std::string& args = "{}") {
    auto sink = std::make_shared<ReplySink>();
    platform::Invoke call;
    call.command = command;
    call.args_json = args;
    call.window_label = "main";
    call.reply = platform::Reply(sink);
    EXPECT_TRUE(dispatcher_.dispatch_invoke(std::move(call))) << command;
    return sink;
  }
  std::vector<std::string> opened_urls() {
    const std::lock_guard lock(mutex_);
    return opened_urls_;
  }
  std::vector<std::string> events() {
    const std::lock_guard lock(mutex_);
    return events_;
  }
  std::string last_prompt() {
    const auto sent = peers_.requests_to("/api/1.0/");
    if (sent.empty()) return "<none>";
    return (*parse_strict_json(sent.back().body))["prompt"].get<std::string>();
  }

  std::unique_ptr<Spawner> spawner_ = platform::make_system_spawner();
  std::unique_ptr<platform::ConnectionWaiter> waiter_ = platform::start_connection_waiter(*spawner_).value_or(nullptr);
  ServicePeers peers_;
  SettingsFixture settings_;
  RecordingUsage usage_;
  SystemClock clock_;
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::vector<std::string> opened_urls_;
  // The browser follows the sign-in address back to the program unless told not to.
  std::atomic<bool> browser_follows_{true};
  PageEventSink emit_ = [this](std::string_view event, std::string_view payload) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::string(event) + " " + std::string(payload));
  };
  FakeBrowser browser_{FakeBrowser::returning_code("c")};
  TextCorrector corrector_{peers_.client(), settings_.settings(), usage_};
  CorrectionStatusBoard status_{clock_, usage_};
  AccountProfiles profiles_{peers_.client(), settings_.settings(), usage_};
  SiteSignIn sign_in_{SiteSignIn::Ports{peers_.client(), settings_.settings(), profiles_, usage_,
                                        [this](const std::string& url) {
                                          {
                                            const std::lock_guard lock(mutex_);
                                            opened_urls_.push_back(url);
                                          }
                                          return browser_follows_ ? browser_.open(url) : ok();
                                        },
                                        emit_, clock_, waiter_.get()},
                      SignInTimings{30s, CallbackTimings{2s}}};
  EditorActions editor_{peers_.client(), settings_.settings(), usage_};
  EditorHistory history_{settings_.folder(),
                         EditorHistoryPorts{clock_, [](WallTime) -> Result<std::chrono::seconds> { return 0s; },
                                            [] { return new_sign_in_state(); }}};
  PendingEditorText pending_;
  // Few blocking threads, and no more: a wait that held one would show.
  commands::TaskRuntime runtime_{*spawner_, 2, 3};
  commands::Dispatcher dispatcher_{runtime_};
};

TEST_F(ApiCommands, CorrectionCommandResolvesOrRejectsLikeTheCorrection) {
  peers_.answer_api({FakeAnswer::json(200, R"({"status":"ok","answer":"Привет \"мир\""})")});
  auto outcome = invoke("call_api_command", R"({"text":"Превет \"мир\""})");
  EXPECT_TRUE(outcome.resolved);
  EXPECT_EQ(outcome.text, R"("Привет \"мир\"")");
  EXPECT_TRUE(last_prompt().starts_with(kCorrectionInstruction));

  peers_.answer_api({FakeAnswer::json(401, R"({"status":"error","error":"Invalid token"})")});
  outcome = invoke("call_api_command", R"({"text":"x"})");
  EXPECT_FALSE(outcome.resolved);
  EXPECT_EQ(outcome.text, "Invalid token");
  EXPECT_FALSE(invoke("call_api_command", R"({"text":5})").resolved);
}

TEST_F(ApiCommands, CorrectionStatusStartsIdle) {
  const auto outcome = invoke("get_correction_status");
  EXPECT_TRUE(outcome.resolved);
  EXPECT_EQ(outcome.text, R"({"code":"idle","revision":0,"updated_at_ms":0})");
}

TEST_F(ApiCommands, EditorActionsSendTheirPromptsAndReturnCleanedAnswers) {
  peers_.answer_api({FakeAnswer::json(200, R"({"status":"ok","answer":"  Hallo Welt  "})")});
  auto outcome = invoke("process_editor_text", R"({"actionIndex":2,"language":"Deutsch","text":" Привет мир \n"})");
  EXPECT_TRUE(outcome.resolved);
  EXPECT_EQ(outcome.text, R"("Hallo Welt.")");
  EXPECT_EQ(last_prompt(), "Translate to Deutsch. Keep line breaks. End with punctuation. No em dash. Text:\nПривет мир");

  outcome = invoke("process_editor_custom_text", R"({"language":"English","text":"t","instruction":"{text} twice"})");
  EXPECT_TRUE(outcome.resolved);
  EXPECT_TRUE(last_prompt().ends_with("Instruction:\n{text} twice\n\nText:\nt"));

  peers_.answer_api({FakeAnswer::json(500, "")});
  outcome = invoke("process_editor_text", R"({"actionIndex":0,"language":"English","text":"x"})");
  EXPECT_FALSE(outcome.resolved);
  EXPECT_EQ(outcome.text, "API request failed with status 500 Internal Server Error");
  EXPECT_EQ(usage_.calls(), (std::vector<std::string>{"event ai_editor_success", "event ai_editor_success",
                                                      "event ai_failed"}));
}

TEST_F(ApiCommands, WithoutATokenNothingIsSentOrRecorded) {
  settings_.store_token("");
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
           {"process_editor_text", R"({"actionIndex":0,"language":"English","text":"x"})"},
           {"process_editor_custom_text", R"({"language":"English","text":"x","instruction":"y"})"},
           {"get_velutrin_account_profile", "{}"},
           {"call_api_command", R"({"text":"x"})"}}) {
    const auto outcome = invoke(command, args);
    EXPECT_FALSE(outcome.resolved) << command;
    EXPECT_EQ(outcome.text, kAccountRequiredMessage) << command;
  }
  EXPECT_EQ(peers_.api_calls(), 0U);
  EXPECT_TRUE(usage_.calls().empty());
}

TEST_F(ApiCommands, HistoryAppendsRefreshTheEditor) {
  EXPECT_EQ(invoke("get_editor_history").text, "[]");
  EXPECT_TRUE(invoke("append_editor_history", R"({"actionIndex":1,"languageIndex":2,"text":" Hola "})").resolved);
  EXPECT_TRUE(invoke("append_editor_history", R"({"actionIndex":1,"languageIndex":2,"text":"  "})").resolved);
  EXPECT_EQ(events(), (std::vector<std::string>{"editor-history-refresh null", "editor-history-refresh null"}));
  const auto list = parse_strict_json(invoke("get_editor_history").text);
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1U);
  EXPECT_EQ((*list)[0]["text"], "Hola");
  EXPECT_EQ((*list)[0]["action"], "Style rewrite");
  EXPECT_EQ((*list)[0]["language"], "Spanish");
  EXPECT_FALSE(invoke("append_editor_history", R"({"actionIndex":-1,"languageIndex":2,"text":"x"})").resolved);
}

TEST_F(ApiCommands, PendingEditorTextAndFailureAreEachTakenOnce) {
  EXPECT_EQ(invoke("take_pending_editor_text").text, "null");
  EXPECT_EQ(invoke("take_pending_editor_failure").text, "null");
  pending_.text.put("из Alt+Y");
  pending_.failure.put("Failed to capture selected text: \"quoted\"");
  EXPECT_EQ(invoke("take_pending_editor_text").text, "\"из Alt+Y\"");
  EXPECT_EQ(invoke("take_pending_editor_text").text, "null");
  EXPECT_EQ(invoke("take_pending_editor_failure").text, R"("Failed to capture selected text: \"quoted\"")");
  EXPECT_EQ(invoke("take_pending_editor_failure").text, "null");
}

// Every command that waits on the web service or the browser runs on the
// long-wait pool: four AI requests to a silent service would otherwise hold
// every task worker and leave the quick commands unanswered.
TEST_F(ApiCommands, CommandsThatWaitOnTheServiceRunOnTheLongWaitPool) {
  for (const std::string_view name : {"call_api_command", "get_velutrin_account_profile", "process_editor_text",
                                      "process_editor_custom_text", "login_with_velutrin_site"}) {
    const commands::CommandEntry* entry = dispatcher_.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->pool, commands::Pool::long_waits) << name;
  }
}

TEST_F(ApiCommands, SignInAndSitePagesThroughTheDispatcher) {
  const std::string profile =
      R"({"user_id":7,"email":"e@x.y","login":"e","plan_name":"Pro","monthly_token_limit":1,"monthly_tokens_used":0,)"
      R"("monthly_tokens_remaining":1,"monthly_period_start":"p","total_tokens":0,"total_requests":0,"successful_requests":0})";
  peers_.answer_api({FakeAnswer::json(200, R"({"status":"ok","token":"new","account":)" + profile + "}")});
  const auto outcome = invoke("login_with_velutrin_site");
  browser_.join();
  EXPECT_TRUE(outcome.resolved) << outcome.text;
  EXPECT_EQ(outcome.text, profile);
  EXPECT_EQ(settings_.stored_token(), "new");
  EXPECT_EQ(invoke("open_external_url", R"({"url":"https://evil.test/login"})").text, "Unsupported URL");
}

// A sign-in waiting for the browser holds no thread: with more of them
// waiting than both pools have threads, a command that needs the blocking
// pool is still answered at once, a browser's return completes its own
// sign-in, and the quit refuses the ones still waiting at once.
TEST_F(ApiCommands, SignInsWaitingForTheBrowserHoldNoThread) {
  browser_follows_ = false;
  const std::string profile =
      R"({"user_id":7,"email":"e@x.y","login":"e","plan_name":"Pro","monthly_token_limit":1,"monthly_tokens_used":0,)"
      R"("monthly_tokens_remaining":1,"monthly_period_start":"p","total_tokens":0,"total_requests":0,"successful_requests":0})";
  // The code exchange and the profile request get the same reply.
  peers_.answer_api([profile](const testing::FakeRequest&) {
    return FakeAnswer::json(200, R"({"status":"ok","token":"new","account":)" + profile + "}");
  });
  constexpr std::size_t kSignIns = 6;  // the pools have 2 + 3 threads
  std::vector<std::shared_ptr<ReplySink>> sign_ins;
  for (std::size_t i = 0; i < kSignIns; ++i) sign_ins.push_back(start_invoke("login_with_velutrin_site"));
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (opened_urls().size() < kSignIns && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(opened_urls().size(), kSignIns) << "sign-ins started while the others wait";

  auto quick = start_invoke("get_velutrin_account_profile")->wait_for(3s);
  ASSERT_TRUE(quick.has_value()) << "a blocking command was not answered while the sign-ins wait";
  EXPECT_EQ(quick->text, profile);

  // One browser comes back; only its sign-in is answered.
  FakeBrowser returning(FakeBrowser::returning_code("c"));
  ASSERT_TRUE(returning.open(opened_urls()[3]).has_value());
  EXPECT_NE(returning.answer().find("Вход выполнен"), std::string::npos);
  std::vector<Outcome> answered;
  const auto answer_until = std::chrono::steady_clock::now() + 5s;
  while (answered.empty() && std::chrono::steady_clock::now() < answer_until) {
    std::this_thread::sleep_for(10ms);
    for (const auto& sign_in : sign_ins) {
      if (auto outcome = sign_in->wait_for(0ms)) answered.push_back(std::move(*outcome));
    }
  }
  ASSERT_EQ(answered.size(), 1U);
  EXPECT_TRUE(answered[0].resolved) << answered[0].text;
  EXPECT_EQ(answered[0].text, profile);
  EXPECT_EQ(settings_.stored_token(), "new");

  // The quit: every sign-in still waiting is refused at once.
  const auto quit_at = std::chrono::steady_clock::now();
  dispatcher_.close();
  sign_in_.cancel_waits();
  std::size_t refused = 0;
  for (const auto& sign_in : sign_ins) {
    const auto outcome = sign_in->wait_for(1s);
    ASSERT_TRUE(outcome.has_value());
    refused += outcome->text == commands::Dispatcher::quitting_text ? 1U : 0U;
  }
  EXPECT_EQ(refused, kSignIns - 1);
  EXPECT_LT(std::chrono::steady_clock::now() - quit_at, 1s);
}

}  // namespace
}  // namespace velutrin::api
