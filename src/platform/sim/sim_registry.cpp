/*
 * Keeps registry values in nested maps under case-folded key paths and value names, guarded by one
 * mutex. Reads and writes made through the Registry interface first consult the failures set by
 * fail_key, while put, get and has_key go straight to the stored data. A test can therefore
 * prepare or inspect a key that refuses the program.
 */
#include "platform/sim/sim_registry.h"

#include <algorithm>
#include <memory>

namespace velutrin::sim {

namespace {
// Registry key names compare without regard to case.
std::u16string folded(const std::u16string& key) {
  std::u16string out = key;
  // Folds only A to Z, so "Run" and "RUN" meet in one entry while letters outside ASCII stay
  // distinct. Each lookup and insert must use the folded form.
  std::ranges::transform(out, out.begin(), [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; });
  return out;
}
}  // namespace

std::expected<platform::RegistryValue, std::uint32_t> SimRegistry::query_value(const std::u16string& key_path,
                                                                              const std::u16string& name) const {
  const std::lock_guard lock(mutex_);
  // Only an open_key failure blocks reading; a key that refuses writes can still be read.
  if (const auto failure = failures_.find(folded(key_path)); failure != failures_.end() &&
                                                             failure->second.step == platform::RegistryStep::open_key) {
    return std::unexpected(failure->second.code);
  }
  const auto key = keys_.find(folded(key_path));
  // A missing key and a missing value give the same error code.
  if (key == keys_.end()) return std::unexpected(platform::kErrorFileNotFound);
  const auto value = key->second.find(folded(name));
  if (value == key->second.end()) return std::unexpected(platform::kErrorFileNotFound);
  return value->second;
}

std::expected<void, platform::RegistryFailure> SimRegistry::set_value(const std::u16string& key_path,
                                                                     const std::u16string& name,
                                                                     const platform::RegistryValue& value) {
  const std::lock_guard lock(mutex_);
  if (const auto failure = failures_.find(folded(key_path)); failure != failures_.end()) {
    if (failure->second.step == platform::RegistryStep::open_key) {
      return std::unexpected(platform::RegistryFailure{platform::RegistryStep::open_key, failure->second.code});
    }
    // The key opened and only setting the value failed, so the key exists afterwards, without the
    // new value.
    keys_[folded(key_path)];
    return std::unexpected(platform::RegistryFailure{platform::RegistryStep::set_value, failure->second.code});
  }
  keys_[folded(key_path)][folded(name)] = value;
  // Counts successful set_value calls only; neither refused writes nor put add to it.
  ++writes_;
  return {};
}

void SimRegistry::put(const std::u16string& key_path, const std::u16string& name, platform::RegistryValue value) {
  const std::lock_guard lock(mutex_);
  keys_[folded(key_path)][folded(name)] = std::move(value);
}

std::optional<platform::RegistryValue> SimRegistry::get(const std::u16string& key_path, const std::u16string& name) const {
  const std::lock_guard lock(mutex_);
  const auto key = keys_.find(folded(key_path));
  if (key == keys_.end()) return std::nullopt;
  const auto value = key->second.find(folded(name));
  if (value == key->second.end()) return std::nullopt;
  return value->second;
}

bool SimRegistry::has_key(const std::u16string& key_path) const {
  const std::lock_guard lock(mutex_);
  return keys_.contains(folded(key_path));
}

void SimRegistry::fail_key(const std::u16string& key_path, platform::RegistryStep step, std::uint32_t code) {
  const std::lock_guard lock(mutex_);
  // A second call for the same key replaces its earlier failure.
  failures_[folded(key_path)] = Failure{step, code};
}

int SimRegistry::writes() const {
  const std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace velutrin::sim

namespace velutrin::platform {
std::unique_ptr<Registry> make_user_registry() { return std::make_unique<sim::SimRegistry>(); }
}  // namespace velutrin::platform
