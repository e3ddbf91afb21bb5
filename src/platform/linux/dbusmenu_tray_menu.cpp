/*
 * Turns the tray menu data into a one-level tree of D-Bus menu entries: a root with a child for
 * each item, in the order of the data. Labels and pictures first pass through the helpers shared
 * with the GTK menu, then are adapted to what D-Bus carries. The pointer given as `data` when
 * building is also the key for disconnecting, so both calls need the same one.
 */
#include "platform/linux/dbusmenu_tray_menu.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

#include "platform/linux/gtk_tray_menu.h"

namespace velutrin::platform::linux_dbusmenu {
namespace {

// A D-Bus menu label takes "_" as the mark of an access key; a plain one is
// written twice.
std::string dbusmenu_label(const std::string& label) {
  std::string out;
  // The tab is replaced before the doubling: "Save_as\tF2" ends as "Save__as    F2".
  for (const char c : linux_gtk::tray_menu_text(label)) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

// The entry's picture travels as PNG bytes.
void set_picture(DbusmenuMenuitem* entry, const TrayMenu& menu, const TrayMenuItem& item) {
  // The icon is an index into the menu's shared list; with two icons, index 2 is already out of
  // range and the entry stays without a picture.
  if (!item.icon || *item.icon >= menu.icons.size()) return;
  GdkPixbuf* pixbuf = linux_gtk::tray_pixbuf(menu.icons[*item.icon]);
  if (pixbuf == nullptr) return;
  gchar* png = nullptr;
  gsize size = 0;
  if (gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr) != FALSE) {
    dbusmenu_menuitem_property_set_byte_array(entry, DBUSMENU_MENUITEM_PROP_ICON_DATA,
                                              reinterpret_cast<const guchar*>(png), size);
  }
  // After a failed save `png` is still null, which g_free accepts.
  g_free(png);
  g_object_unref(pixbuf);
}

}  // namespace

DbusmenuMenuitem* build_dbusmenu_tray_menu(const TrayMenu& menu, EntryActivated on_activate, gpointer data) {
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const auto& item : menu.items) {
    DbusmenuMenuitem* entry = dbusmenu_menuitem_new();
    if (item.kind == TrayMenuItem::Kind::separator) {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL, dbusmenu_label(item.label).c_str());
      dbusmenu_menuitem_property_set_bool(entry, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled ? TRUE : FALSE);
      if (item.kind == TrayMenuItem::Kind::check) {
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE, DBUSMENU_MENUITEM_TOGGLE_CHECK);
        dbusmenu_menuitem_property_set_int(
            entry, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
            item.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
      }
      set_picture(entry, menu, item);
      // The entry owns a copy of the id, freed along with it, so a handler can read it after
      // `menu` is gone.
      g_object_set_data_full(G_OBJECT(entry), tray_entry_id_key, g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_activate), data);
    }
    dbusmenu_menuitem_child_append(root, entry);
    g_object_unref(entry);  // the root holds it now
  }
  return root;
}

void disconnect_dbusmenu_tray_menu(DbusmenuMenuitem* root, gpointer data) {
  // The list belongs to the root and must not be freed here. Direct children are enough, since the
  // builder nests nothing deeper.
  for (GList* at = dbusmenu_menuitem_get_children(root); at != nullptr; at = at->next) {
    g_signal_handlers_disconnect_by_data(at->data, data);
  }
}

}  // namespace velutrin::platform::linux_dbusmenu
