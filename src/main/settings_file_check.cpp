#include "main/settings_file_check.h"

namespace velutrin::app {

// The store's own read, so the check and every load agree on what counts as
// readable (the size cap, a FIFO, an undecodable text).
bool settings_file_readable(const config::SettingsStore& store) { return store.existing_file_readable(); }

}  // namespace velutrin::app
