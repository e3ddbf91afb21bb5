// Libraries loaded on first use through the program's library search path:
// one that loads gives its functions, and one that is not there says so as
// the library itself missing, which its caller turns into its own remedy.
#include "platform/program_library.h"

#include <gtest/gtest.h>

namespace velutrin::platform {
namespace {

TEST(ProgramLibrary, ALoadedLibraryGivesItsFunctions) {
  const auto library = load_program_library("libc.so.6");
  ASSERT_TRUE(library) << library.error().text;
  EXPECT_NE((*library)->symbol("getpid"), nullptr);
  EXPECT_EQ((*library)->symbol("velutrin_no_such_function"), nullptr);
}

TEST(ProgramLibrary, AMissingLibraryIsToldFromOneItNeeds) {
  const auto library = load_program_library("libvelutrin-no-such-library.so.1");
  ASSERT_FALSE(library);
  EXPECT_EQ(library.error().kind, LibraryLoadError::Kind::library_missing);
  EXPECT_NE(library.error().text.find("libvelutrin-no-such-library.so.1"), std::string::npos) << library.error().text;
}

}  // namespace
}  // namespace velutrin::platform
