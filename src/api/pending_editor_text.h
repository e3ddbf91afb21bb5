// What the Alt+Y hand-off leaves for the AI editor window until the window
// takes it: the selection, or why the shortcut brought none. The shell keeps
// the one store, as it opens the editor.
#pragma once

#include "common/editor_hand_off.h"

namespace velutrin::api {

using PendingEditorText = EditorHandOff;

}  // namespace velutrin::api
