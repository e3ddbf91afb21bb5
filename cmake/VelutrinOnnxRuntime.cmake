# ONNX Runtime, which runs the speech model, imported from the folder that
# scripts/setup.d/30-onnxruntime.sh fills: the prebuilt runtime library of the
# target system and the C API headers. Defines the IMPORTED target
# `velutrin_onnxruntime` and `velutrin_onnxruntime_copy_beside(target)`, which
# puts the Windows runtime DLL next to an executable so that it loads.
#
# The program loads the runtime by its file name, VELUTRIN_ONNXRUNTIME_FILE_NAME,
# when speech is first used. On Windows nothing links it: the DLL needs the
# Visual C++ runtime, which Windows does not ship, and a DLL the executable
# imports that fails to load stops the program before it starts. On Linux the
# link stays: it puts the library's folder on the program's search path.

include_guard(GLOBAL)

set(VELUTRIN_ONNXRUNTIME_ROOT "${PROJECT_SOURCE_DIR}/.deps/onnxruntime" CACHE PATH
    "Folder holding ONNX Runtime (include/, lib/linux-x64/, lib/win-x64/), filled by scripts/setup")

set(_ort_include "${VELUTRIN_ONNXRUNTIME_ROOT}/include")
if(VELUTRIN_WINDOWS)
  set(_ort_runtime "${VELUTRIN_ONNXRUNTIME_ROOT}/lib/win-x64/onnxruntime.dll")
else()
  set(_ort_runtime "${VELUTRIN_ONNXRUNTIME_ROOT}/lib/linux-x64/libonnxruntime.so.1")
endif()
foreach(_ort_file "${_ort_include}/onnxruntime_c_api.h" "${_ort_runtime}")
  if(NOT EXISTS "${_ort_file}")
    message(FATAL_ERROR "ONNX Runtime is missing (${_ort_file}). Run scripts/setup "
                        "(or scripts/setup.d/30-onnxruntime.sh <repo>) first.")
  endif()
endforeach()

if(VELUTRIN_WINDOWS)
  add_library(velutrin_onnxruntime INTERFACE IMPORTED GLOBAL)
  set(VELUTRIN_ONNXRUNTIME_FILE_NAME "onnxruntime.dll" CACHE INTERNAL "")
else()
  add_library(velutrin_onnxruntime SHARED IMPORTED GLOBAL)
  set_target_properties(velutrin_onnxruntime PROPERTIES
    IMPORTED_LOCATION "${_ort_runtime}" IMPORTED_SONAME "libonnxruntime.so.1")
  set(VELUTRIN_ONNXRUNTIME_FILE_NAME "libonnxruntime.so.1" CACHE INTERNAL "")
endif()
set_target_properties(velutrin_onnxruntime PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_ort_include}"
  INTERFACE_INCLUDE_DIRECTORIES "${_ort_include}")

set(VELUTRIN_ONNXRUNTIME_RUNTIME_FILE "${_ort_runtime}" CACHE INTERNAL "")

# Windows finds a DLL beside the executable; Linux finds the library through
# the build tree's RPATH, so there is nothing to copy there.
function(velutrin_onnxruntime_copy_beside target)
  if(VELUTRIN_WINDOWS)
    velutrin_copy_beside(${target} "${VELUTRIN_ONNXRUNTIME_RUNTIME_FILE}")
  endif()
endfunction()
