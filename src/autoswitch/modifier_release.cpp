/*
 * Releases the modifier keys through another ModifierRelease while noting which ones were down
 * beforehand. The first release after a take_released call reads the key state and stores the
 * list; later releases only pass the call on. take_released hands the list over and starts the
 * next round, with both members guarded by the mutex.
 */
#include "autoswitch/modifier_release.h"

#include <array>
#include <utility>

#include "input/held_modifiers.h"

namespace velutrin::autoswitch {
namespace {

namespace vk = platform::vk;

struct ModifierSides {
  platform::VirtualKey either;
  platform::VirtualKey left;
  platform::VirtualKey right;
};

constexpr std::array<ModifierSides, 3> kSided{{
    {vk::control, vk::lcontrol, vk::rcontrol},
    {vk::menu, vk::lmenu, vk::rmenu},
    {vk::shift, vk::lshift, vk::rshift},
}};

// With left Shift down, a system that also reports the generic key yields only the left one, so no
// key is listed twice.
std::vector<platform::VirtualKey> modifiers_down(const input::HeldModifiers& held) {
  std::vector<platform::VirtualKey> down;
  for (const ModifierSides& sides : kSided) {
    if (held.down(sides.left)) down.push_back(sides.left);
    if (held.down(sides.right)) down.push_back(sides.right);
    // A system that reports only the generic key gets that one back.
    if (held.down(sides.either) && !held.down(sides.left) && !held.down(sides.right)) down.push_back(sides.either);
  }
  for (const platform::VirtualKey win : {vk::lwin, vk::rwin}) {
    if (held.down(win)) down.push_back(win);
  }
  return down;
}

}  // namespace

void RememberingModifierRelease::release_all_modifiers() {
  {
    const std::lock_guard lock(mutex_);
    // The state is read only before the first release; a later reading could show keys as up
    // merely because they were released here.
    if (!released_) {
      held_ = modifiers_down(input::HeldModifiers::read(keys_));
      released_ = true;
    }
  }
  release_.release_all_modifiers();
}

std::vector<platform::VirtualKey> RememberingModifierRelease::take_released() {
  const std::lock_guard lock(mutex_);
  released_ = false;
  // Leaves held_ empty, so a second call without a release in between returns no keys.
  return std::exchange(held_, {});
}

}  // namespace velutrin::autoswitch
