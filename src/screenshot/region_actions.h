// What the user does with a selected region: copy it to the clipboard or
// save it as a PNG. A successful action ends the capture; a failed one
// leaves the overlay up so the user can try again. The same copy and save
// serve the editor's own buttons.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "clipboard_manager/clipboard_gate.h"
#include "common/clock.h"
#include "config/settings_reader.h"
#include "platform/clipboard.h"
#include "platform/environment.h"
#include "screenshot/region_capture.h"

namespace velutrin::screenshot {

struct RegionActionPorts {
  const config::SettingsReader& settings;
  platform::Clipboard& clipboard;
  clipboard_manager::ClipboardGate& gate;
  // Adds the image to the clipboard history (when the history is on).
  std::function<void(const platform::RgbaImage&)> add_history_image;
  std::function<void(std::string_view event)> track_event;
  const platform::Environment& environment;
  std::filesystem::path runtime_folder;
  const Clock& clock;
  std::function<std::chrono::seconds(WallTime)> utc_offset;
};

class RegionActions {
 public:
  RegionActions(RegionCapture& capture, RegionActionPorts ports) : capture_(capture), ports_(std::move(ports)) {}

  Status copy_region(std::uint64_t capture_id, const CaptureRect& selection);
  Result<std::string> save_region(std::uint64_t capture_id, const CaptureRect& selection,
                                  const std::optional<std::string>& path);

  // The image on the clipboard, under the clipboard's operation lock so a
  // paste running at the same time cannot put its saved content back over
  // it; then into the history when that is on.
  Status copy_image(const platform::RgbaImage& image);
  // The image as a PNG at the page's path or in the screenshot folder.
  Result<std::string> save_image(const platform::RgbaImage& image, const std::optional<std::string>& path);

  // {enabled, copy_to_clipboard, save_enabled, save_folder, default_save_folder}
  [[nodiscard]] std::string settings_json() const;
  // Whether Save could write into a typed settings folder, by Save's own
  // rule on this system, and the system's example of a full folder path
  // (the default folder): {usable, example, folder}, `folder` the text as
  // meant (quotes of a paste and invisible marks gone), and for a folder
  // that is not usable `reason` (a FolderProblem's name) and `part` (the
  // name at fault, or empty). Stores nothing.
  [[nodiscard]] std::string folder_check_json(std::string_view typed) const;
  [[nodiscard]] std::string default_filename() const;
  // Where Save as proposes to write, so that its dialog opens where Save
  // writes: the default name in the settings' folder ("~" read as the home
  // folder, as Save reads it) or, when that is blank or not a folder Save
  // could write to, the default folder. The folder is
  // made when missing (a dialog cannot open in a folder that is not there);
  // one that cannot be made leaves the dialog to open where it would.
  [[nodiscard]] std::string save_as_proposal() const;
  [[nodiscard]] std::filesystem::path default_folder() const;

 private:
  // The user's home folder, for a screenshot folder typed as "~/...".
  [[nodiscard]] std::optional<std::filesystem::path> home_folder() const;

  RegionCapture& capture_;
  RegionActionPorts ports_;
};

}  // namespace velutrin::screenshot
