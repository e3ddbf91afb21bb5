// The Linux tray as a notification-area host sees it, on a private session
// bus: the test owns the StatusNotifierWatcher, takes the item's registration,
// clicks the icon through the item's Activate and an entry through the
// exported menu's Event, as a panel does.
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/log.h"
#include "config/defaults.h"
#include "platform/tray.h"
#include "shell/tray_menu.h"
#include "tests/support/fake_host/fake_host.h"
#include "xembed_tray_manager.h"

namespace velutrin::platform {
namespace {

constexpr char watcher_name[] = "org.kde.StatusNotifierWatcher";
constexpr char watcher_path[] = "/StatusNotifierWatcher";
constexpr char item_interface[] = "org.kde.StatusNotifierItem";
constexpr char watcher_xml[] = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
  </interface>
</node>)";

// Runs the thread's main context until `done` or the time is up.
bool run_until(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Where an item lives: a service name with the usual path, or a path on the
// registering connection.
struct ItemAddress {
  std::string bus_name;
  std::string path;
};

// A notification-area host of the test's own, on a connection separate from
// the program's: it owns the watcher's name and keeps what registers.
class Watcher {
 public:
  Watcher() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr) return;
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
  ~Watcher() {
    stop();
    if (connection_ != nullptr) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  [[nodiscard]] GDBusConnection* connection() const { return connection_; }

  bool start() {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
    static const GDBusInterfaceVTable vtable{&Watcher::on_call, &Watcher::on_get, nullptr, {}};
    registration_ =
        g_dbus_connection_register_object(connection_, watcher_path, node->interfaces[0], &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    owner_ = g_bus_own_name_on_connection(
        connection_, watcher_name, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<Watcher*>(self)->owned_ = true; }, nullptr,
        this, nullptr);
    return registration_ != 0 && run_until([this] { return owned_; });
  }

  void stop() {
    if (owner_ != 0) g_bus_unown_name(owner_);
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
    owner_ = 0;
    registration_ = 0;
  }

  [[nodiscard]] const std::vector<ItemAddress>& items() const { return items_; }

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Watcher*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      g_variant_get(parameters, "(&s)", &service);
      if (service[0] == '/') {
        self->items_.push_back({sender, service});
      } else {
        self->items_.push_back({service, "/StatusNotifierItem"});
      }
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                          gpointer) {
    if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) return g_variant_new_strv(nullptr, 0);
    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    return g_variant_new_int32(0);
  }

  GDBusConnection* connection_{nullptr};
  guint registration_{0};
  guint owner_{0};
  bool owned_{false};
  std::vector<ItemAddress> items_;
};

// A call answered while the main context runs: the item answers on this
// thread, so a blocking call would wait on itself.
struct CallOutcome {
  GVariant* reply{nullptr};
  std::string error;
  bool done{false};
};

CallOutcome call(GDBusConnection* connection, const std::string& bus_name, const std::string& path,
                 const char* interface, const char* method, GVariant* parameters) {
  CallOutcome outcome;
  g_dbus_connection_call(
      connection, bus_name.c_str(), path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<CallOutcome*>(data);
        GError* error = nullptr;
        out->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (error != nullptr) {
          out->error = error->message;
          g_error_free(error);
        }
        out->done = true;
      },
      &outcome);
  if (!run_until([&outcome] { return outcome.done; })) outcome.error = "no answer";
  return outcome;
}

