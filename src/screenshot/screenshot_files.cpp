#include "screenshot/screenshot_files.h"

#include <cstdio>
#include <system_error>

#include "common/base64.h"
#include "common/full_path.h"
#include "common/path_text.h"
#include "common/unicode.h"
#include "common/utf.h"
#include "platform/file_replace.h"
#include "platform/png_codec.h"
#include "platform/user_data_files.h"
#include "screenshot/folder_setting.h"

namespace velutrin::screenshot {
namespace {

constexpr std::string_view save_failure = "Failed to save screenshot: ";

// What a refused settings folder is told with, after the folder's own text.
std::string folder_refusal(const FolderVerdict& verdict) {
  switch (verdict.problem) {
    case FolderProblem::drive_only: return "names a drive, not a folder";
    case FolderProblem::reserved_name: return "holds the name \"" + verdict.part + "\", which Windows cannot create";
    case FolderProblem::invalid_character:
      return "holds the name \"" + verdict.part + "\", with a character Windows does not allow in names";
    case FolderProblem::not_full:
    case FolderProblem::parent_step: break;
  }
  return "is not a full path; choose a full path in Settings, Screenshots";
}

bool is_png_name(const std::filesystem::path& path) {
  const auto extension = path_to_utf8(path.extension());
  return unicode::to_lower(extension) == ".png";
}

std::string displayable(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(text);
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) append_utf8(out, decode_utf8(text, pos));
  return out;
}

}  // namespace

std::filesystem::path default_screenshot_folder(const platform::Environment& environment,
                                                const std::filesystem::path& runtime_folder) {
  if (const auto profile = environment.variable("USERPROFILE")) {
    return path_from_utf8(*profile) / "Pictures" / "Velutrin";
  }
  if (const auto pictures = environment.known_folder(platform::KnownFolder::pictures)) {
    return *pictures / "Velutrin";
  }
  return runtime_folder / "screenshots";
}

std::string default_screenshot_filename(WallTime now, std::chrono::seconds utc_offset) {
  using namespace std::chrono;
  const auto local = now + utc_offset;
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss time{floor<nanoseconds>(local - day)};
  const auto hundredths = time.subseconds().count() / 10'000'000;
  char name[64];
  std::snprintf(name, sizeof name, "velutrin_screen_%02u_%02u_%02d-%02d_%02d_%02d.png",
                static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()), static_cast<int>(hundredths));
  return name;
}

std::filesystem::path settings_screenshot_folder(std::string_view setting,
                                                 const std::optional<std::filesystem::path>& home) {
  const std::string meant = pasted_folder_text(setting);
  const std::string_view folder = meant;
  if (!home || home->empty() || !folder.starts_with('~')) return path_from_utf8(folder);
  const auto is_separator = [](char c) {
    return c == '/' || (std::filesystem::path::preferred_separator == '\\' && c == '\\');
  };
  std::string_view rest = folder.substr(1);
  // "~name" is someone else's home, or a folder of that name: as typed.
  if (!rest.empty() && !is_separator(rest.front())) return path_from_utf8(folder);
  while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  return rest.empty() ? *home : *home / path_from_utf8(rest);
}

Result<std::filesystem::path> screenshot_target(const std::optional<std::string>& page_path,
                                                std::string_view settings_folder,
                                                const std::filesystem::path& default_folder,
                                                std::string_view default_name,
                                                const std::optional<std::filesystem::path>& home) {
  std::filesystem::path target;
  if (page_path) {
    const auto trimmed = unicode::trim(*page_path);
    if (trimmed.empty()) return fail("Save path is empty");
    target = path_from_utf8(trimmed);
  } else {
    const auto folder = settings_screenshot_folder(settings_folder, home);
    const std::string meant = pasted_folder_text(settings_folder);
    // A ".." is refused below as in a page's path, in the words pages know.
    const auto verdict = folder.empty() ? std::nullopt : screenshot_folder_problem(folder, meant);
    if (verdict && verdict->problem != FolderProblem::parent_step) {
      return fail(std::string(save_failure) + "the screenshot folder in Settings, \"" + displayable(meant) + "\", " +
                  folder_refusal(*verdict) +
                  (verdict->problem == FolderProblem::not_full ? "" : "; choose another folder in Settings, Screenshots"));
    }
    target = (folder.empty() ? default_folder : folder) / path_from_utf8(default_name);
  }
  if (!is_full_path(target)) return fail(std::string(save_failure) + "the path must be absolute");
  if (path_has_parent_step(target)) return fail(std::string(save_failure) + "the path must not contain \"..\"");
  if (!is_png_name(target)) return fail(std::string(save_failure) + "only .png files can be written");
  return target;
}

Status create_screenshot_folder(const std::filesystem::path& folder, const std::filesystem::path& data_folder) {
  const auto inside = folder.lexically_normal().lexically_relative(data_folder.lexically_normal());
  if (!data_folder.empty() && !inside.empty() && *inside.begin() != "..") {
    return platform::create_private_directories(folder);
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return fail(error.message());
  return ok();
}

Result<std::string> write_screenshot_png(const platform::RgbaImage& image, const std::filesystem::path& path,
                                         const std::filesystem::path& data_folder) {
  // Said as a failed save, like every other way a save fails, so that the
  // overlay tells it from a failed capture.
  if (auto made = create_screenshot_folder(path.parent_path(), data_folder); !made) {
    return fail(std::string(save_failure) + "cannot create the folder " +
                displayable(path_to_utf8(path.parent_path())) + ": " + made.error());
  }
  auto png = platform::encode_png(image);
  if (!png) return fail(std::string(save_failure) + png.error());
  if (auto written = platform::write_file_atomically(path, *png); !written) {
    return fail(std::string(save_failure) + written.error());
  }
  return displayable(path_to_utf8(path));
}

Result<platform::RgbaImage> decode_png_base64_image(std::string_view text) {
  auto body = unicode::trim(text);
  if (body.starts_with(png_data_url_prefix)) body = unicode::trim(body.substr(png_data_url_prefix.size()));
  if (body.size() > max_page_image_base64_bytes) {
    return fail("Invalid screenshot image data: more than " + std::to_string(max_page_image_base64_bytes >> 20) +
                " MiB");
  }
  auto bytes = decode_base64(body);
  if (!bytes) return fail("Invalid screenshot image data: " + bytes.error());
  return platform::decode_png(*bytes);
}

}  // namespace velutrin::screenshot
