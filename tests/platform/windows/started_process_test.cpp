// What a process the program starts gets from it (run under Wine): only the
// standard handles are inherited, never another inheritable handle of the
// program; and the shell's start (the update installer) runs on a worker
// thread whatever COM state that thread is in, leaving that state as it was.
// The test starts its own executable, which records that it ran.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "common/utf.h"
#include "platform/process.h"
#include "platform/shell_open.h"

namespace velutrin::platform {
namespace {

constexpr std::string_view record_option = "--record=";
constexpr std::string_view linger_option = "--linger-ms=";

// The child side: runs only when started with --record=<file>; it stays a
// while when asked, so the parent can look at what it holds.
TEST(StartedProcessChild, RecordsThatItRan) {
  std::string target;
  int linger_ms = 0;
  for (const auto& argument : ::testing::internal::GetArgvs()) {
    if (argument.starts_with(record_option)) target = argument.substr(record_option.size());
    if (argument.starts_with(linger_option)) linger_ms = std::stoi(argument.substr(linger_option.size()));
  }
  if (target.empty()) GTEST_SKIP() << "started by a test only";
  {
    std::ofstream out(target, std::ios::binary);
    out << "ran\nend\n";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(linger_ms));
}

bool recorded(const std::filesystem::path& path) {
  for (int i = 0; i < 1000; ++i) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str() == "ran\nend\n") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class StartedProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto executable = current_executable_path();
    ASSERT_TRUE(executable) << executable.error();
    self = *executable;
    // One folder per test: a started process that lingers keeps its
    // working folder from being removed.
    folder = std::filesystem::temp_directory_path() /
             ("velutrin-started-process-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::string self;
  std::filesystem::path folder;
};

TEST_F(StartedProcess, InheritsNoHandleOfTheProgramBesideTheStandardOnes) {
  // A pipe whose writing end could be inherited: while any process holds
  // that end, the pipe stays open for its reader.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, &inheritable, 0));
  SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
  const auto record = folder / "ran.txt";
  ASSERT_TRUE(start_process(self,
                            {"--gtest_filter=StartedProcessChild.*", std::string(record_option) + record.string(),
                             std::string(linger_option) + "3000"},
                            folder.string()));
  ASSERT_TRUE(recorded(record)) << "the started process did not run";
  // The child runs on for seconds; with the program's end closed, the pipe
  // has a writer only if the child took one along.
  CloseHandle(writer);
  DWORD available = 0;
  const BOOL still_open = PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr);
  const DWORD error = GetLastError();
  CloseHandle(reader);
  EXPECT_FALSE(still_open) << "the started process inherited the program's pipe";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

// The shell's start on a worker thread: it works, and the thread's COM
// state afterwards is the one it had before.
void shell_start_keeps_the_apartment(const std::string& self, const std::filesystem::path& record,
                                     bool thread_in_multithreaded_apartment) {
  const HRESULT before =
      thread_in_multithreaded_apartment ? CoInitializeEx(nullptr, COINIT_MULTITHREADED) : E_FAIL;
  const auto opened = shell_open(std::filesystem::path(utf8_to_utf16(self)),
                                 "--gtest_filter=StartedProcessChild.* \"" + std::string(record_option) +
                                     record.string() + "\"");
  EXPECT_TRUE(opened) << opened.error();
  EXPECT_TRUE(recorded(record)) << "the shell did not start the program";
  // Entering the multithreaded apartment now tells what the call left:
  // S_OK for no apartment, S_FALSE for the one the thread was in already;
  // RPC_E_CHANGED_MODE would be a single-threaded one left behind.
  const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (thread_in_multithreaded_apartment) {
    EXPECT_EQ(before, S_OK);
    EXPECT_EQ(after, S_FALSE) << "the thread's own apartment was left";
  } else {
    EXPECT_EQ(after, S_OK) << "the call left the thread in an apartment (" << after << ")";
  }
  if (SUCCEEDED(after)) CoUninitialize();
  if (SUCCEEDED(before)) CoUninitialize();
}

TEST_F(StartedProcess, TheShellStartsItFromAWorkerThreadWithoutCom) {
  std::thread worker([&] { shell_start_keeps_the_apartment(self, folder / "plain.txt", false); });
  worker.join();
}

TEST_F(StartedProcess, TheShellStartsItFromAWorkerThreadInTheMultithreadedApartment) {
  std::thread worker([&] { shell_start_keeps_the_apartment(self, folder / "mta.txt", true); });
  worker.join();
}

}  // namespace
}  // namespace velutrin::platform
