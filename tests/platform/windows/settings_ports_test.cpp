// The Windows side of the settings code's ports, under the real system (or
// Wine): DPAPI protection, the environment and known folders, the interface
// language, and the runtime directory chosen from them.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/sleeper.h"
#include "config/defaults.h"
#include "config/runtime_dir.h"
#include "config/settings_store.h"
#include "config/token_storage.h"
#include "config_test_ports.h"
#include "config/ui_language.h"
#include "platform/data_protection.h"
#include "platform/environment.h"
#include "platform/system_language.h"
#include "platform/user_data_files.h"

namespace velutrin::platform {
namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedVariable {
 public:
  // With no buffer, the first call returns the length including the terminating zero; the second
  // returns it without, so the second resize trims that zero. For "abc" the lengths are 4, then 3.
  // A variable set to an empty string gives 1, then 0, and still counts as set.
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
    if (length != 0) {
      previous_.resize(length);
      previous_.resize(GetEnvironmentVariableW(name, previous_.data(), length));
      had_previous_ = true;
    }
    SetEnvironmentVariableW(name, value);
  }
  // A null value removes the variable, so one that was unset before is unset again instead of
  // being left empty.
  ~ScopedVariable() { SetEnvironmentVariableW(name_, had_previous_ ? previous_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  // Borrowed, not copied: the string must outlive this object, because the destructor uses it
  // again.
  const wchar_t* name_;
  std::wstring previous_;
  // Tells an unset variable from one set to an empty string; previous_ is empty in both cases.
  bool had_previous_ = false;
};

TEST(Dpapi, RoundTripAndForeignData) {
  const auto protector = make_user_data_protector();
  constexpr char kRaw[] = "token \xD1\x82\0 value";  // with a zero byte
  // The explicit length keeps the zero byte inside the text and drops only the terminator, giving
  // 15 bytes; building from the pointer alone would stop at the zero, after 8.
  const std::string secret(kRaw, sizeof(kRaw) - 1);
  const auto sealed = protector->protect(secret);
  ASSERT_TRUE(sealed.has_value()) << sealed.error();
  EXPECT_EQ(sealed->find("token"), std::string::npos);
  EXPECT_EQ(protector->unprotect(*sealed), secret);
  EXPECT_EQ(protector->unprotect("not a protected blob"), std::nullopt);
  EXPECT_EQ(protector->unprotect(""), std::nullopt);
}

TEST(Dpapi, SettingsTokenThroughTheFile) {
  const auto protector = make_user_data_protector();
  const auto language = make_system_language();
  SystemSleeper sleeper;
  const auto folder = std::filesystem::temp_directory_path() / ("velutrin-dpapi-" + std::to_string(GetCurrentProcessId()));
  {
    config::SettingsStore store(folder, *language, *protector, sleeper);
    config::AppConfig saved = store.default_config();
    saved.general.api_token = "account-token";
    ASSERT_TRUE(config::testing::write_record(store, saved).has_value());
    const auto text = read_user_data_file(store.settings_path(), config::kSettingsFileMaxBytes);
    ASSERT_TRUE(text.has_value()) << text.error();
    // The token must be absent as plain text and the marker present; load() then has to turn the
    // stored form back into the original token.
    EXPECT_EQ(text->find("account-token"), std::string::npos);
    EXPECT_NE(text->find(config::kProtectedTokenMarker), std::string::npos);
    EXPECT_EQ(store.load().general.api_token, "account-token");
  }
  std::filesystem::remove_all(folder);
}

TEST(Environment, VariablesSetEmptyAndUnset) {
  const Environment& environment = system_environment();
  {
    const ScopedVariable set(L"VELUTRIN_TEST_VARIABLE", L"C:\\Данные\\ü ");
    EXPECT_EQ(environment.variable("VELUTRIN_TEST_VARIABLE"), "C:\\Данные\\ü ");
  }
  {
    const ScopedVariable empty(L"VELUTRIN_TEST_VARIABLE", L"");
    EXPECT_EQ(environment.variable("VELUTRIN_TEST_VARIABLE"), "");
  }
  // Both scopes have put back what they found, so this holds only if the variable was unset when
  // the test began.
  EXPECT_EQ(environment.variable("VELUTRIN_TEST_VARIABLE"), std::nullopt);
  const std::wstring long_value(5000, L'x');
  const ScopedVariable large(L"VELUTRIN_TEST_VARIABLE", long_value.c_str());
  EXPECT_EQ(environment.variable("VELUTRIN_TEST_VARIABLE")->size(), 5000U);
}

TEST(Environment, ExecutableAndKnownFolders) {
  const Environment& environment = system_environment();
  const auto executable = environment.executable_path();
  ASSERT_TRUE(executable.has_value());
  EXPECT_EQ(executable->filename().wstring(), L"windows_settings_ports_tests.exe");
  for (const KnownFolder folder :
       {KnownFolder::local_app_data, KnownFolder::roaming_app_data, KnownFolder::profile, KnownFolder::startup}) {
    const auto path = environment.known_folder(folder);
    ASSERT_TRUE(path.has_value());
    EXPECT_TRUE(path->is_absolute()) << path->string();
  }
}

TEST(SystemLanguage, PrimaryLanguageGivesASupportedTag) {
  const auto language = make_system_language();
  const std::string tag = config::get_system_ui_language(*language);
  EXPECT_TRUE(tag == "en" || tag == "de" || tag == "es" || tag == "ru") << tag;
  // The expected tag is worked out from the user's current interface language, so the test is not
  // tied to one particular language.
  EXPECT_EQ(tag, config::ui_language_for_lang_id(GetUserDefaultUILanguage()));
}

TEST(RuntimeDir, ChosenFromTheRealCommandLineAndEnvironment) {
  const Environment& environment = system_environment();
  const auto executable_folder = environment.executable_path()->parent_path();
  const std::vector<std::string> bare{"velutrin.exe"};
  {
    // Removing the variable for this block keeps a value set on the machine from deciding the
    // result.
    const ScopedVariable unset(L"VELUTRIN_RUNTIME_DIR", nullptr);
    EXPECT_EQ(config::choose_runtime_dir(bare, environment), executable_folder);
  }
  {
    const ScopedVariable empty(L"VELUTRIN_RUNTIME_DIR", L"");
    EXPECT_EQ(config::choose_runtime_dir(bare, environment), executable_folder);
  }
  {
    const ScopedVariable set(L"VELUTRIN_RUNTIME_DIR", L"D:\\Velutrin Данные ");
    EXPECT_EQ(config::choose_runtime_dir(bare, environment), std::filesystem::path(L"D:\\Velutrin Данные "));
    // Spaces around the option's value are dropped, whereas the variable's trailing space above is
    // kept. The option also wins over the variable, which is still set here.
    const std::vector<std::string> with_option{"velutrin.exe", "--runtime-dir=  C:\\Портативный\\data  "};
    EXPECT_EQ(config::choose_runtime_dir(with_option, environment), std::filesystem::path(L"C:\\Портативный\\data"));
    // The first option decides even when blank: the choice falls back to the variable, and the
    // folder in the second option is not used.
    const std::vector<std::string> blank_option{"velutrin.exe", "--runtime-dir= ", "--runtime-dir=C:\\other"};
    EXPECT_EQ(config::choose_runtime_dir(blank_option, environment), std::filesystem::path(L"D:\\Velutrin Данные "));
  }
}

TEST(RuntimeDir, LayoutOnTheWindowsFileSystem) {
  // The process id is in the outer folder's name and root lies one level below, so removing
  // root.parent_path() at the end clears everything. The layout code has to create both levels,
  // since neither is made beforehand.
  const auto root = std::filesystem::temp_directory_path() /
                    (L"velutrin-layout-" + std::to_wstring(GetCurrentProcessId())) / L"Данные";
  ASSERT_TRUE(config::prepare_runtime_layout(root).has_value());
  EXPECT_TRUE(std::filesystem::is_regular_file(root / "dicts" / "en_user.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(root / "history_images"));
  ASSERT_TRUE(config::ensure_file_exists(root / "dicts" / "en_user.txt").has_value());
  std::filesystem::create_directories(root / "dicts" / "folder.txt");
  // A folder already holding the name also counts as success; no regular file is required there.
  EXPECT_TRUE(config::ensure_file_exists(root / "dicts" / "folder.txt").has_value());
  std::filesystem::remove_all(root.parent_path());
}

}  // namespace
}  // namespace velutrin::platform
