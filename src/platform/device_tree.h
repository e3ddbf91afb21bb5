// The Windows device tree, as far as switching a device off and on needs it.
// Mirrors the configuration manager: CM_Get_Device_ID_List(_Size)W,
// CM_Locate_DevNodeW (normal or phantom), CM_Get_DevNode_Status,
// CM_Get_DevNode_Registry_PropertyW, CM_Get_Parent + CM_Get_Device_IDW and
// CM_Enable_DevNode / CM_Disable_DevNode; plus the device's ConfigFlags
// value under HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Enum\<ID>.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velutrin::platform {

// DN_STARTED, CM_PROB_DISABLED, CM_PROB_PHANTOM, CR_SUCCESS, CONFIGFLAG_DISABLED
inline constexpr std::uint32_t kDnStarted = 0x8;
inline constexpr std::uint32_t kCmProbDisabled = 22;
inline constexpr std::uint32_t kCmProbPhantom = 45;
inline constexpr std::uint32_t kCrSuccess = 0;
inline constexpr std::uint32_t kConfigFlagDisabled = 0x1;

// A located device node (DEVINST).
using DevNode = std::uint32_t;

struct DevNodeStatus {
  std::uint32_t status{0};   // DN_* bits
  std::uint32_t problem{0};  // CM_PROB_*
};

enum class DeviceProperty : std::uint8_t { friendly_name, description, compatible_ids, hardware_ids };

class DeviceTree {
 public:
  virtual ~DeviceTree() = default;
  // Every device instance ID; the error is the message of the failing step.
  [[nodiscard]] virtual std::expected<std::vector<std::string>, std::string> list_ids() const = 0;
  [[nodiscard]] virtual std::optional<DevNode> locate(const std::string& id, bool phantom) const = 0;
  [[nodiscard]] virtual std::optional<DevNodeStatus> status(DevNode node) const = 0;
  // Text of a property: single strings up to their NUL, multi-strings joined
  // with ';'; nothing when absent or empty.
  [[nodiscard]] virtual std::optional<std::string> property(DevNode node, DeviceProperty which) const = 0;
  [[nodiscard]] virtual std::optional<std::string> parent_id(DevNode node) const = 0;
  // The CONFIGRET of the call (kCrSuccess on success).
  virtual std::uint32_t enable(DevNode node) = 0;
  virtual std::uint32_t disable(DevNode node) = 0;
  // Clears CONFIGFLAG_DISABLED in the device's ConfigFlags when it is set;
  // failures are ignored, as the enable call decides.
  virtual void clear_disabled_config_flag(const std::string& id) = 0;
};

// The machine's device tree on Windows; an empty stand-in on Linux.
[[nodiscard]] std::unique_ptr<DeviceTree> make_device_tree();

}  // namespace velutrin::platform
