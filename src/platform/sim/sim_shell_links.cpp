/*
 * Writes a shortcut as six text lines and reads them back in the same order, so save and load must
 * change together.
 */
#include "platform/sim/sim_shell_links.h"

#include <memory>
#include <sstream>

#include "common/file_read.h"
#include "platform/file_replace.h"

namespace velutrin::sim {

Status SimShellLinks::save(const std::filesystem::path& link, const platform::ShellLinkSpec& spec) {
  // Counts attempts, including those made to fail.
  ++saves;
  if (fail_saves_with) return fail(*fail_saves_with);
  // Each field ends with a newline, also the last. That lets load read empty arguments as an empty
  // line and not as a missing one.
  std::string text = spec.target.string() + "\n" + spec.working_folder.string() + "\n" + spec.description + "\n" +
                     spec.icon_path.string() + "\n" + std::to_string(spec.icon_index) + "\n" + spec.arguments + "\n";
  return platform::write_file_atomically(link, text);
}

Result<platform::ShellLinkSpec> SimShellLinks::load(const std::filesystem::path& link) const {
  const auto text = read_file(link);
  if (!text) return std::unexpected(text.error());
  std::istringstream lines(*text);
  platform::ShellLinkSpec spec;
  std::string target;
  std::string working;
  std::string icon;
  std::string index;
  // Fewer than six lines means the file is no shortcut.
  if (!std::getline(lines, target) || !std::getline(lines, working) || !std::getline(lines, spec.description) ||
      !std::getline(lines, icon) || !std::getline(lines, index) || !std::getline(lines, spec.arguments)) {
    return fail("not a shortcut");
  }
  spec.target = target;
  spec.working_folder = working;
  spec.icon_path = icon;
  spec.icon_index = std::stoi(index);
  return spec;
}

}  // namespace velutrin::sim

namespace velutrin::platform {
std::unique_ptr<ShellLinks> make_shell_links() { return std::make_unique<sim::SimShellLinks>(); }
}  // namespace velutrin::platform
