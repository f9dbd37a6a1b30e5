// Build tool: turns the XPM pictures of this folder (one character a pixel,
// colours as #RRGGBB or None) into the PNG files that are compiled in.
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Takes one string a line, from the first quote to the last, so the C code around it drops out;
// two strings on one line would come out as one.
std::vector<std::string> QuotedStrings(std::istream& in) {
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    const auto open = line.find('"');
    const auto close = line.rfind('"');
    // A lone quote is found by both searches at the same place, and the line is skipped.
    if (open != std::string::npos && close > open) out.push_back(line.substr(open + 1, close - open - 1));
  }
  return out;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "xpm_to_png: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: xpm_to_png input.xpm output.png");
  std::ifstream in(argv[1]);
  if (!in) return Fail(std::string("cannot read ") + argv[1]);
  const std::vector<std::string> strings = QuotedStrings(in);
  if (strings.empty()) return Fail("no header");
  int width = 0, height = 0, colours = 0, perPixel = 0;
  std::istringstream header(strings[0]);
  header >> width >> height >> colours >> perPixel;
  // A number missing from the header stays 0 and is refused here. A header of "16 16 3 1" needs 1
  // + 3 + 16 = 20 strings.
  if (perPixel != 1 || width <= 0 || height <= 0 ||
      strings.size() != static_cast<size_t>(1 + colours + height)) {
    return Fail("unsupported layout in " + std::string(argv[1]));
  }
  std::map<char, long> palette;  // -1: transparent
  bool transparent = false;
  for (int i = 1; i <= colours; ++i) {
    const std::string& entry = strings[i];
    const auto c = entry.find(" c ");
    if (c == std::string::npos) return Fail("bad colour entry: " + entry);
    // The rest of the entry is the value, so a colour name or anything after the colour is refused
    // below.
    const std::string value = entry.substr(c + 3);
    if (value == "None") {
      // The key is the first character as it stands, which may be a space.
      palette[entry[0]] = -1;
      transparent = true;
    } else if (value.size() == 7 && value[0] == '#') {
      palette[entry[0]] = std::stol(value.substr(1), nullptr, 16);
    } else {
      return Fail("bad colour: " + value);
    }
  }
  // One None entry in the palette is enough for an alpha channel, whether or not a pixel uses it.
  cairo_surface_t* surface =
      cairo_image_surface_create(transparent ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const std::string& row = strings[1 + colours + y];
    if (static_cast<int>(row.size()) != width) return Fail("row " + std::to_string(y) + " has the wrong width");
    // The stride counts bytes and may exceed four a pixel, so the row is located before the cast.
    auto* pixels = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      auto it = palette.find(row[x]);
      if (it == palette.end()) return Fail(std::string("unknown pixel '") + row[x] + "'");
      // Cairo's ARGB32 holds premultiplied colour; with alpha only 0 or 255 nothing needs scaling.
      // #336699 becomes 0xFF336699, and RGB24 ignores the top byte.
      pixels[x] = it->second < 0 ? 0u : 0xFF000000u | static_cast<std::uint32_t>(it->second);
    }
  }
  // Cairo must be told of pixels written behind its back before it reads the surface.
  cairo_surface_mark_dirty(surface);
  const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
  cairo_surface_destroy(surface);
  return status == CAIRO_STATUS_SUCCESS ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
