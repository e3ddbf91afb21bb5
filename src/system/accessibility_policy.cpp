#include "system/accessibility_policy.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "common/utf.h"

namespace velutrin::system {

namespace {

enum class Entry : std::uint8_t { sticky, filter, toggle };

struct EntrySpec {
  Entry entry;
  std::u16string_view key_path;
  std::optional<std::string> config::AccessibilityShortcutsBackup::*field;
  std::u16string_view written;  // the flags without the hot-key bit
  std::uint32_t live_flags;
  std::string_view name;
};

constexpr std::array<EntrySpec, 3> kEntries{{
    {Entry::sticky, u"Control Panel\\Accessibility\\StickyKeys", &config::AccessibilityShortcutsBackup::sticky_keys_flags,
     u"506", platform::kStickyKeysAvailableTwoKeysOff, "StickyKeys"},
    {Entry::filter, u"Control Panel\\Accessibility\\Keyboard Response",
     &config::AccessibilityShortcutsBackup::keyboard_response_flags, u"122", platform::kFilterKeysAvailable,
     "FilterKeys"},
    {Entry::toggle, u"Control Panel\\Accessibility\\ToggleKeys", &config::AccessibilityShortcutsBackup::toggle_keys_flags,
     u"58", platform::kToggleKeysAvailable, "ToggleKeys"},
}};

constexpr std::u16string_view kFlags = u"Flags";

// The REG_SZ text up to its first NUL; nothing for any other kind of value.
std::optional<std::string> saved_text(const platform::Registry& registry, std::u16string_view key_path) {
  const auto value = registry.query_value(std::u16string(key_path), std::u16string(kFlags));
  if (!value || value->type != platform::kRegSz || value->bytes.empty()) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < value->bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(value->bytes[i] | (value->bytes[i + 1] << 8));
    if (unit == 0) break;
    units.push_back(unit);
  }
  return utf16_to_utf8(units);
}

std::optional<std::uint32_t> decimal(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool written_by_the_policy(const EntrySpec& spec, std::string_view text) {
  return utf8_to_utf16(text) == spec.written || decimal(text) == spec.live_flags;
}

// Sets the live shortcut flags of one entry and nothing else: the session's
// current record is read first, so the user's Filter Keys timings survive.
Status apply_live_flags(platform::AccessibilityParameters& parameters, const EntrySpec& spec, std::uint32_t flags) {
  std::expected<void, platform::ParameterFailure> done;
  constexpr auto win_ini = platform::kSpifUpdateIniAndSendChange;
  const auto with_flags = [&](auto current, auto&& set) -> std::expected<void, platform::ParameterFailure> {
    if (!current) return std::unexpected(current.error());
    auto value = *current;
    value.flags = flags;
    return set(value);
  };
  switch (spec.entry) {
    case Entry::sticky:
      done = with_flags(parameters.sticky_keys(), [&](const auto& v) { return parameters.set_sticky_keys(v, win_ini); });
      break;
    case Entry::filter:
      done = with_flags(parameters.filter_keys(), [&](const auto& v) { return parameters.set_filter_keys(v, win_ini); });
      break;
    case Entry::toggle:
      done = with_flags(parameters.toggle_keys(), [&](const auto& v) { return parameters.set_toggle_keys(v, win_ini); });
      break;
  }
  // A failure that leaves no error code carries nothing to report.
  if (done || done.error().last_error == 0) return ok();
  return fail("failed to apply " + std::string(spec.name) + " policy: " + parameters.error_text(done.error().last_error));
}

}  // namespace

void forget_put_back_flags(config::AccessibilityShortcutsBackup& kept, const config::AccessibilityShortcutsBackup& before,
                           const config::AccessibilityShortcutsBackup& after) {
  for (const auto& spec : kEntries) {
    auto& field = kept.*spec.field;
    const auto& was = before.*spec.field;
    if (was && !(after.*spec.field) && field == was) field.reset();
  }
}

Status write_accessibility_flags(platform::Registry& registry, std::u16string_view key_path, std::u16string_view text) {
  const auto written =
      registry.set_value(std::u16string(key_path), std::u16string(kFlags), platform::registry_text_value(text));
  if (written) return ok();
  const std::string path = utf16_to_utf8(key_path);
  const std::string code = std::to_string(written.error().code);
  if (written.error().step == platform::RegistryStep::open_key) return fail("failed to open HKCU\\" + path + ": " + code);
  return fail("failed to write HKCU\\" + path + "\\Flags: " + code);
}

Status apply_accessibility_shortcut_policy(bool disable_shortcuts, config::AccessibilityShortcutsBackup& backup,
                                           platform::Registry& registry,
                                           platform::AccessibilityParameters& parameters,
                                           const KeepAccessibilityBackup& keep_backup) {
  if (!disable_shortcuts) {
    for (const auto& spec : kEntries) {
      auto& saved = backup.*spec.field;
      if (!saved) continue;
      if (auto written = write_accessibility_flags(registry, spec.key_path, utf8_to_utf16(*saved)); !written) {
        return written;
      }
      // The restored value takes effect now, not only at the next sign-in.
      if (const auto flags = decimal(*saved)) {
        if (auto live = apply_live_flags(parameters, spec, *flags); !live) return live;
      }
      saved.reset();
    }
    return ok();
  }
  bool read_now = false;
  for (const auto& spec : kEntries) {
    auto& saved = backup.*spec.field;
    if (saved) continue;
    // What the policy itself left there is not the user's: saving it would
    // keep the shortcut off after the switch is turned off. That is the text
    // it writes, found when the key was missing at the first run, and the
    // live flags it sets, which Windows writes into the user's profile in
    // their place; either may be met again after the settings that held the
    // user's own value were lost.
    auto text = saved_text(registry, spec.key_path);
    if (text && !written_by_the_policy(spec, *text)) {
      saved = std::move(text);
      read_now = true;
    }
  }
  if (read_now && keep_backup) {
    if (auto kept = keep_backup(backup); !kept) {
      return fail("the accessibility shortcuts were left as they are, since the user's own flags could not be saved: " +
                  kept.error());
    }
  }
  for (const auto& spec : kEntries) {
    if (auto written = write_accessibility_flags(registry, spec.key_path, spec.written); !written) return written;
  }
  for (const auto& spec : kEntries) {
    if (auto live = apply_live_flags(parameters, spec, spec.live_flags); !live) return live;
  }
  return ok();
}

}  // namespace velutrin::system
