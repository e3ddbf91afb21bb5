/*
 * Wraps the word lists linked in as C symbols in string views over the embedded bytes, so calling
 * it copies no list text.
 */
#include "autoswitch/builtin_word_lists.h"

#include <cstdint>

extern "C" {
extern const char velutrin_builtin_en_words[];
extern const std::uint64_t velutrin_builtin_en_words_size;
extern const char velutrin_builtin_ru_words[];
extern const std::uint64_t velutrin_builtin_ru_words_size;
}

namespace velutrin::autoswitch {

BuiltinWordLists builtin_word_lists() {
  // The length comes from the size symbol, not from a search for a terminating null.
  return {std::string_view(velutrin_builtin_en_words, static_cast<std::size_t>(velutrin_builtin_en_words_size)),
          std::string_view(velutrin_builtin_ru_words, static_cast<std::size_t>(velutrin_builtin_ru_words_size))};
}

}  // namespace velutrin::autoswitch
