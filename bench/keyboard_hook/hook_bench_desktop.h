// What the hook benchmarks type into: a simulated desktop on virtual time
// with one window open and the autoswitch engine on the built-in word lists,
// plus the machine's own clock, sleeper and threads for the workers the hooks
// hand shortcuts to, so that a worker's wake-up costs what the system charges
// for it, as in the program. A benchmark's fixture derives from it and builds
// its hook on these parts.
#pragma once

#include <memory>

#include "autoswitch/autoswitch_engine.h"
#include "autoswitch/builtin_word_lists.h"
#include "autoswitch/dictionaries.h"
#include "input/key_injector.h"
#include "platform/sim/sim_desktop.h"
#include "hook_timing/timed_hooks.h"
#include "platform/threads.h"

namespace velutrin::keyboard_hook {

struct HookBenchDesktop {
  HookBenchDesktop() { desktop.open_window(); }

  sim::VirtualTime time;
  sim::SimDesktop desktop{time};
  input::KeyInjector injector{desktop, desktop, time, time};
  autoswitch::InjectorModifierRelease modifiers{injector};
  autoswitch::Dictionaries dictionaries{autoswitch::builtin_word_lists(), {}};
  autoswitch::SilentEngineLog log;
  autoswitch::AutoswitchEngine engine{
      autoswitch::EnginePorts{desktop.ports(), time, time, time, dictionaries, modifiers, log, {}, {}}};
  SystemClock clock;
  SystemSleeper sleeper;
  std::unique_ptr<Spawner> spawner = platform::make_system_spawner();
};

using hook_timing::TimedEvents;
using hook_timing::TimedHooks;

}  // namespace velutrin::keyboard_hook
