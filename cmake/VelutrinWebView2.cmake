# The WebView2 SDK from NuGet (scripts/setup.d/35-nuget.sh fills the folder):
# its C++ headers and WebView2Loader.dll, which finds the system's web view
# runtime. Defines the IMPORTED target `velutrin_webview2` (Windows only) and
# `velutrin_webview2_copy_beside(target)`, which ships the loader beside an
# executable. The package's static loader is an MSVC library the GNU linker
# cannot take, so the DLL is linked through an import library made here.

include_guard(GLOBAL)
include(VelutrinImportLibrary)

set(VELUTRIN_NUGET_PACKAGES "${PROJECT_SOURCE_DIR}/.deps/nuget/packages" CACHE PATH
    "Folder of the NuGet packages of the Windows build, filled by scripts/setup")
set(VELUTRIN_WEBVIEW2_VERSION 1.0.3719.77)

set(_wv2_root "${VELUTRIN_NUGET_PACKAGES}/microsoft.web.webview2/${VELUTRIN_WEBVIEW2_VERSION}/build/native")
set(_wv2_loader "${_wv2_root}/x64/WebView2Loader.dll")
foreach(_wv2_file "${_wv2_root}/include/WebView2.h" "${_wv2_loader}")
  if(NOT EXISTS "${_wv2_file}")
    message(FATAL_ERROR "The WebView2 SDK is missing (${_wv2_file}). Run scripts/setup "
                        "(or scripts/setup.d/35-nuget.sh <repo>) first.")
  endif()
endforeach()

# WebView2.h names a system header with capitals ("EventToken.h") that the
# MinGW headers spell in lower case; a forwarding header bridges the two on a
# case-sensitive file system.
set(_wv2_compat "${CMAKE_BINARY_DIR}/webview2/include")
file(MAKE_DIRECTORY "${_wv2_compat}")
file(WRITE "${_wv2_compat}/EventToken.h" "#include <eventtoken.h>\n")

set(_wv2_implib "${CMAKE_BINARY_DIR}/webview2/libWebView2Loader.dll.a")
velutrin_mingw_import_library("${_wv2_loader}" WebView2Loader.dll "${_wv2_implib}")

add_library(velutrin_webview2 SHARED IMPORTED GLOBAL)
set_target_properties(velutrin_webview2 PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_wv2_root}/include;${_wv2_compat}"
  INTERFACE_INCLUDE_DIRECTORIES "${_wv2_root}/include;${_wv2_compat}"
  IMPORTED_LOCATION "${_wv2_loader}"
  IMPORTED_IMPLIB "${_wv2_implib}")

set(VELUTRIN_WEBVIEW2_LOADER_FILE "${_wv2_loader}" CACHE INTERNAL "")

function(velutrin_webview2_copy_beside target)
  velutrin_copy_beside(${target} "${VELUTRIN_WEBVIEW2_LOADER_FILE}")
endfunction()
