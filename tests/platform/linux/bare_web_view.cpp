// The least a page window can be on this desktop: one GTK window with one
// web view showing a small page held in memory, drawn as the program's views
// are (without the GPU), and nothing else linked in. The start-up benchmark
// launches it beside the program to show how much of the program's time to
// a painted window is the web view's own start. Ends on SIGTERM, as the
// program does.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

namespace {

// Colour enough to count as painted by the benchmark's watch, as a page of
// the program's shows: a few coloured blocks and some text.
constexpr const char* kPage = R"(<!doctype html><html><body style="margin:0;font:15px sans-serif;background:#f1f4f8">
<div style="margin:40px;padding:24px;background:#fff;border-radius:12px;box-shadow:0 4px 16px #0002">
<h1 style="color:#0b7a5a">Choose your language</h1><p style="color:#445">You can change it later.</p>
<div style="display:flex;gap:12px"><span style="padding:12px;background:#d1fae5;border:1px solid #0b7a5a">English</span>
<span style="padding:12px;background:#fee2e2">Deutsch</span><span style="padding:12px;background:#dbeafe">Español</span>
<span style="padding:12px;background:#fef3c7">Русский</span></div></div></body></html>)";

gboolean quit(gpointer /*unused*/) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  g_unix_signal_add(SIGTERM, quit, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  g_object_unref(settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 480, 520);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "http://localhost/");
  gtk_widget_show_all(window);

  gtk_main();
  gtk_widget_destroy(window);
  return 0;
}
