// Text rendered as a screenshot would show it: black DejaVu Sans lines on
// white, as a PNG, for the text-recognition tests and benchmarks.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

namespace velutrin::test_support {

struct TextPage {
  int width{900};
  int height{220};
  double font_size{44};
  double first_baseline{80};
  double line_step{90};
};

inline std::string rendered_text_png(const std::vector<std::string>& lines, const TextPage& page = {}) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.width, page.height);
  cairo_t* context = cairo_create(surface);
  cairo_set_source_rgb(context, 1, 1, 1);
  cairo_paint(context);
  cairo_set_source_rgb(context, 0, 0, 0);
  cairo_select_font_face(context, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(context, page.font_size);
  double baseline = page.first_baseline;
  for (const auto& line : lines) {
    cairo_move_to(context, 40, baseline);
    cairo_show_text(context, line.c_str());
    baseline += page.line_step;
  }
  cairo_destroy(context);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

}  // namespace velutrin::test_support
