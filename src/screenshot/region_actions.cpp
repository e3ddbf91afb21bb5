/*
 * Carries out the copy and save of a selected region and answers the page's questions about where
 * screenshots go. The region methods take the capture's operation lock, cut the selection from the
 * frozen image, pass it to copy_image or save_image, and end the capture once that has worked.
 * copy_image and save_image take any image and leave the capture's state alone. Settings are
 * loaded afresh in each call, so a changed folder or switch counts from the next action.
 */
#include "screenshot/region_actions.h"

#include "commands/arguments.h"
#include "common/path_text.h"
#include "screenshot/folder_setting.h"
#include "screenshot/screenshot_files.h"
#include "statistics/event_names.h"

namespace velutrin::screenshot {

// The lock is held until the return because crop_region and end_capture both need it. Each failure
// returns before end_capture, which keeps the overlay and the frozen image for another try and
// counts no success event.
Status RegionActions::copy_region(std::uint64_t capture_id, const CaptureRect& selection) {
  auto lock = capture_.wait_for_operation();
  auto image = capture_.crop_region(capture_id, selection);
  if (!image) return fail(image.error());
  if (auto copied = copy_image(*image); !copied) return copied;
  capture_.end_capture();
  ports_.track_event(statistics::events::kScreenshotSuccess);
  return ok();
}

Result<std::string> RegionActions::save_region(std::uint64_t capture_id, const CaptureRect& selection,
                                               const std::optional<std::string>& path) {
  auto lock = capture_.wait_for_operation();
  auto image = capture_.crop_region(capture_id, selection);
  if (!image) return fail(image.error());
  // Written before the capture ends, so a folder that cannot be used costs the user neither the
  // selection nor the frozen image.
  auto saved = save_image(*image, path);
  if (!saved) return saved;
  capture_.end_capture();
  ports_.track_event(statistics::events::kScreenshotSuccess);
  return saved;
}

Status RegionActions::copy_image(const platform::RgbaImage& image) {
  {
    // The gate's lock covers the clipboard write alone; the block ends it before the history gets
    // the image.
    auto operation = ports_.gate.lock_operation();
    if (auto written = ports_.clipboard.write_image(image); !written) {
      return fail("Clipboard image failed: " + written.error());
    }
  }
  // Reached after a successful write, so the history gets no image that the clipboard refused.
  if (ports_.settings.load().general.clipboard_history_enabled) ports_.add_history_image(image);
  return ok();
}

Result<std::string> RegionActions::save_image(const platform::RgbaImage& image,
                                              const std::optional<std::string>& path) {
  const auto settings = ports_.settings.load();
  auto target = screenshot_target(path, settings.general.screenshot_save_folder, default_folder(), default_filename(),
                                  home_folder());
  if (!target) return fail(target.error());
  return write_screenshot_png(image, *target, ports_.runtime_folder);
}

std::string RegionActions::settings_json() const {
  const auto settings = ports_.settings.load().general;
  return commands::Json{{"enabled", settings.screenshots_enabled},
                        {"copy_to_clipboard", settings.screenshot_copy_to_clipboard},
                        {"save_enabled", settings.screenshot_save_enabled},
                        {"save_folder", settings.screenshot_save_folder},
                        {"default_save_folder", path_to_shown_text(default_folder())}}
      .dump();
}

std::string RegionActions::folder_check_json(std::string_view typed) const {
  // The page stores the folder as read here, so a pasted path keeps no quotes
  // or invisible marks; a refusal names what is wrong, and Save's own check
  // has the last word on what is usable.
  const std::string meant = pasted_folder_text(typed);
  const auto folder = settings_screenshot_folder(meant, home_folder());
  // An empty folder has nothing to examine, so it gets no verdict.
  const auto verdict = folder.empty() ? std::nullopt : screenshot_folder_problem(folder, meant);
  const bool usable =
      screenshot_target(std::nullopt, meant, default_folder(), default_filename(), home_folder()).has_value();
  commands::Json answer{{"usable", usable}, {"example", path_to_shown_text(default_folder())}, {"folder", meant}};
  if (!usable) {
    // The verdict and `usable` come from separate checks. When Save's rule refuses a folder for
    // which there is no verdict, the answer falls back to not_full with an empty part, so a
    // refusal still carries a reason.
    answer["reason"] = verdict ? folder_problem_name(verdict->problem) : folder_problem_name(FolderProblem::not_full);
    answer["part"] = verdict ? verdict->part : std::string();
  }
  return answer.dump();
}

std::string RegionActions::save_as_proposal() const {
  // Taken once, so the settings' folder and the fallback propose the same name even if the clock
  // moves on between them.
  const auto name = default_filename();
  auto target = screenshot_target(std::nullopt, ports_.settings.load().general.screenshot_save_folder, default_folder(),
                                  name, home_folder());
  const auto path = target ? *target : default_folder() / path_from_utf8(name);
  (void)create_screenshot_folder(path.parent_path(), ports_.runtime_folder);
  return path_to_utf8(path);
}

std::string RegionActions::default_filename() const {
  // One reading serves both uses: the offset is the one in force at the very moment the name
  // shows.
  const auto now = ports_.clock.wall();
  return default_screenshot_filename(now, ports_.utc_offset(now));
}

std::optional<std::filesystem::path> RegionActions::home_folder() const {
  return ports_.environment.known_folder(platform::KnownFolder::profile);
}

std::filesystem::path RegionActions::default_folder() const {
  return default_screenshot_folder(ports_.environment, ports_.runtime_folder);
}

}  // namespace velutrin::screenshot
