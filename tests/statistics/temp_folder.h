// A fresh folder under the system's temporary folder, removed at the end.
#pragma once

#include <filesystem>
#include <string>

#include "statistics/event_tracker.h"

namespace velutrin::statistics::testing {

class TempFolder {
 public:
  TempFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("velutrin-statistics-" + new_random_uuid_text().value_or("fallback"))) {
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace velutrin::statistics::testing
