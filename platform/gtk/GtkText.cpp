/*
 * Measures and draws text with Pango over cairo, and unpacks compiled-in images into plain pixels.
 * Measuring and drawing both build their layout in CreateLayout, so font, hinting and language
 * agree between the size reported and the text drawn. The font's line height comes from its
 * metrics instead, without any layout. What lasts between calls here is a tiny surface that gives
 * measuring a cairo context.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <memory>

#include "Exceptions.h"
#include "FontFaces.h"
#include "TextRenderer.h"

namespace {

// The caller owns the layout and releases it with g_object_unref. Options set here on its context
// take precedence over those of the surface behind cr.
PangoLayout* CreateLayout(cairo_t* cr, const TFont& font, const std::string& utf8) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  pango_context_set_language(pango_layout_get_context(layout), pango_language_from_string(kTextLanguage));
  // The context was changed behind the layout's back; this makes it drop whatever it worked out
  // with the former settings.
  pango_layout_context_changed(layout);

  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, InstalledFace(font.Name).c_str());
  // An absolute size is in pixels, whatever the screen's resolution, and the sign of Height is
  // ignored: -12 and 12 both give 12 * 1024 = 12288 Pango units.
  pango_font_description_set_absolute_size(description, std::abs(font.Height) * PANGO_SCALE);
  pango_font_description_set_weight(description, font.Style & fsBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(description, font.Style & fsItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);

  PangoAttrList* attributes = pango_attr_list_new();
  // An attribute without a range covers the whole text. The list takes ownership of it, and the
  // layout holds its own reference to the list.
  if (font.Style & fsUnderline) pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (font.Style & fsStrikeOut) pango_attr_list_insert(attributes, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);

  // The length is in bytes, not characters.
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  return layout;
}

// Made on first use and kept for the life of the process; nothing is drawn on it.
cairo_surface_t* MeasuringSurface() {
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
  return surface;
}

}  // namespace

// The size is the logical one, so empty text still has the height of a line.
TTextSize MeasureText(const TFont& font, const std::string& utf8) {
  cairo_t* cr = cairo_create(MeasuringSurface());
  PangoLayout* layout = CreateLayout(cr, font, utf8);
  TTextSize size;
  pango_layout_get_pixel_size(layout, &size.Width, &size.Height);
  g_object_unref(layout);
  cairo_destroy(cr);
  return size;
}

int FontTextHeight(const TFont& font) {
  PangoFontMap* fonts = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(fonts);
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics keep their fractions, so that rounding happens once, on the sum at the end.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, InstalledFace(font.Name).c_str());
  pango_font_description_set_absolute_size(description, std::abs(font.Height) * PANGO_SCALE);
  pango_font_description_set_weight(description, font.Style & fsBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(context, description, pango_language_from_string(kTextLanguage));
  const int units = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
  pango_font_metrics_unref(metrics);
  pango_font_description_free(description);
  g_object_unref(context);
  // Rounds to the nearest pixel: 14950 units, about 14.6 pixels, plus 512 and divided by 1024
  // gives 15.
  return (units + PANGO_SCALE / 2) / PANGO_SCALE;
}

// Draws straight into the target's pixels, which cairo uses without a copy. The clip, x and y are
// in units before scaling: at scale 2, an x of 10 lands on pixel 20.
void RenderText(const PixelView& target, const TRect& clip, int x, int y, const TFont& font,
                const std::string& utf8, int scale) {
  if (clip.IsEmpty() || target.Width == 0 || target.Height == 0) return;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(target.Data), CAIRO_FORMAT_RGB24, target.Width, target.Height, target.Stride);
  cairo_t* cr = cairo_create(surface);
  // The scale has to be set before CreateLayout, which takes the transformation from cr when it
  // makes the layout.
  if (scale > 1) cairo_scale(cr, scale, scale);
  cairo_rectangle(cr, clip.Left, clip.Top, clip.Width(), clip.Height());
  cairo_clip(cr);
  cairo_set_source_rgb(cr, RedOf(font.Color) / 255.0, GreenOf(font.Color) / 255.0, BlueOf(font.Color) / 255.0);
  PangoLayout* layout = CreateLayout(cr, font, utf8);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Completes pending drawing, so that the target's memory holds the text before the wrapper goes;
  // the memory itself stays the caller's.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

DecodedImage LoadResourceImage(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(path.c_str(), &error);
  if (!pixbuf) {
    // The message is put together before g_clear_error frees the text it quotes.
    std::string message = "image " + path + ": " + (error ? error->message : "cannot be read");
    g_clear_error(&error);
    throw Exception(message);
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  DecodedImage image{width, height, {}};
  image.Pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rows may be padded, so each starts by rowstride: 3 pixels of 3 channels are 9 bytes, but the
    // next row may begin at 12.
    const guchar* row = pixels + static_cast<ptrdiff_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      const guchar* p = row + x * channels;
      // Bytes 0x12, 0x34, 0x56 become 0x123456. A fourth channel, alpha, is skipped, not blended
      // in.
      image.Pixels.push_back((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]});
    }
  }
  // The pixels read above belong to the pixbuf, so it can go only after the loop.
  g_object_unref(pixbuf);
  return image;
}
