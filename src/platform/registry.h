// The per-user registry hive: reading one value and writing one value.
// Mirrors RegOpenKeyExW + RegQueryValueExW and RegCreateKeyExW +
// RegSetValueExW under HKEY_CURRENT_USER; failures carry the Win32 error code.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velutrin::platform {

// REG_SZ and REG_DWORD
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegDword = 4;
// ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;

struct RegistryValue {
  std::uint32_t type{0};
  std::vector<std::uint8_t> bytes;  // as stored: REG_SZ is UTF-16LE, usually with its NUL
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// Which call of a write failed: opening (creating) the key, or setting the value.
enum class RegistryStep : std::uint8_t { open_key, set_value };

struct RegistryFailure {
  RegistryStep step{RegistryStep::open_key};
  std::uint32_t code{0};
};

// A REG_SZ value as Windows stores it: UTF-16LE with its terminating NUL.
[[nodiscard]] inline RegistryValue registry_text_value(std::u16string_view text) {
  RegistryValue value{kRegSz, {}};
  value.bytes.reserve((text.size() + 1) * 2);
  for (const char16_t unit : text) {
    value.bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    value.bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  value.bytes.push_back(0);
  value.bytes.push_back(0);
  return value;
}

class Registry {
 public:
  virtual ~Registry() = default;
  // The value `name` of the key `key_path` under HKEY_CURRENT_USER.
  [[nodiscard]] virtual std::expected<RegistryValue, std::uint32_t> query_value(const std::u16string& key_path,
                                                                                const std::u16string& name) const = 0;
  // Creates the key when missing (non-volatile) and sets the value.
  [[nodiscard]] virtual std::expected<void, RegistryFailure> set_value(const std::u16string& key_path,
                                                                       const std::u16string& name,
                                                                       const RegistryValue& value) = 0;
};

// The current user's hive: the real registry on Windows, an in-memory hive
// on Linux, where no program reads these values.
[[nodiscard]] std::unique_ptr<Registry> make_user_registry();

}  // namespace velutrin::platform
