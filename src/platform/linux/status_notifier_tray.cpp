// The Linux tray icon: a StatusNotifierItem of our own on the session bus,
// with its menu exported through libdbusmenu. The item answers Activate, so a
// left click on the icon reaches the program as it does on Windows (an
// indicator library exports no such event). Where no notification-area host
// runs, an XEmbed status icon stands in until one starts; where the item
// cannot be put on a session bus at all, the stand-in shows for good and the
// log says why.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/log.h"
#include "platform/linux/dbusmenu_tray_menu.h"
#include "platform/linux/gtk_tray_menu.h"
#include "platform/linux/status_notifier_pixmap.h"
#include "platform/tray.h"

namespace velutrin::platform {
namespace {

constexpr char item_path[] = "/StatusNotifierItem";
constexpr char menu_path[] = "/StatusNotifierItem/Menu";
constexpr char watcher_name[] = "org.kde.StatusNotifierWatcher";
constexpr char watcher_path[] = "/StatusNotifierWatcher";
constexpr char item_title[] = "Velutrin";
constexpr char item_xml[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

class StatusNotifierTray final : public Tray {
 public:
  explicit StatusNotifierTray(Host& host) : host_(host) {}
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;

  // The tray ends on the thread that ran the event loop, after it: every
  // source that could call back into this object is removed here.
  ~StatusNotifierTray() override {
    if (cancellable_ != nullptr) {
      g_cancellable_cancel(cancellable_);
      g_object_unref(cancellable_);
    }
    if (watcher_watch_ != 0) g_bus_unwatch_name(watcher_watch_);
    if (name_owner_ != 0) g_bus_unown_name(name_owner_);
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    // A click the menu server has queued must not reach this object.
    if (menu_root_ != nullptr) {
      linux_dbusmenu::disconnect_dbusmenu_tray_menu(menu_root_, this);
      g_object_unref(menu_root_);
    }
    if (menu_server_ != nullptr) g_object_unref(menu_server_);
    if (status_icon_ != nullptr) {
      g_signal_handlers_disconnect_by_data(status_icon_, this);
      g_object_unref(status_icon_);
    }
    drop_gtk_menu();
    if (connection_ != nullptr) g_object_unref(connection_);
  }

  Status create(TraySpec spec) override {
    spec_ = std::move(spec);
    created_ = true;
    pixmap_ = linux_sni::argb32_network_order(spec_.image);
    if (auto exported = export_item(); !exported) {
      // The icon still shows, in the notification area's older form.
      log_line("tray: " + exported.error() + "; the XEmbed status icon stands in");
      rebuild_menu(spec_.menu);
      show_status_icon(true);
      return ok();
    }
    rebuild_menu(spec_.menu);
    // Panels know an item by a bus name of this form; it is registered with
    // the watcher once both the name and a watcher are there.
    const auto name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    name_owner_ = g_bus_own_name_on_connection(connection_, name.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                               &StatusNotifierTray::on_name_acquired, nullptr, this, nullptr);
    watcher_watch_ = g_bus_watch_name_on_connection(connection_, watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                    &StatusNotifierTray::on_watcher_appeared,
                                                    &StatusNotifierTray::on_watcher_vanished, this, nullptr);
    return ok();
  }

  [[nodiscard]] bool exists() const override { return created_; }

  Status set_menu(TrayMenu menu) override {
    if (!created_) return fail("tray icon not found");
    // GLib's objects belong to the UI thread while its loop runs: a change
    // from another thread (the apply step on a command worker) is made there.
    if (!host_.is_ui_thread()) {
      return host_.run_on_ui([this, menu = std::move(menu)]() mutable { rebuild_menu(std::move(menu)); });
    }
    rebuild_menu(std::move(menu));
    return ok();
  }

 private:
  void rebuild_menu(TrayMenu menu) {
    spec_.menu = std::move(menu);
    if (menu_server_ != nullptr) {
      if (menu_root_ != nullptr) g_object_unref(menu_root_);
      menu_root_ = linux_dbusmenu::build_dbusmenu_tray_menu(spec_.menu, &StatusNotifierTray::on_entry_activated, this);
      dbusmenu_server_set_root(menu_server_, menu_root_);
    }
    // The GTK menu serves the stand-in icon and a host that asks the item to
    // show its menu itself.
    drop_gtk_menu();
    gtk_menu_ = linux_gtk::build_gtk_tray_menu(spec_.menu, G_CALLBACK(&StatusNotifierTray::on_gtk_entry), this);
    g_object_ref_sink(gtk_menu_);
  }

  // The bus GLib finds by itself: the one the variable names, else the
  // user's bus at $XDG_RUNTIME_DIR/bus. Without either, no bus daemon is
  // started for the icon's sake (GLib's last resort would).
  static bool session_bus_known() {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) return false;
    gchar* path = g_build_filename(runtime, "bus", nullptr);
    const bool found = g_file_test(path, G_FILE_TEST_EXISTS) == TRUE;
    g_free(path);
    return found;
  }

  // The item and its menu on the session bus; the registration with a
  // panel's watcher follows once both the name and a watcher are there.
  Status export_item() {
    if (!session_bus_known()) return fail("no session bus (neither DBUS_SESSION_BUS_ADDRESS nor $XDG_RUNTIME_DIR/bus)");
    GError* error = nullptr;
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (connection_ == nullptr) return failed("cannot reach the session bus", error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(item_xml, nullptr);
    static const GDBusInterfaceVTable vtable{&StatusNotifierTray::on_method, &StatusNotifierTray::on_property,
                                             nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_, item_path, node->interfaces[0], &vtable, this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (registration_ == 0) return failed("cannot export the tray icon", error);
    cancellable_ = g_cancellable_new();
    menu_server_ = dbusmenu_server_new(menu_path);
    return ok();
  }

  static Status failed(const std::string& what, GError* error) {
    std::string text = what;
    if (error != nullptr) {
      text += std::string(": ") + error->message;
      g_error_free(error);
    }
    return fail(text);
  }

  void drop_gtk_menu() {
    if (gtk_menu_ == nullptr) return;
    gtk_widget_destroy(gtk_menu_);
    g_object_unref(gtk_menu_);
    gtk_menu_ = nullptr;
  }

  void report(TrayIconEvent event) const {
    if (spec_.on_icon) spec_.on_icon(event);
  }

  // A click as Windows reports it: the press, then the release.
  void report_click(TrayIconEvent::Button button) const {
    report({TrayIconEvent::Kind::click, button, false});
    report({TrayIconEvent::Kind::click, button, true});
  }

  void report_entry(const char* id) const {
    // A check entry's mark follows the saved state, which the rebuild after
    // the toggle sets.
    if (id != nullptr && spec_.on_menu) spec_.on_menu(id);
  }

  // The menu opens without a triggering event of this process (the click
  // happened in the panel): beside the stand-in icon, else at the pointer.
  void show_gtk_menu(bool beside_status_icon, guint button, guint32 time) const {
    if (gtk_menu_ == nullptr) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    gtk_menu_popup(GTK_MENU(gtk_menu_), nullptr, nullptr, beside_status_icon ? gtk_status_icon_position_menu : nullptr,
                   beside_status_icon ? status_icon_ : nullptr, button, time);
#pragma GCC diagnostic pop
  }

  // --- the item on the bus ---
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    // Answer first: the program's handler may open a window, and the panel
    // waits for the reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    const std::string name = method;
    if (name == "Activate") {
      self->report_click(TrayIconEvent::Button::left);
    } else if (name == "SecondaryActivate") {
      self->report_click(TrayIconEvent::Button::middle);
    } else if (name == "ContextMenu") {
      self->report_click(TrayIconEvent::Button::right);
      self->show_gtk_menu(false, 0, GDK_CURRENT_TIME);
    }
    // Scroll has no meaning for this icon.
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                               GError**, gpointer data) {
    const auto* self = static_cast<const StatusNotifierTray*>(data);
    const std::string name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->spec_.id.c_str());
    if (name == "Title") return g_variant_new_string(item_title);
    if (name == "Status") return g_variant_new_string("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return self->icon_pixmaps();
    if (name == "AttentionIconPixmap" || name == "OverlayIconPixmap") return no_pixmaps();
    if (name == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), item_title, "");
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "Menu") return g_variant_new_object_path(menu_path);
    return g_variant_new_string("");  // the icon names: the pixmap is the icon
  }

