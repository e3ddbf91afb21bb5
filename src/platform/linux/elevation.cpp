#include "platform/elevation.h"

namespace velutrin::platform {

namespace {
// Linux has no elevation prompt for this program: the touchpad switch runs
// only on Windows.
class NoElevation final : public Elevation {
 public:
  bool is_process_elevated() const override { return false; }
  bool can_run_elevated() const override { return false; }
  Result<std::unique_ptr<ElevatedProcess>> run_as(const std::filesystem::path&, const std::string&) override {
    return fail("elevated starts are not supported on this system");
  }
};
}  // namespace

std::unique_ptr<Elevation> make_elevation() { return std::make_unique<NoElevation>(); }

}  // namespace velutrin::platform
