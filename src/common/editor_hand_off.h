// What the AI editor window finds when the Alt+Y shortcut opens it, left by
// the shell until the page takes it: the selected text, or why no text came.
// The page may not be listening when the shortcut ends (a window still
// loading), so neither rests on an event alone. Each is taken once; a newer
// one replaces one not yet taken.
#pragma once

#include "common/take_once_text.h"

namespace velutrin {

struct EditorHandOff {
  TakeOnceText text;
  TakeOnceText failure;
};

}  // namespace velutrin
