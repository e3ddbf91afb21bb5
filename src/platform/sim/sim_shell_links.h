// Shell shortcuts for the tests and the Linux build: a shortcut is a small
// text file of its fields; a test can make every save fail.
#pragma once

#include <optional>
#include <string>

#include "platform/shell_link.h"

namespace velutrin::sim {

class SimShellLinks final : public platform::ShellLinks {
 public:
  Status save(const std::filesystem::path& link, const platform::ShellLinkSpec& spec) override;
  Result<platform::ShellLinkSpec> load(const std::filesystem::path& link) const override;

  std::optional<std::string> fail_saves_with;
  int saves{0};
};

}  // namespace velutrin::sim
