// Fills "{}" placeholders of a fixed template with arguments, in order, in a
// single pass over the template: an argument that itself contains "{}" (a
// window title can) is copied literally and never filled again. No printf-style
// formatter ever sees a template or an argument.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace velutrin::localization {

// A placeholder left without an argument stays "{}"; surplus arguments are
// ignored. Nothing is added or trimmed.
[[nodiscard]] std::string fill_placeholders(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace velutrin::localization
