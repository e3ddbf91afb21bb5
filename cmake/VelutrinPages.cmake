# The pages inside the program: the built pages folder (ui/dist) when it
# exists, else the placeholder set of src/shell, compressed with brotli by
# embed_pages.mjs into a generated C++ source.

set(VELUTRIN_PAGES_DIR "" CACHE PATH "Built pages to embed (default: ui/dist when built, else placeholders)")
set(VELUTRIN_PACKAGE_AUTHORS "Velutrin developers" CACHE STRING "Author text of the package information")
set(VELUTRIN_PACKAGE_DESCRIPTION "Typing assistant for the Windows tray" CACHE STRING
    "One-line description of the package information")

find_program(VELUTRIN_NODE node REQUIRED)

function(velutrin_link_brotli target)
  if(VELUTRIN_LINUX)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
    target_link_libraries(${target} PUBLIC PkgConfig::BROTLIDEC)
    target_compile_definitions(${target} PRIVATE VELUTRIN_HAVE_BROTLI=1)
  endif()
  target_compile_definitions(${target} PRIVATE
    "VELUTRIN_PACKAGE_AUTHORS=\"${VELUTRIN_PACKAGE_AUTHORS}\""
    "VELUTRIN_PACKAGE_DESCRIPTION=\"${VELUTRIN_PACKAGE_DESCRIPTION}\"")
endfunction()

# velutrin_embed_pages(target): a library holding embedded_pages().
function(velutrin_embed_pages target)
  set(pages "${VELUTRIN_PAGES_DIR}")
  if(NOT pages)
    if(EXISTS "${PROJECT_SOURCE_DIR}/ui/dist/index.html")
      set(pages "${PROJECT_SOURCE_DIR}/ui/dist")
    else()
      set(pages "${PROJECT_SOURCE_DIR}/src/shell/placeholder_pages")
    endif()
  endif()
  # Watch both folders, so building the pages later switches the source.
  file(GLOB_RECURSE page_files CONFIGURE_DEPENDS "${pages}/*" "${PROJECT_SOURCE_DIR}/ui/dist/*.html")
  set(generated "${CMAKE_BINARY_DIR}/generated/shell/embedded_pages.cpp")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${VELUTRIN_NODE}" "${PROJECT_SOURCE_DIR}/src/shell/embed_pages.mjs" "${pages}" "${generated}"
    DEPENDS "${PROJECT_SOURCE_DIR}/src/shell/embed_pages.mjs" ${page_files}
    COMMENT "Embedding the pages of ${pages}"
    VERBATIM)
  velutrin_library(${target} SOURCES "${generated}" DEPS velutrin_common)
  message(STATUS "Embedded pages: ${pages}")
endfunction()
