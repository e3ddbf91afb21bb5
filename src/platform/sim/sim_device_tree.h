// A device tree for the tests and the Linux build: devices from a table, with
// enable/disable calls that can be refused with a CM error or take effect
// only after a number of status reads, as a real driver does.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_tree.h"

namespace velutrin::sim {

struct SimDevice {
  std::string id;
  std::string friendly_name{};
  std::string description{};
  std::string compatible_ids{};  // ';'-joined
  std::string hardware_ids{};    // ';'-joined
  std::string parent{};          // instance ID of the parent, empty for none
  bool enabled{true};
  bool phantom{false};         // found only with the phantom flag
  std::uint32_t problem_when_enabled{0};  // e.g. 45 for a device not present
  std::optional<std::uint32_t> refuse_enable_with{};   // CM error of an enable call
  std::optional<std::uint32_t> refuse_disable_with{};  // CM error of a disable call
  int status_reads_to_settle{0};             // status reads before a change shows
  bool never_settles{false};
};

class SimDeviceTree final : public platform::DeviceTree {
 public:
  SimDeviceTree() = default;
  explicit SimDeviceTree(std::vector<SimDevice> devices);

  std::expected<std::vector<std::string>, std::string> list_ids() const override;
  std::optional<platform::DevNode> locate(const std::string& id, bool phantom) const override;
  std::optional<platform::DevNodeStatus> status(platform::DevNode node) const override;
  std::optional<std::string> property(platform::DevNode node, platform::DeviceProperty which) const override;
  std::optional<std::string> parent_id(platform::DevNode node) const override;
  std::uint32_t enable(platform::DevNode node) override;
  std::uint32_t disable(platform::DevNode node) override;
  void clear_disabled_config_flag(const std::string& id) override;

  // Test side.
  [[nodiscard]] bool enabled(const std::string& id) const;
  void set_enabled(const std::string& id, bool enabled);
  // "enable <id>" / "disable <id>" in call order.
  [[nodiscard]] std::vector<std::string> calls() const;
  bool fail_listing{false};

 private:
  struct State {
    SimDevice device;
    std::optional<bool> pending;  // the state a change will reach
    int reads_left{0};
  };
  std::uint32_t change(platform::DevNode node, bool enable);

  mutable std::mutex mutex_;
  mutable std::vector<State> devices_;
  std::vector<std::string> calls_;
};

}  // namespace velutrin::sim