// One property of the item, or null.
GVariant* item_property(GDBusConnection* connection, const ItemAddress& item, const char* name) {
  auto outcome = call(connection, item.bus_name, item.path, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", item_interface, name));
  if (outcome.reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(outcome.reply, "(v)", &value);
  g_variant_unref(outcome.reply);
  return value;
}

// An exported menu entry: its D-Bus id and properties.
struct ExportedEntry {
  std::int32_t id{0};
  std::string toggle_type;
  bool has_picture{false};
};

// The exported entry whose label starts with `label`.
std::optional<ExportedEntry> exported_entry(GVariant* layout, const std::string& label) {
  // GetLayout answers (u (ia{sv}av)): the root with its children.
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::optional<ExportedEntry> found;
  for (gsize i = 0; i < g_variant_n_children(children) && !found; ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    GVariant* properties = g_variant_get_child_value(child, 1);
    const gchar* text = nullptr;
    if (g_variant_lookup(properties, "label", "&s", &text) && std::string(text).starts_with(label)) {
      ExportedEntry entry;
      g_variant_get_child(child, 0, "i", &entry.id);
      const gchar* toggle = nullptr;
      if (g_variant_lookup(properties, "toggle-type", "&s", &toggle)) entry.toggle_type = toggle;
      GVariant* picture = g_variant_lookup_value(properties, "icon-data", G_VARIANT_TYPE_BYTESTRING);
      entry.has_picture = picture != nullptr && g_variant_get_size(picture) > 0;
      if (picture != nullptr) g_variant_unref(picture);
      found = entry;
    }
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  return found;
}

// Sets (or, with nullptr, removes) an environment variable for a scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* was = g_getenv(name)) was_ = was;
    if (value != nullptr) {
      g_setenv(name, value, TRUE);
    } else {
      g_unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (was_) {
      g_setenv(name_, was_->c_str(), TRUE);
    } else {
      g_unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> was_;
};

// A folder of the test's own, gone with it.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    gchar* made = g_dir_make_tmp("velutrin-tray-XXXXXX", nullptr);
    if (made != nullptr) path_ = made;
    g_free(made);
  }
  ~RuntimeFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TrayImage two_pixel_image() {
  // An opaque red pixel and a half-covering blue one, straight alpha.
  return TrayImage{2, 1, {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80}};
}

class StatusNotifierTray : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no private session bus";
    if (gtk_init_check(nullptr, nullptr) == FALSE) GTEST_SKIP() << "no display";
    ASSERT_NE(watcher_.connection(), nullptr);
    host_.on_ui_thread = true;
  }

  TraySpec spec() {
    TraySpec out;
    out.id = "velutrin";
    out.image = two_pixel_image();
    out.menu = shell::build_tray_menu(config::default_app_config("en"));
    out.on_menu = [this](const std::string& id) { menu_events_.push_back(id); };
    out.on_icon = [this](const TrayIconEvent& event) { icon_events_.push_back(event); };
    return out;
  }

  // The item registered with the watcher, once.
  std::optional<ItemAddress> registered_item() {
    if (!run_until([this] { return !watcher_.items().empty(); })) return std::nullopt;
    return watcher_.items().back();
  }

  void expect_clicks_reach_the_program(const ItemAddress& item) {
    GDBusConnection* bus = watcher_.connection();
    // A left click on the icon opens the program's window, as on Windows.
    auto activated = call(bus, item.bus_name, item.path, item_interface, "Activate", g_variant_new("(ii)", 10, 20));
    EXPECT_EQ(activated.error, "");
    if (activated.reply != nullptr) g_variant_unref(activated.reply);
    ASSERT_TRUE(run_until([this] { return std::ranges::any_of(icon_events_, shell::opens_editor); }))
        << "Activate did not reach the icon handler";

    auto middle = call(bus, item.bus_name, item.path, item_interface, "SecondaryActivate", g_variant_new("(ii)", 0, 0));
    EXPECT_EQ(middle.error, "");
    if (middle.reply != nullptr) g_variant_unref(middle.reply);
    EXPECT_TRUE(run_until([this] {
      return !icon_events_.empty() && icon_events_.back().button == TrayIconEvent::Button::middle;
    }));

    // The menu is exported where the item's Menu property points.
    GVariant* menu_path = item_property(bus, item, "Menu");
    ASSERT_NE(menu_path, nullptr);
    const std::string path = g_variant_get_string(menu_path, nullptr);
    g_variant_unref(menu_path);
    GVariant* is_menu = item_property(bus, item, "ItemIsMenu");
    ASSERT_NE(is_menu, nullptr);
    EXPECT_FALSE(g_variant_get_boolean(is_menu)) << "a host that sees a menu-only item never sends Activate";
    g_variant_unref(is_menu);

    std::optional<ExportedEntry> settings;
    std::optional<ExportedEntry> touchpad;
    std::optional<ExportedEntry> exit;
    ASSERT_TRUE(run_until([&] {
      auto layout = call(bus, item.bus_name, path, "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new_parsed("(0, -1, @as [])"));
      if (layout.reply == nullptr) return false;
      settings = exported_entry(layout.reply, "Settings");
      touchpad = exported_entry(layout.reply, "Touchpad lock");
      exit = exported_entry(layout.reply, "Exit");
      g_variant_unref(layout.reply);
      return settings.has_value();
    })) << "no Settings entry in the exported menu";
    ASSERT_TRUE(touchpad.has_value());
    EXPECT_EQ(touchpad->toggle_type, "checkmark");
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(exit->has_picture);
    auto clicked = call(bus, item.bus_name, path, "com.canonical.dbusmenu", "Event",
                        g_variant_new("(isvu)", settings->id, "clicked", g_variant_new_int32(0), 0U));
    EXPECT_EQ(clicked.error, "");
    if (clicked.reply != nullptr) g_variant_unref(clicked.reply);
    EXPECT_TRUE(run_until([this] { return !menu_events_.empty(); }));
    EXPECT_EQ(menu_events_, (std::vector<std::string>{"settings"}));
  }

  Watcher watcher_;
  testing::FakeHost host_;
  std::vector<std::string> menu_events_;
  std::vector<TrayIconEvent> icon_events_;
};

TEST_F(StatusNotifierTray, ClicksOnTheIconAndTheMenuReachTheProgram) {
  ASSERT_TRUE(watcher_.start());
  auto tray = make_native_tray(host_);
  ASSERT_TRUE(tray->create(spec()));
  const auto item = registered_item();
  ASSERT_TRUE(item.has_value()) << "the tray never registered with the watcher";
  expect_clicks_reach_the_program(*item);

  // The icon as pixels in ARGB order, most significant byte first.
  GVariant* pixmaps = item_property(watcher_.connection(), *item, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1U);
  std::int32_t width = 0;
  std::int32_t height = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &width, &height, &bytes);
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 1);
  EXPECT_EQ(std::vector<std::uint8_t>(data, data + size),
            (std::vector<std::uint8_t>{0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x00, 0xFF}));
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);
}

