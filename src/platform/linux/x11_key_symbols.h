// The X key symbol of a virtual key: the keys the program injects by key (the
// chords, Enter, the modifiers it releases) and the keys a hotkey can be
// made of, on the US layout the virtual keys are named after.
#pragma once

#include "platform/input_types.h"

namespace velutrin::platform::linux_x11 {

// Xlib's KeySym; NoSymbol (0) for a key X has no symbol for. Letters map to
// their lower-case symbol, which is what the keyboard map lists first.
unsigned long keysym_for_virtual_key(VirtualKey key);

}  // namespace velutrin::platform::linux_x11
