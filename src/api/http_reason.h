// Standard reason phrases of HTTP status codes. Error texts name the status
// with our own table, never with the peer's status line, which HTTP/2 lacks
// and a peer may fill with anything.
#pragma once

#include <string>
#include <string_view>

namespace velutrin::api {

// "OK", "Bad Gateway", ...; "" for a code without a standard phrase.
[[nodiscard]] std::string_view http_reason_phrase(int status);

// "502 Bad Gateway"; "599" for a code without a standard phrase.
[[nodiscard]] std::string http_status_text(int status);

}  // namespace velutrin::api
