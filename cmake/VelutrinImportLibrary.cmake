# Import libraries for the GNU linker, made from a prebuilt DLL's export table
# with the MinGW tools: packages built for MSVC ship DLLs whose import
# libraries the GNU linker does not take.

include_guard(GLOBAL)

# velutrin_mingw_import_library(<dll> <dll name> <output library>)
function(velutrin_mingw_import_library dll dll_name output)
  find_program(VELUTRIN_GENDEF gendef REQUIRED)
  find_program(VELUTRIN_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
  get_filename_component(_folder "${output}" DIRECTORY)
  get_filename_component(_stem "${output}" NAME_WE)
  set(_def "${_folder}/${_stem}.def")
  file(MAKE_DIRECTORY "${_folder}")
  if(NOT EXISTS "${output}" OR "${dll}" IS_NEWER_THAN "${output}")
    execute_process(COMMAND "${VELUTRIN_GENDEF}" - "${dll}"
                    OUTPUT_FILE "${_def}" RESULT_VARIABLE _rc ERROR_QUIET)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "gendef could not read the exports of ${dll}")
    endif()
    execute_process(COMMAND "${VELUTRIN_DLLTOOL}" --input-def "${_def}"
                            --dllname "${dll_name}" --output-lib "${output}"
                    RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "dlltool could not make the import library of ${dll}")
    endif()
  endif()
endfunction()

# velutrin_copy_beside(<target> <file>): Windows finds a DLL beside the
# executable that loads it.
function(velutrin_copy_beside target file)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${file}" "$<TARGET_FILE_DIR:${target}>"
    VERBATIM)
endfunction()
