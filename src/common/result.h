// The result of an operation that can fail: a value, or an error text that is
// shown to the user (or handed to a page) unchanged.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace velutrin {

template <class T>
using Result = std::expected<T, std::string>;

// An operation that yields nothing but can fail.
using Status = Result<void>;

// Builds the error side of any Result: `return fail("cannot open file");`
inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

inline Status ok() { return {}; }

}  // namespace velutrin
