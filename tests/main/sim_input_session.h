// The simulated session as the program's input session, on the test's own
// virtual time, so a test types into the same desktop the program hooks.
#pragma once

#include "platform/input_session.h"
#include "platform/sim/sim_desktop.h"

namespace velutrin::app::testing {

class SimInputSession final : public platform::InputSession {
 public:
  SimInputSession(sim::VirtualTime& time, sim::SimDesktop& desktop) : time_(time), desktop_(desktop) {}
  platform::InputPorts ports() override { return desktop_.ports(); }
  Clock& clock() override { return time_; }
  Sleeper& sleeper() override { return time_; }
  Spawner& spawner() override { return time_; }

 private:
  sim::VirtualTime& time_;
  sim::SimDesktop& desktop_;
};

}  // namespace velutrin::app::testing
