// A GTK 3 program that copies a picture the way image viewers do:
// gtk_clipboard_set_image, which offers every format GTK can write and
// encodes the one asked for only when another program asks, on GTK's own
// main loop. Its arguments: width, height and a report file, to which it
// writes "owning" once it holds the clipboard and then the target of every
// request it is sent, one a line, so a test can tell how often it was made
// to encode. It runs until it is terminated.
//
//   gtk_image_owner WIDTH HEIGHT REPORT_FILE
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "noisy_picture.h"

namespace {

std::FILE* report = nullptr;

void write_report_line(const char* line) {
  std::fputs(line, report);
  std::fputc('\n', report);
  std::fflush(report);
}

// Sees every X event before GTK does: the requests, with the target asked.
GdkFilterReturn note_request(GdkXEvent* native, GdkEvent*, gpointer) {
  const auto* event = static_cast<XEvent*>(native);
  if (event->type == SelectionRequest) {
    char* name = XGetAtomName(event->xselectionrequest.display, event->xselectionrequest.target);
    if (name != nullptr) {
      write_report_line(name);
      XFree(name);
    }
  }
  return GDK_FILTER_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: gtk_image_owner WIDTH HEIGHT REPORT_FILE\n", stderr);
    return 2;
  }
  gtk_init(&argc, &argv);
  const auto width = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto height = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  report = std::fopen(argv[3], "w");
  if (report == nullptr || width == 0 || height == 0) return 2;

  // Outlives the main loop, and with it every copy GTK hands out.
  std::vector<std::uint8_t> pixels = velutrin::test_support::noisy_picture_rgb(width, height);
  GdkPixbuf* picture =
      gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(width),
                               static_cast<int>(height), static_cast<int>(width * 3), nullptr, nullptr);

  gdk_window_add_filter(nullptr, note_request, nullptr);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_image(clipboard, picture);
  g_object_unref(picture);
  gdk_display_sync(gdk_display_get_default());
  write_report_line("owning");
  gtk_main();
  std::fclose(report);
  return 0;
}
