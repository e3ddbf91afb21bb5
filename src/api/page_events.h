// Events to every page window: a name and a JSON payload. The composition
// root binds it to the host's emit; a failure to emit is not the sender's
// failure, so nothing comes back.
#pragma once

#include <functional>
#include <string_view>

namespace velutrin::api {

using PageEventSink = std::function<void(std::string_view event, std::string_view payload_json)>;

}  // namespace velutrin::api