TEST_F(StatusNotifierTray, RegistersWithAWatcherThatStartsLater) {
  auto tray = make_native_tray(host_);
  ASSERT_TRUE(tray->create(spec()));
  // The panel starts after the program (a desktop session's usual order).
  (void)run_until([] { return false; }, std::chrono::milliseconds(300));
  ASSERT_TRUE(watcher_.start());
  const auto item = registered_item();
  ASSERT_TRUE(item.has_value()) << "the tray never registered with the watcher that came later";
  expect_clicks_reach_the_program(*item);
}

// A desktop session that names no bus in its environment but has the
// user's bus at $XDG_RUNTIME_DIR/bus: GLib finds it there, and so does the
// tray, whose item registers with the panel as usual.
TEST_F(StatusNotifierTray, FindsTheUsersBusWithoutTheVariable) {
  const std::string address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string prefix = "unix:path=";
  if (!address.starts_with(prefix)) GTEST_SKIP() << "the private bus is not at a path: " << address;
  const std::string socket = address.substr(prefix.size(), address.find(',') - prefix.size());
  const RuntimeFolder runtime;
  ASSERT_FALSE(runtime.path().empty());
  std::filesystem::create_symlink(socket, runtime.path() / "bus");
  ASSERT_TRUE(watcher_.start());
  const ScopedVariable no_address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const ScopedVariable runtime_folder("XDG_RUNTIME_DIR", runtime.path().c_str());
  auto tray = make_native_tray(host_);
  ASSERT_TRUE(tray->create(spec()));
  const auto item = registered_item();
  ASSERT_TRUE(item.has_value()) << "the tray never registered with the watcher";
  expect_clicks_reach_the_program(*item);
}

// No session bus at all: the XEmbed stand-in docks in the older kind of
// notification area, and the log says why.
TEST_F(StatusNotifierTray, WithoutAnyBusTheStandInShowsAndTheLogSaysWhy) {
  XembedTrayManager manager;
  ASSERT_TRUE(manager.open());
  const RuntimeFolder runtime;
  const ScopedVariable no_address("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const ScopedVariable runtime_folder("XDG_RUNTIME_DIR", runtime.path().c_str());
  const ScopedLogCapture log;
  auto tray = make_native_tray(host_);
  ASSERT_TRUE(tray->create(spec()));
  EXPECT_TRUE(run_until([&] { return manager.dock_requested(); })) << "no icon asked to be docked";
  EXPECT_TRUE(log.contains("tray: no session bus")) << "the log does not say why the item is missing";
}

}  // namespace
}  // namespace velutrin::platform
