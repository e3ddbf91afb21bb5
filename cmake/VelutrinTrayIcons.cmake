# The tray menu's icons: drawn at build time by librsvg's converter from the
# pinned icon set of tools/tray-icons (installed by scripts/setup) and stored
# as PNG bytes in a generated C++ source.

find_program(VELUTRIN_RSVG_CONVERT rsvg-convert REQUIRED)

# velutrin_tray_icons(target): a library holding tray_icon_png().
function(velutrin_tray_icons target)
  set(tool "${PROJECT_SOURCE_DIR}/tools/tray-icons")
  set(icon_set "${tool}/node_modules/lucide-static/icons")
  if(NOT EXISTS "${icon_set}")
    message(FATAL_ERROR "The tray icon set is not installed (${icon_set}): run scripts/setup")
  endif()
  set(generated "${CMAKE_BINARY_DIR}/generated/shell/tray_icon_pngs.cpp")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${VELUTRIN_NODE}" "${tool}/render_tray_icons.mjs" "${icon_set}" "${VELUTRIN_RSVG_CONVERT}"
            "${CMAKE_BINARY_DIR}/generated/shell/tray_icons" "${generated}"
    DEPENDS "${tool}/render_tray_icons.mjs" "${tool}/package-lock.json"
    COMMENT "Drawing the tray menu's icons"
    VERBATIM)
  velutrin_library(${target} SOURCES "${generated}" tray_icons.cpp DEPS velutrin_common velutrin_png)
endfunction()
