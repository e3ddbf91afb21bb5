// The simulated session's interface language: set by the test, read by the
// program as GetUserDefaultUILanguage. English (US) until set.
#pragma once

#include <atomic>

#include "platform/system_language.h"

namespace velutrin::sim {

class SimSystemLanguage final : public platform::SystemLanguage {
 public:
  explicit SimSystemLanguage(platform::LangId id = platform::kLangEnglishUs) : id_(id) {}

  [[nodiscard]] platform::LangId user_default_ui_language() const override { return id_.load(); }
  void set_user_default_ui_language(platform::LangId id) { id_.store(id); }

 private:
  std::atomic<platform::LangId> id_;
};

}  // namespace velutrin::sim
