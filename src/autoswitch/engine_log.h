// Where the engine writes its debug log, live trace and error lines. Callers
// ask enabled() before they build a line, so a disabled log costs nothing on
// the hook thread; lines are written off the hook thread.
#pragma once

#include <string_view>

namespace velutrin::autoswitch {

class EngineLog {
 public:
  virtual ~EngineLog() = default;
  [[nodiscard]] virtual bool enabled() const = 0;
  virtual void debug(std::string_view line) = 0;
  virtual void trace(std::string_view category, std::string_view line) = 0;
  virtual void error(std::string_view context, std::string_view message) = 0;
  // Looks again whether logging is switched on; the engine calls it off the
  // hook thread about once a second.
  virtual void refresh() {}
};

class SilentEngineLog final : public EngineLog {
 public:
  [[nodiscard]] bool enabled() const override { return false; }
  void debug(std::string_view) override {}
  void trace(std::string_view, std::string_view) override {}
  void error(std::string_view, std::string_view) override {}
};

}  // namespace velutrin::autoswitch
