// The Linux build's session: the simulated Windows session on its own
// virtual time. Nothing types into it but tests and the developer tools, so
// the program's hooks and engine run as they would with an idle keyboard.
#include "platform/input_session.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/virtual_time.h"

namespace velutrin::platform {
namespace {

class SimInputSession final : public InputSession {
 public:
  InputPorts ports() override { return desktop_.ports(); }
  Clock& clock() override { return time_; }
  Sleeper& sleeper() override { return time_; }
  Spawner& spawner() override { return time_; }
  bool hooks_see_user_input() const override { return false; }

 private:
  sim::VirtualTime time_;
  sim::SimDesktop desktop_{time_};
};

}  // namespace

std::unique_ptr<InputSession> make_input_session() { return std::make_unique<SimInputSession>(); }

}  // namespace velutrin::platform
