// The device tree over the configuration manager (cfgmgr32) and the device's
// registry key under HKEY_LOCAL_MACHINE.
#include "platform/device_tree.h"

#include <windows.h>
#include <cfgmgr32.h>
#include <regstr.h>

#include "common/utf.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {

// status(), enable() and disable() hand out raw Windows numbers that callers can compare with
// these constants, so a constant that differed from its Windows counterpart would be misread. The
// build stops instead.
static_assert(kDnStarted == DN_STARTED);
static_assert(kCmProbDisabled == CM_PROB_DISABLED);
static_assert(kCmProbPhantom == CM_PROB_PHANTOM);
static_assert(kCrSuccess == CR_SUCCESS);
static_assert(kConfigFlagDisabled == CONFIGFLAG_DISABLED);

namespace {

std::string narrow(const wchar_t* text) { return windows::from_wide(text); }

class ConfigManagerTree final : public DeviceTree {
 public:
  // Asks for the size first, in characters, and then for the list itself. A list that outgrows the
  // size between the two calls makes the second one fail, which is reported as an error and not
  // retried.
  std::expected<std::vector<std::string>, std::string> list_ids() const override {
    ULONG size = 0;
    if (CM_Get_Device_ID_List_SizeW(&size, nullptr, CM_GETIDLIST_FILTER_NONE) != CR_SUCCESS || size == 0) {
      return std::unexpected(std::string("Failed to get PnP device list size."));
    }
    // The two extra zero characters are not part of the size passed on, so the walk below finds an
    // end even if the list fills all the space it was given.
    std::vector<wchar_t> buffer(size + 2, L'\0');
    if (CM_Get_Device_ID_ListW(nullptr, buffer.data(), size, CM_GETIDLIST_FILTER_NONE) != CR_SUCCESS) {
      return std::unexpected(std::string("Failed to get PnP device list."));
    }
    std::vector<std::string> ids;
    // Each ID is closed by a zero and an empty string ends the list: for "A\0BC\0\0" the entry
    // starts at 0, then 2, then 5, where the zero stops the loop.
    for (const wchar_t* entry = buffer.data(); *entry != L'\0'; entry += wcslen(entry) + 1) ids.push_back(narrow(entry));
    return ids;
  }

  // With `phantom` the search also covers devices that are known but not present now; without it
  // such a device gives nullopt, as does any other failure. The ID is copied into a wstring
  // because the call takes a mutable pointer.
  std::optional<DevNode> locate(const std::string& id, bool phantom) const override {
    DEVINST node = 0;
    std::wstring wide = windows::to_wide(id);
    if (CM_Locate_DevNodeW(&node, wide.data(), phantom ? CM_LOCATE_DEVNODE_PHANTOM : CM_LOCATE_DEVNODE_NORMAL) !=
        CR_SUCCESS) {
      return std::nullopt;
    }
    return static_cast<DevNode>(node);
  }

  std::optional<DevNodeStatus> status(DevNode node) const override {
    ULONG status = 0;
    ULONG problem = 0;
    if (CM_Get_DevNode_Status(&status, &problem, node, 0) != CR_SUCCESS) return std::nullopt;
    return DevNodeStatus{status, problem};
  }

  // Reads the property as raw bytes, rebuilds the UTF-16 units and lets the registry type decide
  // between one string and a list, which is joined with ';'. A property that is missing, empty or
  // of another type gives nullopt.
  std::optional<std::string> property(DevNode node, DeviceProperty which) const override {
    ULONG code = CM_DRP_FRIENDLYNAME;
    switch (which) {
      case DeviceProperty::friendly_name: code = CM_DRP_FRIENDLYNAME; break;
      case DeviceProperty::description: code = CM_DRP_DEVICEDESC; break;
      case DeviceProperty::compatible_ids: code = CM_DRP_COMPATIBLEIDS; break;
      case DeviceProperty::hardware_ids: code = CM_DRP_HARDWAREID; break;
    }
    ULONG type = 0;
    ULONG size = 0;
    const CONFIGRET sized = CM_Get_DevNode_Registry_PropertyW(node, code, &type, nullptr, &size, 0);
    // The sizing call passes no buffer, so CR_BUFFER_SMALL is an expected answer here and still
    // comes with the size.
    if ((sized != CR_SUCCESS && sized != CR_BUFFER_SMALL) || size == 0) return std::nullopt;
    // `size` counts bytes, so two more zero bytes add one terminating UTF-16 unit for data stored
    // without its own.
    std::vector<std::uint8_t> bytes(size + 2, 0);
    ULONG length = size;
    if (CM_Get_DevNode_Registry_PropertyW(node, code, &type, bytes.data(), &length, 0) != CR_SUCCESS) return std::nullopt;
    std::u16string units;
    // The low byte comes first: 0x41 0x00 becomes the unit 0x0041.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    std::string text;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      text = utf16_to_utf8(std::u16string_view(units).substr(0, units.find(u'\0')));
    } else if (type == REG_MULTI_SZ) {
      std::u16string_view rest(units);
      // An empty string ends the list, so "A\0B\0\0" gives "A;B". The npos check covers a last
      // string that has no terminator; without it remove_prefix would run past the view.
      while (!rest.empty() && rest.front() != u'\0') {
        const std::size_t end = rest.find(u'\0');
        if (!text.empty()) text += ';';
        text += utf16_to_utf8(rest.substr(0, end));
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
      }
    }
    if (text.empty()) return std::nullopt;
    return text;
  }

  std::optional<std::string> parent_id(DevNode node) const override {
    DEVINST parent = 0;
    if (CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) return std::nullopt;
    // The call is told one character less than the array holds, so the zeroed last one terminates
    // even an ID of full length.
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(parent, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return std::nullopt;
    return narrow(id);
  }

  std::uint32_t enable(DevNode node) override { return static_cast<std::uint32_t>(CM_Enable_DevNode(node, 0)); }
  std::uint32_t disable(DevNode node) override { return static_cast<std::uint32_t>(CM_Disable_DevNode(node, 0)); }

  // Works on a best-effort basis: a key that cannot be opened, or a flag that cannot be read or
  // written, leaves things as they are and the caller is not told.
  void clear_disabled_config_flag(const std::string& id) override {
    const std::wstring path = L"SYSTEM\\CurrentControlSet\\Enum\\" + windows::to_wide(id);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    DWORD type = 0;
    DWORD flags = 0;
    DWORD size = sizeof(flags);
    // The type and size are checked before the bits are used, since a value of another kind could
    // be read into `flags` as well. Nothing is written when the bit is already clear.
    if (RegQueryValueExW(key, L"ConfigFlags", nullptr, &type, reinterpret_cast<BYTE*>(&flags), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof(flags) && (flags & CONFIGFLAG_DISABLED) != 0) {
      // Just this bit goes and the rest of the value is kept: 0x21 is written back as 0x20.
      flags &= ~static_cast<DWORD>(CONFIGFLAG_DISABLED);
      RegSetValueExW(key, L"ConfigFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flags), sizeof(flags));
    }
    RegCloseKey(key);
  }
};

}  // namespace

std::unique_ptr<DeviceTree> make_device_tree() { return std::make_unique<ConfigManagerTree>(); }

}  // namespace velutrin::platform
