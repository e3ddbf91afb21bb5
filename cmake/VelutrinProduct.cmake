# The program as users get it: `velutrin_product(<target>)` makes the folder
# product/ in the build tree with the executable stripped of its debug
# information and the libraries it loads beside it, where it finds them, and
# keeps that information in <executable>.debug beside the build (not in
# product/), which the executable names through its debug link: put the two
# side by side to read a crash with a debugger. The build's own executable
# keeps its debug information for the tests and for debugging.
#
# Sets VELUTRIN_PRODUCT_FOLDER, VELUTRIN_PRODUCT_EXECUTABLE,
# VELUTRIN_PRODUCT_DEBUG_FILE and VELUTRIN_PRODUCT_LIBRARIES for the test of
# the product.

include_guard(GLOBAL)

function(velutrin_product target)
  cmake_parse_arguments(ARG "" "" "LIBRARIES" ${ARGN})
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "No objcopy for the product build (MinGW's x86_64-w64-mingw32-objcopy on Windows)")
  endif()
  set(_folder "${CMAKE_BINARY_DIR}/product")
  get_target_property(_output_name ${target} OUTPUT_NAME)
  if(NOT _output_name)
    set(_output_name ${target})
  endif()
  set(_file_name "${_output_name}${CMAKE_EXECUTABLE_SUFFIX}")
  set(_shipped "${_folder}/${_file_name}")
  set(_debug "${CMAKE_BINARY_DIR}/${_file_name}.debug")
  set(_copies)
  foreach(_library IN LISTS ARG_LIBRARIES)
    list(APPEND _copies COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${_library}" "${_folder}")
  endforeach()
  # Windows looks beside the executable first; Linux looks where the
  # executable says, which for the shipped one is its own folder.
  set(_search_path)
  if(NOT WIN32)
    set(_search_path COMMAND "${CMAKE_COMMAND}" "-DFILE=${_shipped}" -P
                     "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VelutrinProductRunpath.cmake")
  endif()
  # The debug link is made from the debug file's own folder, so it names the
  # file alone and carries its checksum.
  add_custom_command(
    OUTPUT "${_shipped}" "${_debug}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_folder}"
    COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "${_debug}"
    COMMAND "${CMAKE_OBJCOPY}" --strip-debug "--add-gnu-debuglink=${_file_name}.debug"
            "$<TARGET_FILE:${target}>" "${_shipped}"
    ${_search_path}
    ${_copies}
    WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
    DEPENDS ${target} ${ARG_LIBRARIES} "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/VelutrinProductRunpath.cmake"
    COMMENT "Making the product folder: ${_file_name} without debug information, beside it ${_file_name}.debug"
    VERBATIM)
  add_custom_target(velutrin_product ALL DEPENDS "${_shipped}" "${_debug}")
  set(_library_names)
  foreach(_library IN LISTS ARG_LIBRARIES)
    get_filename_component(_library_name "${_library}" NAME)
    list(APPEND _library_names "${_library_name}")
  endforeach()
  set(VELUTRIN_PRODUCT_FOLDER "${_folder}" CACHE INTERNAL "")
  set(VELUTRIN_PRODUCT_EXECUTABLE "${_file_name}" CACHE INTERNAL "")
  set(VELUTRIN_PRODUCT_DEBUG_FILE "${_debug}" CACHE INTERNAL "")
  set(VELUTRIN_PRODUCT_LIBRARIES "${_library_names}" CACHE INTERNAL "")
endfunction()
