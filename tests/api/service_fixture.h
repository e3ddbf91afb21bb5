// The web service and the grammar service served over TLS on loopback under
// their production host names, a settings store in a scratch folder, and a
// recorder of what usage statistics was told.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/service_client.h"
#include "api/usage_recorder.h"
#include "common/build_settings.h"
#include "config/settings_store.h"
#include "config_test_ports.h"
#include "fake_peer/fake_peer.h"

namespace velutrin::api::testing {

using velutrin::testing::FakeAnswer;
using velutrin::testing::FakePeer;
using velutrin::testing::FakeRequest;

class RecordingUsage final : public UsageRecorder {
 public:
  void track_event(std::string_view name) override {
    const std::lock_guard lock(mutex_);
    calls_.push_back("event " + std::string(name));
  }
  void set_account(std::uint64_t user_id, std::string_view email) override {
    const std::lock_guard lock(mutex_);
    calls_.push_back("account " + std::to_string(user_id) + " " + std::string(email));
  }
  [[nodiscard]] std::vector<std::string> calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// The settings of a scratch runtime folder.
class SettingsFixture {
 public:
  SettingsFixture() : settings_(folder_.path(), language_, protector_, sleeper_) {}

  void store_token(const std::string& token) {
    auto config = settings_.load();
    config.general.api_token = token;
    ASSERT_TRUE(config::testing::write_record(settings_, config).has_value());
  }
  [[nodiscard]] std::string stored_token() const { return settings_.load().general.api_token; }
  [[nodiscard]] config::SettingsStore& settings() { return settings_; }
  [[nodiscard]] const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  config::testing::TempFolder folder_;
  config::testing::FixedSystemLanguage language_{0x0409};
  config::testing::MarkerProtector protector_;
  config::testing::CountingSleeper sleeper_;
  config::SettingsStore settings_;
};

// One TLS peer that answers for both the web service's and the grammar
// service's host names.
class ServicePeers {
 public:
  explicit ServicePeers(platform::HttpClientOptions options = api_client_options())
      : peer_(FakePeer::start(FakePeer::Scheme::https)) {
    if (!peer_) return;
    options.test_routing = peer_->routing_for({std::string(build::service_host), std::string(build::grammar_host)});
    auto made = platform::make_http_client(std::move(options));
    if (made) http_ = std::move(*made);
    if (http_) client_ = std::make_unique<ServiceClient>(*http_, production_endpoints());
  }

  [[nodiscard]] bool ready() const { return client_ != nullptr; }
  [[nodiscard]] FakePeer& peer() { return *peer_; }
  [[nodiscard]] const ServiceClient& client() const { return *client_; }

  void answer_api(std::vector<FakeAnswer> answers) { peer_->script("POST", "/api/1.0/", std::move(answers)); }
  void answer_api(FakePeer::Responder responder) { peer_->on("POST", "/api/1.0/", std::move(responder)); }
  void answer_grammar(std::vector<FakeAnswer> answers) { peer_->script("POST", "/v2/check", std::move(answers)); }
  [[nodiscard]] std::size_t api_calls() const { return peer_->count("POST", "/api/1.0/"); }
  [[nodiscard]] std::size_t grammar_calls() const { return peer_->count("POST", "/v2/check"); }
  [[nodiscard]] std::vector<FakeRequest> requests_to(std::string_view path) const {
    std::vector<FakeRequest> found;
    for (auto& request : peer_->requests()) {
      if (request.path == path) found.push_back(std::move(request));
    }
    return found;
  }

 private:
  std::unique_ptr<FakePeer> peer_;
  std::unique_ptr<platform::HttpClient> http_;
  std::unique_ptr<ServiceClient> client_;
};

}  // namespace velutrin::api::testing
