// velutrin.exe carries its icon, its manifest and its version information:
// read from the built file as Explorer and the loader read them.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velutrin {
namespace {

class ExecutableResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(VELUTRIN_EXECUTABLE, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot open " << VELUTRIN_EXECUTABLE_TEXT;
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  [[nodiscard]] std::string_view resource(LPCWSTR type, LPCWSTR name) const {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module_, found)};
  }

  HMODULE module_{nullptr};
};

TEST_F(ExecutableResources, IconForExplorerTheTaskbarAndTheStartupShortcut) {
  EXPECT_FALSE(resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1)).empty());
  HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
  ASSERT_NE(icon, nullptr);
  DestroyIcon(icon);
  HICON large = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0));
  EXPECT_NE(large, nullptr);
  if (large != nullptr) DestroyIcon(large);
}

TEST_F(ExecutableResources, ManifestAsksForPerMonitorDpiThemedControlsAndNamesTheSystems) {
  const std::string_view manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("PerMonitorV2"), std::string_view::npos);
  EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string_view::npos);
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string_view::npos);
  EXPECT_NE(manifest.find("asInvoker"), std::string_view::npos);
}

TEST_F(ExecutableResources, VersionInformationFromTheBuildSettings) {
  const std::string_view block = resource(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
  ASSERT_FALSE(block.empty());
  std::string copy(block);  // VerQueryValueW wants writable memory
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), VELUTRIN_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), VELUTRIN_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), VELUTRIN_VERSION_PATCH);
  wchar_t* text = nullptr;
  ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &size));
  EXPECT_EQ(std::wstring(text), VELUTRIN_VERSION_TEXT);
  ASSERT_TRUE(VerQueryValueW(copy.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                             reinterpret_cast<void**>(&text), &size));
  EXPECT_EQ(std::wstring(text), L"Velutrin");
}

}  // namespace
}  // namespace velutrin
