// Letting go of every modifier key before and after injected typing, so a
// Shift or Ctrl the user still holds does not turn the typed keys into
// shortcuts. The key-injection layer provides it.
#pragma once

#include "input/key_injector.h"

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

}  // namespace velutrin::autoswitch
