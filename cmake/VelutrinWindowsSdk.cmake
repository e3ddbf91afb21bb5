# The Windows SDK's WinRT headers from NuGet (scripts/setup.d/35-nuget.sh),
# made to fit MinGW in the build tree by make_winrt_headers.sh. Defines the
# INTERFACE target `velutrin_winrt_headers` (Windows only) for the few
# sources that speak to WinRT classes; nothing else sees these headers, so
# they never stand in for MinGW's own.

include_guard(GLOBAL)

set(VELUTRIN_NUGET_PACKAGES "${PROJECT_SOURCE_DIR}/.deps/nuget/packages" CACHE PATH
    "Folder of the NuGet packages of the Windows build, filled by scripts/setup")
set(VELUTRIN_WINDOWS_SDK_PACKAGE_VERSION 10.0.26100.9169)
set(VELUTRIN_WINDOWS_SDK_VERSION 10.0.26100.0)

set(_sdk_include
    "${VELUTRIN_NUGET_PACKAGES}/microsoft.windows.sdk.cpp/${VELUTRIN_WINDOWS_SDK_PACKAGE_VERSION}/c/Include/${VELUTRIN_WINDOWS_SDK_VERSION}")
if(NOT EXISTS "${_sdk_include}/winrt/windows.media.ocr.h")
  message(FATAL_ERROR "The Windows SDK package is missing (${_sdk_include}). Run scripts/setup "
                      "(or scripts/setup.d/35-nuget.sh <repo>) first.")
endif()

set(_winrt "${CMAKE_BINARY_DIR}/winrt-headers")
set(_winrt_stamp "${_winrt}/.made-from")
set(_winrt_source "${_sdk_include} ${PROJECT_SOURCE_DIR}/cmake/make_winrt_headers.sh")
file(SHA256 "${PROJECT_SOURCE_DIR}/cmake/make_winrt_headers.sh" _winrt_script_hash)
set(_winrt_wanted "${_sdk_include} ${_winrt_script_hash}")
set(_winrt_made "")
if(EXISTS "${_winrt_stamp}")
  file(READ "${_winrt_stamp}" _winrt_made)
endif()
if(NOT _winrt_made STREQUAL _winrt_wanted)
  message(STATUS "Making the WinRT headers of the Windows SDK fit MinGW")
  execute_process(COMMAND bash "${PROJECT_SOURCE_DIR}/cmake/make_winrt_headers.sh" "${_sdk_include}" "${_winrt}"
                  RESULT_VARIABLE _winrt_rc)
  if(NOT _winrt_rc EQUAL 0)
    message(FATAL_ERROR "make_winrt_headers.sh failed for ${_sdk_include}")
  endif()
  file(WRITE "${_winrt_stamp}" "${_winrt_wanted}")
endif()

add_library(velutrin_winrt_headers INTERFACE)
target_include_directories(velutrin_winrt_headers SYSTEM BEFORE INTERFACE "${_winrt}/names" "${_winrt}/fixed")
# The SDK's headers use E_BOUNDS, which MinGW's headers do not define.
target_compile_definitions(velutrin_winrt_headers INTERFACE "E_BOUNDS=static_cast<HRESULT>(0x8000000BUL)")
target_link_libraries(velutrin_winrt_headers INTERFACE runtimeobject ole32)
