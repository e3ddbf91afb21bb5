# Which operating system the build is for, and the helpers every folder uses
# to declare its libraries, executables and tests the same way.

if(WIN32)
  set(VELUTRIN_WINDOWS ON)
  set(VELUTRIN_LINUX OFF)
else()
  set(VELUTRIN_WINDOWS OFF)
  set(VELUTRIN_LINUX ON)
endif()

set(VELUTRIN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor
    -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual -Wconversion
    -Wsign-conversion -Wnull-dereference -Wdouble-promotion -Wformat=2
    -Wimplicit-fallthrough -Werror=return-type)

# The builds the test command makes switch this on (see CMakePresets.json), so
# a new warning fails them. Only the project's own sources: generated ones
# (embedded pages, tables) stay warnings, and third-party code never gets the
# project's flags at all.
option(VELUTRIN_WARNINGS_AS_ERRORS "Fail the build on a warning in the project's own code" OFF)

function(velutrin_apply_defaults target)
  target_compile_options(${target} PRIVATE ${VELUTRIN_WARNINGS})
  if(VELUTRIN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" OUTPUT_VARIABLE absolute)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${absolute}" NORMALIZE generated)
      if(generated)
        set_property(SOURCE "${absolute}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
      endif()
    endforeach()
  endif()
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  if(VELUTRIN_WINDOWS)
    target_compile_definitions(${target} PUBLIC UNICODE _UNICODE _WIN32_WINNT=0x0A00 WINVER=0x0A00 NOMINMAX WIN32_LEAN_AND_MEAN)
  endif()
endfunction()

# velutrin_library(name SOURCES ... DEPS ...)
function(velutrin_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  velutrin_apply_defaults(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# velutrin_executable(name [WIDE_MAIN] SOURCES ... DEPS ...)
# WIDE_MAIN: on Windows the entry point is wmain (UTF-16 arguments).
function(velutrin_executable name)
  cmake_parse_arguments(ARG "WIDE_MAIN" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velutrin_apply_defaults(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  endif()
  if(VELUTRIN_WINDOWS)
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
    if(ARG_WIDE_MAIN)
      target_link_options(${name} PRIVATE -municode)
    endif()
  endif()
endfunction()

# velutrin_test(name SOURCES ... DEPS ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable registered as one CTest test. Cross-compiled
# tests run through CMAKE_CROSSCOMPILING_EMULATOR (Wine).
function(velutrin_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  velutrin_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} velutrin_gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_ENV)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENV}")
  endif()
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt,
# so a new feature folder needs no edit of a shared list.
function(velutrin_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
