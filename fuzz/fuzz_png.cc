// The PNG encoder on arbitrary screens. The first bytes choose the options, the size of
// the final screen and of up to three frames, and how many 24-bit colour pairs the
// screens hold; then come the pairs, the cells (glyph, attribute, and with colours the
// pair they show), and the rest is the title. Properties: a second reader takes the
// image (CRCs, chunk order, sequence numbers, inflated sizes); every pixel of the
// default image and of each frame is its cell's glyph bit in the cell's shown colour,
// black outside a smaller screen; the image is a 4-bit palette of the 16 PC colours in
// their order when only those show, else an 8-bit palette of exactly the colours that
// show (the PC ones first) while they are at most 256, else RGB; the delays and the
// title are the ones given, and the same input gives the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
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

std::uint32_t Rgb(const vorn::PaletteColour& colour) {
  return static_cast<std::uint32_t>(colour.red) << 16 | colour.green << 8 | colour.blue;
}

std::uint32_t Rgb(int pc_colour) { return Rgb(vorn::kPcPalette[pc_colour]); }

vorn::ScreenGrid MakeGrid(Input* input, int columns, int rows,
                          const std::vector<vorn::CellColours>& true_colours) {
  vorn::ScreenGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  grid.true_colours = true_colours;
  for (int cell = 0; cell < columns * rows; ++cell) {
    const std::uint8_t glyph = input->Next(' ');
    vorn::Cell made{glyph, input->Next(vorn::kDefaultAttribute)};
    if (!true_colours.empty()) made.colours = input->Next(0) % (true_colours.size() + 1);
    grid.cells.push_back(made);
  }
  return grid;
}

// The pixel that cell (row, column) shows at (x, y) within it, drawn from the glyph
// table's bits one by one.
std::uint32_t ExpectedPixel(const vorn::ScreenGrid& grid, int row, int column, int x, int y,
                            bool ice) {
  if (row >= grid.rows || column >= grid.columns) return 0x000000;
  const vorn::Cell& cell = grid.At(row, column);
  std::uint32_t foreground = Rgb(cell.attribute & 15);
  std::uint32_t background = Rgb((cell.attribute >> 4 & 7) + (ice && cell.attribute & 0x80 ? 8 : 0));
  if (cell.colours != 0) {
    foreground = Rgb(grid.true_colours[cell.colours - 1].foreground);
    background = Rgb(grid.true_colours[cell.colours - 1].background);
  }
  const std::uint8_t bits = vorn::kVgaGlyphs[cell.glyph][y];
  bool lit;
  if (x < 8) {
    lit = (bits >> (7 - x) & 1) != 0;
  } else {
    lit = cell.glyph >= 0xC0 && cell.glyph <= 0xDF && (bits & 1) != 0;
  }
  return lit ? foreground : background;
}

// Checks every pixel; adds the colours that show to *shown.
void CheckPixels(const std::vector<std::uint32_t>& pixels, const vorn::DecodedPng& png,
                 const vorn::ScreenGrid& grid, int cell_width, bool ice,
                 std::set<std::uint32_t>* shown) {
  FUZZ_CHECK(pixels.size() == static_cast<std::size_t>(png.width) * png.height);
  for (std::uint32_t y = 0; y < png.height; ++y) {
    for (std::uint32_t x = 0; x < png.width; ++x) {
      const std::uint32_t expected =
          ExpectedPixel(grid, static_cast<int>(y / 16), static_cast<int>(x / cell_width),
                        static_cast<int>(x % cell_width), static_cast<int>(y % 16), ice);
      FUZZ_CHECK(pixels[y * png.width + x] == expected);
      shown->insert(expected);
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
  // Any width the screen takes; rows kept to a few, so that each run is quick.
  const int columns = 1 + input.Next(0) % vorn::kMaxColumns;
  std::vector<int> rows;
  for (int screen = 0; screen <= frame_count; ++screen) rows.push_back(input.Next(0) % 8);
  // Up to 510 colours in pairs, enough to pass the 256 of a palette.
  std::vector<vorn::CellColours> true_colours((flags & 0x10) != 0 ? input.Next(0) : 0);
  for (vorn::CellColours& pair : true_colours) {
    for (vorn::PaletteColour* colour : {&pair.foreground, &pair.background}) {
      *colour = {input.Next(0), input.Next(0), input.Next(0)};
    }
  }
  std::vector<vorn::ScreenGrid> grids;
  for (const int count : rows) grids.push_back(MakeGrid(&input, columns, count, true_colours));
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
  std::set<std::uint32_t> shown;
  CheckPixels(png.pixels, png, final_grid, cell_width, ice, &shown);
  FUZZ_CHECK(png.animated == (frame_count > 0));
  FUZZ_CHECK(png.frames.size() == static_cast<std::size_t>(frame_count));
  for (int frame = 0; frame < frame_count; ++frame) {
    const std::uint32_t ms = static_cast<std::uint32_t>(frame + 1) * 40000u;
    const vorn::DecodedPng::Frame& decoded = png.frames[frame];
    FUZZ_CHECK(ms <= 0xFFFF ? decoded.delay_numerator == ms && decoded.delay_denominator == 1000
                            : decoded.delay_numerator == ms / 10 &&
                                  decoded.delay_denominator == 100);
    CheckPixels(decoded.pixels, png, grids[frame + 1], cell_width, ice, &shown);
  }
  std::vector<std::uint32_t> pc_shown;
  for (int colour = 0; colour < 16; ++colour) {
    if (shown.count(Rgb(colour)) != 0) pc_shown.push_back(Rgb(colour));
  }
  const bool only_pc = pc_shown.size() == shown.size();
  if (only_pc) {
    FUZZ_CHECK(png.colour_type == 3 && png.bit_depth == 4 && png.palette.size() == 16);
    for (int colour = 0; colour < 16; ++colour) FUZZ_CHECK(png.palette[colour] == Rgb(colour));
  } else if (shown.size() <= 256) {
    FUZZ_CHECK(png.colour_type == 3 && png.bit_depth == 8 && png.palette.size() == shown.size());
    FUZZ_CHECK(std::equal(pc_shown.begin(), pc_shown.end(), png.palette.begin()));
    FUZZ_CHECK(std::set<std::uint32_t>(png.palette.begin(), png.palette.end()) == shown);
  } else {
    FUZZ_CHECK(png.colour_type == 2 && png.bit_depth == 8);
  }
  if (options.title.empty()) {
    FUZZ_CHECK(png.texts.empty());
  } else {
    FUZZ_CHECK(png.texts.size() == 1 && png.texts[0].first == "Title" &&
               png.texts[0].second == options.title);
  }
  return 0;
}
