// Plays the browser for sign-in tests: records the addresses the program
// opens and, for a sign-in address, connects to its redirect and writes the
// request the test scripted from the redirect and the state. The answer it
// gets back is kept.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/percent_coding.h"
#include "common/result.h"
#include "platform/loopback_listener.h"

namespace velutrin::api::testing {

class FakeBrowser {
 public:
  // The pieces the request is sent in, built from the callback address and the state.
  using Script = std::function<std::vector<std::string>(const std::string& redirect_uri, const std::string& state)>;

  explicit FakeBrowser(Script script) : script_(std::move(script)) {}
  ~FakeBrowser() { join(); }
  FakeBrowser(const FakeBrowser&) = delete;
  FakeBrowser& operator=(const FakeBrowser&) = delete;

  Status open(const std::string& url) {
    {
      const std::lock_guard lock(mutex_);
      urls_.push_back(url);
    }
    const auto query = parse_query_pairs(url.substr(url.find('?') + 1));
    const std::string redirect = query.count("redirect_uri") ? query.at("redirect_uri") : "";
    const std::string state = query.count("state") ? query.at("state") : "";
    const std::size_t colon = redirect.rfind(':');
    const auto port = static_cast<std::uint16_t>(std::stoi(redirect.substr(colon + 1)));
    auto pieces = script_(redirect, state);
    thread_ = std::thread([this, port, pieces = std::move(pieces)] {
      auto connection = platform::connect_tcp("127.0.0.1", port, std::chrono::seconds(2));
      if (!connection) return;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)(*connection)->write_all(pieces[i]);
      }
      std::string answer;
      while (true) {
        auto chunk = (*connection)->read_some(65536, std::chrono::seconds(2));
        if (!chunk || !*chunk || (*chunk)->empty()) break;
        answer += **chunk;
      }
      const std::lock_guard lock(mutex_);
      answer_ = answer;
    });
    return ok();
  }

  void join() {
    if (thread_.joinable()) thread_.join();
  }
  [[nodiscard]] std::vector<std::string> urls() const {
    const std::lock_guard lock(mutex_);
    return urls_;
  }
  [[nodiscard]] std::string answer() {
    join();
    const std::lock_guard lock(mutex_);
    return answer_;
  }

  // A browser that follows the redirect with this code and the right state.
  static Script returning_code(std::string code) {
    return [code](const std::string&, const std::string& state) {
      return std::vector<std::string>{"GET /callback?code=" + percent_encode_component(code) + "&state=" + state +
                                      " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
    };
  }

 private:
  Script script_;
  mutable std::mutex mutex_;
  std::vector<std::string> urls_;
  std::string answer_;
  std::thread thread_;
};

}  // namespace velutrin::api::testing
