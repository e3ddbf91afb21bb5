# Third-party dependencies. Everything comes from Debian packages installed by
# scripts/setup (or the npm registry); nothing is downloaded at build time.

find_package(Threads REQUIRED)

# Header-only libraries (nlohmann-json, cpp-httplib, stb) are reached through
# a folder of links in the build tree, so the cross compiler sees exactly these
# headers and never the rest of the host's /usr/include.
set(VELUTRIN_HEADER_LINKS "${CMAKE_BINARY_DIR}/header_links")
file(MAKE_DIRECTORY "${VELUTRIN_HEADER_LINKS}")
foreach(entry nlohmann httplib.h stb)
  if(EXISTS "/usr/include/${entry}" AND NOT EXISTS "${VELUTRIN_HEADER_LINKS}/${entry}")
    file(CREATE_LINK "/usr/include/${entry}" "${VELUTRIN_HEADER_LINKS}/${entry}" SYMBOLIC)
  endif()
endforeach()
add_library(velutrin_header_only INTERFACE)
target_include_directories(velutrin_header_only SYSTEM INTERFACE "${VELUTRIN_HEADER_LINKS}" "${CMAKE_BINARY_DIR}/generated")

if(VELUTRIN_BUILD_TESTS)
  if(VELUTRIN_WINDOWS)
    # Debian ships GoogleTest as source; build it with the cross compiler.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    add_library(velutrin_gtest_main INTERFACE)
    target_link_libraries(velutrin_gtest_main INTERFACE gmock gtest gtest_main)
  else()
    find_package(GTest REQUIRED)
    add_library(velutrin_gtest_main INTERFACE)
    target_link_libraries(velutrin_gtest_main INTERFACE GTest::gmock GTest::gtest GTest::gtest_main)
  endif()
endif()

if(VELUTRIN_LINUX)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
