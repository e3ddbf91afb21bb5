// White-space clean-up of a decoded utterance.
#pragma once

#include <string>
#include <string_view>

namespace velutrin::speech {

// Each white-space character is removed when it is the first character of
// the text or when no word character follows it (white space, punctuation,
// symbols, the end), and becomes one U+0020 otherwise. So "▁Hello" tokens
// joined into " Hello, world ." read "Hello, world." Everything else stays.
// (The same effect as replacing the regular expression \A\s|\s\B|(\s)\b
// with its group, with Unicode \s and \b.)
[[nodiscard]] std::string clean_transcript_text(std::string_view text);

}  // namespace velutrin::speech
