// The tray menu as GTK widgets, the menu the stand-in status icon opens:
// every entry with a picture shows it (straight-alpha pixels, unchanged),
// the check entry carries its mark, shortcut texts stay readable, and an
// activated entry reports its id.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/defaults.h"
#include "platform/linux/gtk_tray_menu.h"
#include "platform/tray.h"
#include "shell/tray_menu.h"
#include "tests/support/fake_host/fake_host.h"

namespace velutrin::platform::linux_gtk {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// Null covers three cases: the widget is no image menu item (separators and check entries), it has
// no image, or the image is not backed by a pixbuf. The pixbuf returned stays owned by the image,
// so callers must not unref it.
GdkPixbuf* picture_of(GtkWidget* widget) {
  if (!GTK_IS_IMAGE_MENU_ITEM(widget)) return nullptr;
  GtkWidget* image = gtk_image_menu_item_get_image(GTK_IMAGE_MENU_ITEM(widget));
  if (image == nullptr || gtk_image_get_storage_type(GTK_IMAGE(image)) != GTK_IMAGE_PIXBUF) return nullptr;
  return gtk_image_get_pixbuf(GTK_IMAGE(image));
}
#pragma GCC diagnostic pop

// Copies row by row because a pixbuf's rows may be padded: the stride can exceed width * 4. The
// result is packed like an icon's bytes, 28 * 28 * 4 = 3136 for a 28 pixel square. Needs four
// channels, hence an alpha channel.
std::vector<std::uint8_t> pixels_of(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* data = gdk_pixbuf_get_pixels(pixbuf);
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) out.insert(out.end(), data + y * stride, data + y * stride + width * 4);
  return out;
}

// The list belongs to the caller but the widgets in it stay the menu's, so only the list is freed.
std::vector<GtkWidget*> children_of(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* at = list; at != nullptr; at = at->next) out.push_back(GTK_WIDGET(at->data));
  g_list_free(list);
  return out;
}

class GtkTrayMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    // Unlike gtk_init, this returns when no display can be opened, so the test can be skipped
    // instead of the process ending.
    if (gtk_init_check(nullptr, nullptr) == FALSE) GTEST_SKIP() << "no display";
  }
};

TEST_F(GtkTrayMenu, EntriesShowTheirPicturesMarkAndLabels) {
  auto settings = config::default_app_config("en");
  // The loop below expects the mark to be set on a check entry, so this is switched on before the
  // menu is built.
  settings.general.block_touchpad = true;
  const auto menu = shell::build_tray_menu(settings);
  std::vector<std::string> activated;
  GtkWidget* gtk_menu = build_gtk_tray_menu(
      menu,
      G_CALLBACK(+[](GtkMenuItem* item, gpointer out) {
        // `out` is the address of `activated`, passed as the signal's user data.
        static_cast<std::vector<std::string>*>(out)->push_back(
            static_cast<const char*>(g_object_get_data(G_OBJECT(item), tray_entry_id_key)));
      }),
      &activated);
  // Takes over the floating reference a new widget starts with; the unref at the end gives it
  // back.
  g_object_ref_sink(gtk_menu);
  const auto widgets = children_of(gtk_menu);
  // The loop pairs widgets and items by index, so a differing count has to stop the test here.
  ASSERT_EQ(widgets.size(), menu.items.size());
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const auto& item = menu.items[i];
    SCOPED_TRACE(item.id.empty() ? "separator" : item.id);
    GtkWidget* widget = widgets[i];
    if (item.kind == TrayMenuItem::Kind::separator) {
      EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(widget));
      continue;
    }
    EXPECT_EQ(gtk_menu_item_get_label(GTK_MENU_ITEM(widget)), tray_menu_text(item.label));
    EXPECT_EQ(gtk_widget_get_sensitive(widget) == TRUE, item.enabled);
    if (item.kind == TrayMenuItem::Kind::check) {
      ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(widget));
      EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
      EXPECT_EQ(picture_of(widget), nullptr);
      continue;
    }
    GdkPixbuf* pixbuf = picture_of(widget);
    ASSERT_NE(pixbuf, nullptr);
    ASSERT_TRUE(item.icon.has_value());
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 28);
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 28);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
    // An exact match rules out premultiplied colour: a red of 255 at alpha 128 would come back as
    // about 128.
    EXPECT_EQ(pixels_of(pixbuf), menu.icons[*item.icon].rgba);
  }
  EXPECT_EQ(tray_menu_text(menu.items[0].label), "Editor    Alt+Y");
  // The positions follow the order build_tray_menu gives, so moving entries there means changing
  // them here. Activating 11 before 6 shows that ids arrive in order of activation, not of the
  // menu.
  gtk_menu_item_activate(GTK_MENU_ITEM(widgets[11]));
  gtk_menu_item_activate(GTK_MENU_ITEM(widgets[6]));
  EXPECT_EQ(activated, (std::vector<std::string>{"quit", "touchpad_lock"}));
  g_object_unref(gtk_menu);
}

TEST_F(GtkTrayMenu, EntryWhosePictureIsMissingOrBrokenStaysPlain) {
  TrayMenu menu;
  // With a single icon in the menu, index 5 points past the end, while index 0 finds an icon with
  // 10 bytes where 28 by 28 needs 3136.
  menu.items.push_back({TrayMenuItem::Kind::entry, "a", "Out of range", true, false, 5});
  menu.items.push_back({TrayMenuItem::Kind::entry, "b", "Broken", true, false, 0});
  menu.items.push_back({TrayMenuItem::Kind::entry, "c", "None", true, false, std::nullopt});
  menu.icons.push_back({28, 28, std::vector<std::uint8_t>(10, 0xFF)});  // too few bytes for its size
  GtkWidget* gtk_menu = build_gtk_tray_menu(menu, G_CALLBACK(+[](GtkMenuItem*, gpointer) {}), nullptr);
  g_object_ref_sink(gtk_menu);
  for (GtkWidget* widget : children_of(gtk_menu)) EXPECT_EQ(picture_of(widget), nullptr);
  g_object_unref(gtk_menu);
}

// The apply step runs on a command worker while the UI thread runs its
// loop: a menu set from there is drawn on the UI thread, never on the caller.
TEST(LinuxTray, AMenuSetOffTheUiThreadIsDrawnOnTheUiThread) {
  velutrin::testing::FakeHost host;
  // Posted tasks now wait until run_ui_tasks is called, which makes them countable.
  host.run_posted_inline = false;
  host.on_ui_thread = true;
  const auto tray = make_native_tray(host);
  TraySpec spec;
  spec.id = "velutrin-tray-test";
  ASSERT_TRUE(tray->create(spec));
  // Empties the queue after create, so the count at the end covers set_menu alone.
  host.run_ui_tasks();

  host.on_ui_thread = false;
  TrayMenu menu;
  menu.items.push_back({TrayMenuItem::Kind::entry, "quit", "Exit", true, false, std::nullopt});
  ASSERT_TRUE(tray->set_menu(menu));
  host.on_ui_thread = true;
  // One task means the drawing was posted; 0 would mean set_menu posted nothing from the worker's
  // side.
  EXPECT_EQ(host.run_ui_tasks(), 1U);
}

}  // namespace
}  // namespace velutrin::platform::linux_gtk
