// What most parts of the program need of the settings: the current record,
// read afresh from the file on every call (there is no settings cache). The
// composition root hands the settings store to them as this narrow reader,
// so a part that only reads can never write.
#pragma once

#include "config/app_config.h"

namespace velutrin::config {

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // The normalised record of the settings file, or the normalised defaults
  // when there is no readable file.
  [[nodiscard]] virtual AppConfig load() const = 0;
};

}  // namespace velutrin::config
