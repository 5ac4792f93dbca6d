// The PNG encoder on arbitrary screens. The first bytes choose the options, the size of
// the final screen and of up to three frames; the next pairs are their cells, and the
// rest is the title. Properties: a second reader takes the image (CRCs, chunk order,
// sequence numbers, inflated sizes); it is a 4-bit palette of the 16 PC colours in
// their order; every pixel of the default image and of each frame is its cell's glyph
// bit in the cell's shown colour, black outside a smaller screen; the delays and the
// title are the ones given, and the same input gives the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "view/palette.h"
#include "view/png_decode.h"
#include "view/png_image.h"
#include "view/screen_model.h"
#include "view/vga_glyphs.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Next(std::uint8_t otherwise) { return at < size ? data[at++] : otherwise; }
};

vorn::ScreenGrid MakeGrid(Input* input, int columns, int rows) {
  vorn::ScreenGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  for (int cell = 0; cell < columns * rows; ++cell) {
    const std::uint8_t glyph = input->Next(' ');
    grid.cells.push_back({glyph, input->Next(vorn::kDefaultAttribute)});
  }
  return grid;
}

std::uint32_t Rgb(int pc_colour) {
  const vorn::PaletteColour& colour = vorn::kPcPalette[pc_colour];
  return static_cast<std::uint32_t>(colour.red) << 16 | colour.green << 8 | colour.blue;
}

// The pixel that cell (row, column) shows at (x, y) within it, drawn from the glyph
// table's bits one by one.
std::uint32_t ExpectedPixel(const vorn::ScreenGrid& grid, int row, int column, int x, int y,
                            bool ice) {
  if (row >= grid.rows || column >= grid.columns) return 0x000000;
  const vorn::Cell& cell = grid.At(row, column);
  const int foreground = cell.attribute & 15;
  const int background = (cell.attribute >> 4 & 7) + (ice && cell.attribute & 0x80 ? 8 : 0);
  const std::uint8_t bits = vorn::kVgaGlyphs[cell.glyph][y];
  bool lit;
  if (x < 8) {
    lit = (bits >> (7 - x) & 1) != 0;
  } else {
    lit = cell.glyph >= 0xC0 && cell.glyph <= 0xDF && (bits & 1) != 0;
  }
  return Rgb(lit ? foreground : background);
}

void CheckPixels(const std::vector<std::uint32_t>& pixels, const vorn::DecodedPng& png,
                 const vorn::ScreenGrid& grid, int cell_width, bool ice) {
  FUZZ_CHECK(pixels.size() == static_cast<std::size_t>(png.width) * png.height);
  for (std::uint32_t y = 0; y < png.height; ++y) {
    for (std::uint32_t x = 0; x < png.width; ++x) {
      FUZZ_CHECK(pixels[y * png.width + x] ==
                 ExpectedPixel(grid, static_cast<int>(y / 16), static_cast<int>(x / cell_width),
                               static_cast<int>(x % cell_width), static_cast<int>(y % 16), ice));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  Input input{data, size};
  const std::uint8_t flags = input.Next(0);
  const bool ice = (flags & 1) != 0;
  const int cell_width = flags & 2 ? 9 : 8;
  const int frame_count = flags >> 2 & 3;
  // Any width the screen takes; rows kept to a few dozen, so that each run is quick.
  const int columns = 1 + input.Next(0) % vorn::kMaxColumns;
  std::vector<int> rows;
  for (int screen = 0; screen <= frame_count; ++screen) rows.push_back(input.Next(0) % 40);
  std::vector<vorn::ScreenGrid> grids;
  for (const int count : rows) grids.push_back(MakeGrid(&input, columns, count));
  const vorn::ScreenGrid& final_grid = grids[0];
  std::vector<vorn::PngFrame> frames;
  for (int frame = 1; frame <= frame_count; ++frame) {
    frames.push_back({&grids[frame], static_cast<std::uint32_t>(frame) * 40000u});
  }
  vorn::PngOptions options;
  options.ice = ice;
  options.cell_width = cell_width;
  options.title.assign(reinterpret_cast<const char*>(data) + input.at,
                       std::min<std::size_t>(size - input.at, 60));
  // A keyword's text cannot hold what ends the keyword; the viewer's titles never do.
  options.title.erase(std::remove(options.title.begin(), options.title.end(), '\0'),
                      options.title.end());

  std::string bytes;
  vorn::StringSink sink(&bytes);
  FUZZ_CHECK(vorn::WritePng(final_grid, frames, options, &sink) == 0);
  std::string again;
  vorn::StringSink again_sink(&again);
  FUZZ_CHECK(vorn::WritePng(final_grid, frames, options, &again_sink) == 0);
  FUZZ_CHECK(bytes == again);

  vorn::DecodedPng png;
  std::string error;
  if (!vorn::DecodePng(bytes, &png, &error)) {
    std::fprintf(stderr, "the image does not read back: %s\n", error.c_str());
    FUZZ_CHECK(false);
  }
  int tallest = 1;
  for (const int count : rows) tallest = std::max(tallest, count);
  FUZZ_CHECK(png.width == static_cast<std::uint32_t>(columns * cell_width));
  FUZZ_CHECK(png.height == static_cast<std::uint32_t>(tallest * 16));
  FUZZ_CHECK(png.colour_type == 3 && png.bit_depth == 4 && png.palette.size() == 16);
  for (int colour = 0; colour < 16; ++colour) FUZZ_CHECK(png.palette[colour] == Rgb(colour));
  CheckPixels(png.pixels, png, final_grid, cell_width, ice);
  FUZZ_CHECK(png.animated == (frame_count > 0));
  FUZZ_CHECK(png.frames.size() == static_cast<std::size_t>(frame_count));
  for (int frame = 0; frame < frame_count; ++frame) {
    const std::uint32_t ms = static_cast<std::uint32_t>(frame + 1) * 40000u;
    const vorn::DecodedPng::Frame& decoded = png.frames[frame];
    FUZZ_CHECK(ms <= 0xFFFF ? decoded.delay_numerator == ms && decoded.delay_denominator == 1000
                            : decoded.delay_numerator == ms / 10 &&
                                  decoded.delay_denominator == 100);
    CheckPixels(decoded.pixels, png, grids[frame + 1], cell_width, ice);
  }
  if (options.title.empty()) {
    FUZZ_CHECK(png.texts.empty());
  } else {
    FUZZ_CHECK(png.texts.size() == 1 && png.texts[0].first == "Title" &&
               png.texts[0].second == options.title);
  }
  return 0;
}
