/*
 * Turns a status copy into the JSON object the pages read, passing each optional field through one
 * helper so that an empty one still keeps its key.
 */
#include "updates/update_status.h"

namespace velutrin::updates {

namespace {
// Tests presence, not value: a stored 0 stays 0.
template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}
}  // namespace

Json update_status_to_json(const UpdateStatus& status) {
  Json out = Json::object();
  out["state"] = status.state;
  out["current_version"] = status.current_version;
  out["current_build"] = status.current_build;
  out["available_version"] = or_null(status.available_version);
  out["checked_at"] = or_null(status.checked_at);
  out["downloaded"] = status.downloaded;
  out["total"] = or_null(status.total);
  out["install_directory"] = status.install_directory;
  out["remind_after"] = or_null(status.remind_after);
  return out;
}

}  // namespace velutrin::updates
