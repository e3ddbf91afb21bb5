#include "platform/linux/gtk_tray_menu.h"

namespace velutrin::platform::linux_gtk {

std::string tray_menu_text(const std::string& label) {
  std::string text = label;
  if (const auto tab = text.find('\t'); tab != std::string::npos) text.replace(tab, 1, "    ");
  return text;
}

GdkPixbuf* tray_pixbuf(const TrayImage& image) {
  const std::size_t expected = std::size_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.rgba.size() != expected) return nullptr;
  // GdkPixbuf keeps straight alpha in RGBA order, the image's own form; the
  // bytes are copied so the pixbuf outlives the menu data.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

namespace {

// GtkImageMenuItem is the menu item that shows a picture beside its label.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
GtkWidget* picture_entry(const std::string& text, GdkPixbuf* pixbuf) {
  GtkWidget* widget = gtk_image_menu_item_new_with_label(text.c_str());
  gtk_image_menu_item_set_image(GTK_IMAGE_MENU_ITEM(widget), gtk_image_new_from_pixbuf(pixbuf));
  // Desktop settings hide menu pictures by default; these are part of the
  // entry's meaning.
  gtk_image_menu_item_set_always_show_image(GTK_IMAGE_MENU_ITEM(widget), TRUE);
  return widget;
}
#pragma GCC diagnostic pop

GdkPixbuf* icon_of(const TrayMenu& menu, const TrayMenuItem& item) {
  if (!item.icon || *item.icon >= menu.icons.size()) return nullptr;
  return tray_pixbuf(menu.icons[*item.icon]);
}

}  // namespace

GtkWidget* build_gtk_tray_menu(const TrayMenu& menu, GCallback on_activate, gpointer data) {
  GtkWidget* gtk_menu = gtk_menu_new();
  for (const auto& item : menu.items) {
    GtkWidget* widget = nullptr;
    const auto text = tray_menu_text(item.label);
    switch (item.kind) {
      case TrayMenuItem::Kind::separator:
        widget = gtk_separator_menu_item_new();
        break;
      case TrayMenuItem::Kind::check:
        widget = gtk_check_menu_item_new_with_label(text.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), item.checked ? TRUE : FALSE);
        break;
      case TrayMenuItem::Kind::entry:
        if (GdkPixbuf* pixbuf = icon_of(menu, item)) {
          widget = picture_entry(text, pixbuf);
          g_object_unref(pixbuf);  // the image holds its own reference
        } else {
          widget = gtk_menu_item_new_with_label(text.c_str());
        }
        break;
    }
    gtk_widget_set_sensitive(widget, item.enabled ? TRUE : FALSE);
    if (item.kind != TrayMenuItem::Kind::separator) {
      g_object_set_data_full(G_OBJECT(widget), tray_entry_id_key, g_strdup(item.id.c_str()), g_free);
      g_signal_connect(widget, "activate", on_activate, data);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), widget);
  }
  gtk_widget_show_all(gtk_menu);
  return gtk_menu;
}

}  // namespace velutrin::platform::linux_gtk
