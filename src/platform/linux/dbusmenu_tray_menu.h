// The tray menu data as a D-Bus menu (com.canonical.dbusmenu): the panel draws
// it and sends clicks back as events on the entries.
#pragma once

#include <libdbusmenu-glib/menuitem.h>

#include "platform/tray.h"

namespace velutrin::platform::linux_dbusmenu {

// The entry id an exported entry carries; null for a separator.
inline constexpr char tray_entry_id_key[] = "velutrin-id";

// Called with the activated entry and `data`.
using EntryActivated = void (*)(DbusmenuMenuitem* entry, guint timestamp, gpointer data);

// A new root entry (the caller owns its reference) whose children are the
// menu's entries; `on_activate` is connected to every entry's
// "item-activated".
[[nodiscard]] DbusmenuMenuitem* build_dbusmenu_tray_menu(const TrayMenu& menu, EntryActivated on_activate,
                                                         gpointer data);

// Disconnects the entries of `root` from everything connected with `data`.
void disconnect_dbusmenu_tray_menu(DbusmenuMenuitem* root, gpointer data);

}  // namespace velutrin::platform::linux_dbusmenu
