#include "platform/browser.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/process.h"

namespace velutrin::platform {
namespace {

// xdg-open from the PATH, as a full path: start_process never searches.
Result<std::string> find_xdg_open() {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = (std::filesystem::path(folder) / "xdg-open").string();
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return fail("xdg-open was not found");
}

}  // namespace

Status open_in_browser(const std::string& url) {
  if (!is_openable_web_address(url)) return fail("only http and https addresses are opened");
  auto opener = find_xdg_open();
  if (!opener) return fail(std::move(opener.error()));
  // start_process detaches the child, so no zombie is left for us to reap.
  return start_process(*opener, {url}, "/");
}

}  // namespace velutrin::platform
