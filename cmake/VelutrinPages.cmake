# The pages inside the program: the built pages folder (ui/dist) when it
# exists, else placeholder pages made from ui/'s entry documents with the
# stand-in scripts of src/shell, compressed with brotli by embed_pages.mjs into
# a generated C++ source.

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

# velutrin_embed_pages(target): a library holding embedded_pages(). The pages
# are, in this order of choice: VELUTRIN_PAGES_DIR; the pages of ui/ built by
# Vite into this build tree (when ui/'s packages are installed); the
# placeholder pages.
function(velutrin_embed_pages target)
  set(ui "${PROJECT_SOURCE_DIR}/ui")
  set(vite "${ui}/node_modules/vite/bin/vite.js")
  if(VELUTRIN_PAGES_DIR)
    set(pages "${VELUTRIN_PAGES_DIR}")
    file(GLOB_RECURSE page_inputs CONFIGURE_DEPENDS "${pages}/*")
  elseif(EXISTS "${vite}" AND EXISTS "${ui}/package.json")
    set(pages "${CMAKE_BINARY_DIR}/pages")
    set(stamp "${CMAKE_BINARY_DIR}/pages.stamp")
    file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS "${ui}/src/*")
    file(GLOB ui_entries CONFIGURE_DEPENDS "${ui}/*.html" "${ui}/*.ts" "${ui}/*.json")
    # The pages' key table and shortcut names are generated from the program's own.
    list(APPEND ui_entries "${PROJECT_SOURCE_DIR}/src/input/key_names.h"
                           "${PROJECT_SOURCE_DIR}/src/platform/input_types.h"
                           "${PROJECT_SOURCE_DIR}/src/input/served_shortcuts.h"
                           "${PROJECT_SOURCE_DIR}/src/hotkeys/chord_trial.h")
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND "${VELUTRIN_NODE}" "${vite}" build --outDir "${pages}" --emptyOutDir --logLevel warn
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      WORKING_DIRECTORY "${ui}"
      DEPENDS ${ui_sources} ${ui_entries}
      COMMENT "Building the pages of ui/"
      VERBATIM)
    set(page_inputs "${stamp}")
  else()
    # The entry documents of ui/ with stand-in scripts for the modules Vite
    # would have built.
    set(pages "${CMAKE_BINARY_DIR}/placeholder_pages")
    set(stamp "${CMAKE_BINARY_DIR}/placeholder_pages.stamp")
    set(stand_ins "${PROJECT_SOURCE_DIR}/src/shell/placeholder_pages/assets")
    file(GLOB placeholder_inputs CONFIGURE_DEPENDS "${ui}/*.html" "${stand_ins}/*")
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND "${VELUTRIN_NODE}" "${PROJECT_SOURCE_DIR}/src/shell/placeholder_pages.mjs" "${ui}" "${stand_ins}" "${pages}"
      COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
      DEPENDS "${PROJECT_SOURCE_DIR}/src/shell/placeholder_pages.mjs" ${placeholder_inputs}
      COMMENT "Making the placeholder pages from the entry documents of ui/"
      VERBATIM)
    set(page_inputs "${stamp}")
  endif()
  set(generated "${CMAKE_BINARY_DIR}/generated/shell/embedded_pages.cpp")
  # Windows has no brotli decoder here, and its web view takes no compressed
  # body from the program: the pages are stored as they are.
  set(store_mode "")
  if(VELUTRIN_WINDOWS)
    set(store_mode "--uncompressed")
  endif()
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${VELUTRIN_NODE}" "${PROJECT_SOURCE_DIR}/src/shell/embed_pages.mjs" "${pages}" "${generated}" ${store_mode}
    DEPENDS "${PROJECT_SOURCE_DIR}/src/shell/embed_pages.mjs" ${page_inputs}
    COMMENT "Embedding the pages of ${pages}"
    VERBATIM)
  velutrin_library(${target} SOURCES "${generated}" DEPS velutrin_common)
  message(STATUS "Embedded pages: ${pages}")
endfunction()
