// The current user's registry hive over advapi32.
#include "platform/registry.h"

#include <windows.h>

namespace velutrin::platform {

static_assert(kRegSz == REG_SZ);
static_assert(kRegDword == REG_DWORD);
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);

namespace {

const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY* out() { return &key_; }
  [[nodiscard]] HKEY get() const { return key_; }

 private:
  HKEY key_{nullptr};
};

class UserRegistry final : public Registry {
 public:
  std::expected<RegistryValue, std::uint32_t> query_value(const std::u16string& key_path,
                                                          const std::u16string& name) const override {
    KeyHandle key;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, wide(key_path), 0, KEY_QUERY_VALUE, key.out());
    if (status != ERROR_SUCCESS) return std::unexpected(static_cast<std::uint32_t>(status));
    DWORD type = 0;
    DWORD size = 0;
    status = RegQueryValueExW(key.get(), wide(name), nullptr, &type, nullptr, &size);
    if (status != ERROR_SUCCESS) return std::unexpected(static_cast<std::uint32_t>(status));
    RegistryValue value;
    value.type = type;
    value.bytes.resize(size);
    if (size > 0) {
      status = RegQueryValueExW(key.get(), wide(name), nullptr, &type, value.bytes.data(), &size);
      if (status != ERROR_SUCCESS) return std::unexpected(static_cast<std::uint32_t>(status));
      value.type = type;
      value.bytes.resize(size);
    }
    return value;
  }

  std::expected<void, RegistryFailure> set_value(const std::u16string& key_path, const std::u16string& name,
                                                 const RegistryValue& value) override {
    KeyHandle key;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, wide(key_path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS) {
      return std::unexpected(RegistryFailure{RegistryStep::open_key, static_cast<std::uint32_t>(status)});
    }
    status = RegSetValueExW(key.get(), wide(name), 0, value.type, value.bytes.data(),
                            static_cast<DWORD>(value.bytes.size()));
    if (status != ERROR_SUCCESS) {
      return std::unexpected(RegistryFailure{RegistryStep::set_value, static_cast<std::uint32_t>(status)});
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<Registry> make_user_registry() { return std::make_unique<UserRegistry>(); }

}  // namespace velutrin::platform
