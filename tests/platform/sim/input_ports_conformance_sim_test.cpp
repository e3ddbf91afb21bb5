// The input facilities' conformance suite on the simulated session.
#include <functional>
#include <optional>
#include <string>

#include "input_ports_conformance.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::platform::testing {
namespace {

class SimSession {
 public:
  InputPorts ports() { return desktop_.ports(); }
  Spawner& spawner() { return time_; }
  // Virtual time stands still: a thread that waits for a message is served
  // once every thread has run as far as it can.
  bool eventually(const std::function<bool()>& done) {
    for (int round = 0; round < 100; ++round) {
      if (done()) return true;
      desktop_.settle();
    }
    return done();
  }
  void quiesce() { desktop_.settle(); }
  [[nodiscard]] std::optional<std::string> differs(Difference) const { return std::nullopt; }

 private:
  sim::VirtualTime time_;
  sim::SimDesktop desktop_{time_};
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(SimulatedSession, InputPortsConformance, SimSession);

}  // namespace velutrin::platform::testing
