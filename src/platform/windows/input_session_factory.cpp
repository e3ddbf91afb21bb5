#include "common/clock.h"
#include "common/sleeper.h"
#include "platform/input_session.h"
#include "platform/threads.h"
#include "platform/windows/input_session.h"

namespace velutrin::platform {
namespace {

class NativeInputSession final : public InputSession {
 public:
  InputPorts ports() override { return session_.ports(); }
  Clock& clock() override { return clock_; }
  Sleeper& sleeper() override { return sleeper_; }
  Spawner& spawner() override { return *spawner_; }

 private:
  windows::WindowsInputSession session_;
  SystemClock clock_;
  SystemSleeper sleeper_;
  std::unique_ptr<Spawner> spawner_{make_system_spawner()};
};

}  // namespace

std::unique_ptr<InputSession> make_input_session() { return std::make_unique<NativeInputSession>(); }

}  // namespace velutrin::platform
