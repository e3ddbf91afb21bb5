// The tray menu data as a GTK menu: the status icon that stands in where no
// notification-area host runs opens it, the tests read its widgets.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/tray.h"

namespace velutrin::platform::linux_gtk {

// The entry id a menu item carries; null for a separator.
inline constexpr char tray_entry_id_key[] = "velutrin-id";

// The label as a GTK menu shows it: menus here have no shortcut column, so
// the text behind the tab is set apart by spaces.
[[nodiscard]] std::string tray_menu_text(const std::string& label);

// Straight RGBA pixels as a pixbuf of its own (the image may go away); null
// for an empty or malformed image.
[[nodiscard]] GdkPixbuf* tray_pixbuf(const TrayImage& image);

// A new floating menu; `on_activate` is connected to every entry's
// "activate" with `data`, after a check entry's mark is set.
[[nodiscard]] GtkWidget* build_gtk_tray_menu(const TrayMenu& menu, GCallback on_activate, gpointer data);

}  // namespace velutrin::platform::linux_gtk
