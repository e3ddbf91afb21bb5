// The English and Russian word lists generated at build time from Debian's
// word-list packages and embedded in the program.
#pragma once

#include "autoswitch/dictionary_snapshot.h"

namespace velutrin::autoswitch {

[[nodiscard]] BuiltinWordLists builtin_word_lists();

}  // namespace velutrin::autoswitch
