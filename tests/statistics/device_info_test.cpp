// The device description and the device id file.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/file_read.h"
#include "common/path_text.h"
#include "statistics/device_info.h"
#include "temp_folder.h"

namespace velutrin::statistics {
namespace {

using platform::DisplayAdapter;
using platform::DisplayMode;
using platform::OsVersion;

// A system description with scripted answers (the portable tests run on
// Windows too, so they do not use the simulated session).
struct ScriptedSystem final : platform::SystemInfo {
  // The position in the list is the adapter index. A missing mode stands for an adapter whose
  // current mode cannot be read.
  std::vector<std::pair<DisplayAdapter, std::optional<DisplayMode>>> displays;
  std::optional<std::u16string> locale;
  std::optional<OsVersion> version;

  // No value past the end of the list tells the caller that there are no more adapters.
  std::optional<DisplayAdapter> display_adapter(std::uint32_t index) const override {
    if (index >= displays.size()) return std::nullopt;
    return displays[index].first;
  }
  // Matched by device name and not by index, with the first match winning, so adapters in one
  // script need distinct names.
  std::optional<DisplayMode> current_display_mode(const DisplayAdapter& adapter) const override {
    for (const auto& [candidate, mode] : displays) {
      if (candidate.device_name == adapter.device_name) return mode;
    }
    return std::nullopt;
  }
  std::optional<std::u16string> ui_language_locale_name() const override { return locale; }
  std::optional<OsVersion> os_version() const override { return version; }
};

TEST(DeviceInfo, ReleaseNames) {
  constexpr std::uint8_t kServer = 3;
  struct Case {
    OsVersion version;
    const char* release;
  };
  // The fourth number is the product type, and other values than 1 (workstation) give "Server"
  // whatever the version, as 6.1 with type 2 shows. Windows 10 and 11 share 10.0 and are told
  // apart by the build: 21999 is still "10", 22000 is "11". A version without a name of its own
  // falls back to "major.minor", here "6.0".
  for (const auto& c : {Case{{6, 1, 7601, 1}, "7"}, Case{{6, 2, 9200, 1}, "8"}, Case{{6, 3, 9600, 1}, "8.1"},
                        Case{{10, 0, 19045, 1}, "10"}, Case{{10, 0, 21999, 1}, "10"}, Case{{10, 0, 22000, 1}, "11"},
                        Case{{10, 0, 26100, kServer}, "Server"}, Case{{6, 1, 7601, 2}, "Server"},
                        Case{{6, 0, 6002, 1}, "6.0"}}) {
    EXPECT_EQ(windows_release_name(c.version), c.release) << c.version.major << "." << c.version.minor << " "
                                                          << c.version.build;
  }
}

TEST(DeviceInfo, FirstPrimaryAdapterGivesTheScreenSize) {
  const auto primary = platform::kDisplayDevicePrimaryDevice;
  ScriptedSystem system;
  system.locale = u"ru-RU";
  system.version = OsVersion{10, 0, 22631, platform::kVerNtWorkstation};
  // A is listed first but lacks the primary flag. B has the flag together with another bit, so the
  // flag must be tested as a bit and not by equality. C is primary too but comes later and is
  // ignored.
  system.displays = {{{u"A", 1}, DisplayMode{800, 600}}, {{u"B", primary | 1}, DisplayMode{2560, 1440}},
                     {{u"C", primary}, DisplayMode{1024, 768}}};
  const DeviceInfo device = build_device_info(system);
  EXPECT_EQ(device, (DeviceInfo{2560, 1440, "ru-RU", "10.0.22631", "11"}));

  // A primary adapter whose mode is unusable ends the search: no size at all.
  system.displays = {{{u"A", primary}, DisplayMode{0, 1080}}, {{u"B", primary}, DisplayMode{1920, 1080}}};
  // The zero width of A voids its height of 1080 as well, and the usable mode of B is not tried.
  EXPECT_FALSE(build_device_info(system).screen_width.has_value());
  system.displays = {{{u"A", primary}, std::nullopt}};
  EXPECT_FALSE(build_device_info(system).screen_height.has_value());

  // No primary adapter among the first 64.
  system.displays.clear();
  // These fill indexes 0 to 69 without a primary flag, so the primary adapter added next sits at
  // index 70, past the range searched. The names differ because modes are looked up by name.
  for (int i = 0; i < 70; ++i) system.displays.push_back({{std::u16string(1, static_cast<char16_t>(u'a' + i)), 0}, DisplayMode{1, 1}});
  system.displays.push_back({{u"late", primary}, DisplayMode{1920, 1080}});
  EXPECT_FALSE(build_device_info(system).screen_width.has_value());

  // Unknown parts are left out; a broken locale name too.
  ScriptedSystem bare;
  // A lone high surrogate has no UTF-8 form, so the locale is left out instead of failing the
  // whole description.
  bare.locale = std::u16string(1, u'\xD800');
  EXPECT_EQ(build_device_info(bare), DeviceInfo{});
}

// The marker makes a failed read show up as a mismatch in the comparison instead of an exception.
std::string read_text(const std::filesystem::path& path) { return read_file(path).value_or("<unreadable>"); }

// Binary mode keeps a line feed as one byte on Windows, which the exact content checks need. The
// temporary stream is closed at the end of its statement, so the file is complete on return.
void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Both missing folder levels are created on the way. The second call must return the same id, so
// it reads the file instead of making another.
TEST(DeviceId, CreatedOnceAndThenReadBack) {
  testing::TempFolder temp;
  const auto folder = temp.path() / "Velutrin/Telemetry";
  const auto id = load_or_create_device_id(folder);
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(id->size(), 36U);
  EXPECT_EQ(read_text(folder / "device-id"), *id);  // no line end
  EXPECT_EQ(load_or_create_device_id(folder), id);
#ifndef _WIN32
  // The folders made for the id are checked as well as the file: group and others get no
  // permission bits on them.
  for (const auto& made : {folder / "device-id", folder, folder.parent_path()}) {
    const auto permissions = std::filesystem::status(made).permissions();
    EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << made;
  }
#endif
}

// Cyrillic letters and the C with caron do not share a Windows code page, so a conversion through
// the code page would lose part of the name. The path has to stay Unicode from the UTF-8 text to
// the file.
TEST(DeviceId, FolderUnderALocalAppDataWithLettersOutsideTheCodePage) {
  testing::TempFolder temp;
  const auto profile = temp.path() / path_from_utf8("Иван Čapek");
  const auto id = load_or_create_device_id(device_id_folder(path_to_utf8(profile)));
  ASSERT_TRUE(id.has_value()) << id.error();
  EXPECT_EQ(read_text(profile / "Velutrin" / "Telemetry" / "device-id"), *id);
}

TEST(DeviceId, ExistingContentIsUsedExactlyAsWritten) {
  struct Case {
    std::string content;
    bool accepted;
  };
  // An empty file counts as having no id yet and gets a new one. Upper case, braces, the urn
  // prefix and missing hyphens are accepted and returned unchanged, not normalized. A trailing
  // line feed is enough for a refusal, because the whole content must be the id.
  for (const auto& c : {Case{"", true}, Case{"0F0E0D0C-0B0A-4908-8706-050403020100", true},
                        Case{"{0f0e0d0c-0b0a-4908-8706-050403020100}", true},
                        Case{"urn:uuid:0f0e0d0c-0b0a-4908-8706-050403020100", true},
                        Case{"0f0e0d0c0b0a49088706050403020100", true},
                        Case{"0f0e0d0c-0b0a-4908-8706-050403020100\n", false}, Case{"not an id", false}}) {
    testing::TempFolder temp;
    write_text(temp.path() / "device-id", c.content);
    const auto id = load_or_create_device_id(temp.path());
    if (!c.accepted) {
      ASSERT_FALSE(id.has_value()) << c.content;
      EXPECT_EQ(id.error(), kInvalidDeviceIdError);
      EXPECT_EQ(read_text(temp.path() / "device-id"), c.content);  // never repaired
      continue;
    }
    ASSERT_TRUE(id.has_value()) << c.content;
    if (c.content.empty()) {
      EXPECT_EQ(id->size(), 36U);
    } else {
      EXPECT_EQ(*id, c.content);
    }
  }
}

TEST(DeviceId, ConcurrentStartsAgreeOnOneId) {
  testing::TempFolder temp;
  std::vector<std::string> ids(8);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of a vector that is already at full size, so no lock
  // is needed; the joins come before the results are read.
  for (auto& id : ids) threads.emplace_back([&] { id = load_or_create_device_id(temp.path()).value_or("error"); });
  for (auto& thread : threads) thread.join();
  for (const auto& id : ids) EXPECT_EQ(id, ids.front());
  // If every call failed, all the results would be "error" and still equal; the length rules that
  // out.
  EXPECT_EQ(ids.front().size(), 36U);
}

}  // namespace
}  // namespace velutrin::statistics