  [[nodiscard]] GVariant* icon_pixmaps() const {
    if (pixmap_.empty()) return no_pixmaps();
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap_.data(), pixmap_.size(), 1);
    GVariant* one = g_variant_new("(ii@ay)", static_cast<gint32>(spec_.image.width),
                                  static_cast<gint32>(spec_.image.height), bytes);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
  }

  // --- registration with the panel's watcher ---
  static void on_name_acquired(GDBusConnection*, const gchar* name, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    self->bus_name_ = name;
    self->register_with_watcher();
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    self->watcher_present_ = true;
    self->register_with_watcher();
  }

  // No panel shows the item (none yet, or it ended): the stand-in icon shows
  // until a watcher appears.
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    self->watcher_present_ = false;
    self->show_status_icon(true);
  }

  void register_with_watcher() {
    if (!watcher_present_ || bus_name_.empty()) return;
    g_dbus_connection_call(connection_, watcher_name, watcher_path, watcher_name, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
                           &StatusNotifierTray::on_registered, this);
  }

  static void on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) g_variant_unref(reply);
    // Cancelled: the tray has ended and `data` is gone.
    if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;
    }
    auto* self = static_cast<StatusNotifierTray*>(data);
    self->show_status_icon(error != nullptr);
    if (error != nullptr) g_error_free(error);
  }

  // --- the stand-in: an XEmbed status icon ---
  void show_status_icon(bool visible) {
    if (!visible) {
      if (status_icon_ != nullptr) set_status_icon_visible(false);
      return;
    }
    if (status_icon_ == nullptr) {
      GdkPixbuf* pixbuf = linux_gtk::tray_pixbuf(spec_.image);
      if (pixbuf == nullptr || gdk_display_get_default() == nullptr) {
        if (pixbuf != nullptr) g_object_unref(pixbuf);
        return;
      }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      status_icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
      gtk_status_icon_set_title(status_icon_, item_title);
      gtk_status_icon_set_tooltip_text(status_icon_, item_title);
#pragma GCC diagnostic pop
      g_object_unref(pixbuf);
      g_signal_connect(status_icon_, "activate", G_CALLBACK(&StatusNotifierTray::on_status_icon_activate), this);
      g_signal_connect(status_icon_, "popup-menu", G_CALLBACK(&StatusNotifierTray::on_status_icon_menu), this);
    }
    set_status_icon_visible(true);
  }

  void set_status_icon_visible(bool visible) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    gtk_status_icon_set_visible(status_icon_, visible ? TRUE : FALSE);
