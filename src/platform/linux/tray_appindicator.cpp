// The Linux tray icon: a StatusNotifierItem through libayatana-appindicator
// with a GTK menu. The indicator shows an icon file, so the image is written
// once as a PNG into the user's private runtime folder. Desktops without a
// notification-area host simply show nothing; the program runs on.
#include <gtk/gtk.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <libayatana-appindicator/app-indicator.h>
#pragma GCC diagnostic pop

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/gtk_tray_menu.h"
#include "platform/tray.h"

namespace velutrin::platform {
namespace {

class AppIndicatorTray final : public Tray {
 public:
  explicit AppIndicatorTray(Host& host) : host_(host) {}
  ~AppIndicatorTray() override {
    if (indicator_ == nullptr) return;
    (void)host_.run_on_ui([this] {
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator_);
      indicator_ = nullptr;
    });
    std::error_code ignored;
    if (!icon_folder_.empty()) std::filesystem::remove_all(icon_folder_, ignored);
  }

  Status create(TraySpec spec) override {
    spec_ = std::move(spec);
    created_ = true;
    // A StatusNotifierItem lives on the session bus; without one (a bare
    // virtual display) there is nowhere to show it, and the program runs on
    // with its menu kept for a later rebuild.
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return ok();
    auto written = write_icon();
    if (!written) return written;
    indicator_ = app_indicator_new_with_path(spec_.id.c_str(), spec_.id.c_str(),
                                             APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_folder_.c_str());
    if (indicator_ == nullptr) return fail("cannot create the tray icon");
    app_indicator_set_title(indicator_, "Velutrin");
    auto built = set_menu(spec_.menu);
    if (!built) return built;
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return ok();
  }

  [[nodiscard]] bool exists() const override { return created_; }

  Status set_menu(TrayMenu menu) override {
    if (!created_) return fail("tray icon not found");
    // GTK belongs to the UI thread while its loop runs: a change from
    // another thread (the apply step on a command worker) is drawn there.
    if (!host_.is_ui_thread()) {
      return host_.run_on_ui([this, menu = std::move(menu)]() mutable { (void)set_menu(std::move(menu)); });
    }
    spec_.menu = std::move(menu);
    if (indicator_ == nullptr) return ok();
    GtkWidget* gtk_menu =
        linux_gtk::build_gtk_tray_menu(spec_.menu, G_CALLBACK(&AppIndicatorTray::on_activate), this);
    // The indicator takes its own reference; the old menu goes with it.
    app_indicator_set_menu(indicator_, GTK_MENU(gtk_menu));
    return ok();
  }

 private:
  static void on_activate(GtkMenuItem* widget, gpointer self) {
    auto* tray = static_cast<AppIndicatorTray*>(self);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), linux_gtk::tray_entry_id_key));
    // A check entry's mark follows the saved state, which the rebuild after
    // the toggle sets; the signal is connected after the mark is set.
    if (id != nullptr && tray->spec_.on_menu) tray->spec_.on_menu(id);
  }

  Status write_icon() {
    const char* runtime = g_get_user_runtime_dir();
    icon_folder_ = std::filesystem::path(runtime) / "com.velutrin" / "tray";
    std::error_code error;
    std::filesystem::create_directories(icon_folder_, error);
    if (error) return fail("cannot create the tray icon folder: " + error.message());
    GdkPixbuf* pixbuf = linux_gtk::tray_pixbuf(spec_.image);
    if (pixbuf == nullptr) return fail("cannot read the tray icon image");
    GError* save_error = nullptr;
    const auto file = (icon_folder_ / (spec_.id + ".png")).string();
    const gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", &save_error, nullptr);
    g_object_unref(pixbuf);
    if (saved == FALSE) {
      std::string text = save_error != nullptr ? save_error->message : "unknown error";
      if (save_error != nullptr) g_error_free(save_error);
      return fail("cannot write the tray icon: " + text);
    }
    return ok();
  }

  Host& host_;
  TraySpec spec_;
  AppIndicator* indicator_{nullptr};
  std::filesystem::path icon_folder_;
  bool created_{false};
};

}  // namespace

std::unique_ptr<Tray> make_native_tray(Host& host) { return std::make_unique<AppIndicatorTray>(host); }

}  // namespace velutrin::platform
