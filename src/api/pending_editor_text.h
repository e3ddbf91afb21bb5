// The text the Alt+Y hand-off leaves for the AI editor window until the
// window takes it; a newer hand-off replaces a text not yet taken. The shell
// keeps the one store, as it opens the editor.
#pragma once

#include "common/take_once_text.h"

namespace velutrin::api {

using PendingEditorText = TakeOnceText;

}  // namespace velutrin::api
