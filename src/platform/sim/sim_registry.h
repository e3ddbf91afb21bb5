// An in-memory HKEY_CURRENT_USER for the tests and the Linux build: keys map
// to named values; a test can make a key refuse opening, creating or writing
// with a chosen Win32 error code.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace velutrin::sim {

class SimRegistry final : public platform::Registry {
 public:
  std::expected<platform::RegistryValue, std::uint32_t> query_value(const std::u16string& key_path,
                                                                    const std::u16string& name) const override;
  std::expected<void, platform::RegistryFailure> set_value(const std::u16string& key_path, const std::u16string& name,
                                                           const platform::RegistryValue& value) override;

  // Test side.
  void put(const std::u16string& key_path, const std::u16string& name, platform::RegistryValue value);
  [[nodiscard]] std::optional<platform::RegistryValue> get(const std::u16string& key_path,
                                                           const std::u16string& name) const;
  [[nodiscard]] bool has_key(const std::u16string& key_path) const;
  // Every access to the key fails at `step` (opening for reads and writes, or
  // setting the value) with `code`.
  void fail_key(const std::u16string& key_path, platform::RegistryStep step, std::uint32_t code);
  [[nodiscard]] int writes() const;

 private:
  struct Failure {
    platform::RegistryStep step;
    std::uint32_t code;
  };
  mutable std::mutex mutex_;
  std::map<std::u16string, std::map<std::u16string, platform::RegistryValue>> keys_;
  std::map<std::u16string, Failure> failures_;
  int writes_{0};
};

}  // namespace velutrin::sim