#pragma GCC diagnostic pop
  }

  static void on_status_icon_activate(GtkStatusIcon*, gpointer data) {
    static_cast<StatusNotifierTray*>(data)->report_click(TrayIconEvent::Button::left);
  }

  static void on_status_icon_menu(GtkStatusIcon*, guint button, guint time, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    self->report({TrayIconEvent::Kind::click, TrayIconEvent::Button::right, true});
    self->show_gtk_menu(true, button, time);
  }

  // --- menu entries ---
  static void on_entry_activated(DbusmenuMenuitem* entry, guint, gpointer data) {
    static_cast<StatusNotifierTray*>(data)->report_entry(
        static_cast<const char*>(g_object_get_data(G_OBJECT(entry), linux_dbusmenu::tray_entry_id_key)));
  }

  static void on_gtk_entry(GtkMenuItem* widget, gpointer data) {
    static_cast<StatusNotifierTray*>(data)->report_entry(
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget), linux_gtk::tray_entry_id_key)));
  }

  Host& host_;
  TraySpec spec_;
  std::vector<std::uint8_t> pixmap_;
  bool created_{false};
  GDBusConnection* connection_{nullptr};
  GCancellable* cancellable_{nullptr};
  guint registration_{0};
  guint name_owner_{0};
  guint watcher_watch_{0};
  std::string bus_name_;
  bool watcher_present_{false};
  DbusmenuServer* menu_server_{nullptr};
  DbusmenuMenuitem* menu_root_{nullptr};
  GtkWidget* gtk_menu_{nullptr};
  GtkStatusIcon* status_icon_{nullptr};
};

}  // namespace

std::unique_ptr<Tray> make_native_tray(Host& host) { return std::make_unique<StatusNotifierTray>(host); }

}  // namespace velutrin::platform
