// Letting go of every modifier key before and after injected typing, so a
// Shift or Ctrl the user still holds does not turn the typed keys into
// shortcuts. The key-injection layer provides it.
#pragma once

#include <mutex>
#include <vector>

#include "input/key_injector.h"
#include "platform/key_state.h"

namespace velutrin::autoswitch {

class ModifierRelease {
 public:
  virtual ~ModifierRelease() = default;
  virtual void release_all_modifiers() = 0;
};

class InjectorModifierRelease final : public ModifierRelease {
 public:
  explicit InjectorModifierRelease(input::KeyInjector& injector) : injector_(injector) {}
  void release_all_modifiers() override { injector_.release_all_modifiers(); }

 private:
  input::KeyInjector& injector_;
};

// Lets go of the modifiers for a re-typing and remembers which of them were
// down at its first release: the user still holds them, and the keys that
// waited behind the re-typing must reach the application with them.
class RememberingModifierRelease final : public ModifierRelease {
 public:
  RememberingModifierRelease(ModifierRelease& release, platform::KeyState& keys) : release_(release), keys_(keys) {}
  void release_all_modifiers() override;
  // The modifiers that were down at the first release since the last call,
  // by their left or right key where the system tells them apart.
  [[nodiscard]] std::vector<platform::VirtualKey> take_released();

 private:
  ModifierRelease& release_;
  platform::KeyState& keys_;
  std::mutex mutex_;
  bool released_{false};
  std::vector<platform::VirtualKey> held_;
};

}  // namespace velutrin::autoswitch
