/*
 * Encodes small hand-made screens with WritePng, decodes the bytes again and compares the result
 * with what the screens should look like. With zlib, a typical test builds a grid with MakeGrid,
 * passes it through Encode and Decode, and then checks the size, the colour form, the palette or
 * single pixels, often as a CellPattern string. A sink that fails after a set number of writes
 * covers the error path. Without zlib one test remains, which expects ENOSYS and no output.
 */
#include "view/png_image.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "view/png_decode.h"

namespace vorn {
namespace {

// Pairs glyphs[at] with attributes[at], so `attributes` must be at least as long as `glyphs`. The
// size is taken as given: the caller makes columns * rows match the number of cells.
ScreenGrid MakeGrid(int columns, int rows, const std::string& glyphs,
                    const std::string& attributes) {
  ScreenGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  for (std::size_t at = 0; at < glyphs.size(); ++at) {
    // The casts matter: a char such as '\xDB' is negative where char is signed, and braces refuse
    // the narrowing. The cell's 24-bit colour index is not given here, so the attribute decides
    // its colours.
    grid.cells.push_back({static_cast<std::uint8_t>(glyphs[at]),
                          static_cast<std::uint8_t>(attributes[at])});
  }
  return grid;
}

#ifdef VORN_HAVE_ZLIB

// Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failure the
// test goes on with whatever bytes were written.
std::string Encode(const ScreenGrid& grid, const PngOptions& options = PngOptions(),
                   const std::vector<PngFrame>& frames = {}) {
  std::string bytes;
  StringSink sink(&bytes);
  EXPECT_EQ(0, WritePng(grid, frames, options, &sink));
  return bytes;
}


DecodedPng Decode(const std::string& bytes) {
  DecodedPng png;
  std::string error;
  EXPECT_TRUE(DecodePng(bytes, &png, &error)) << error;
  return png;
}

// The colours of a cell's 8x16 (or 9x16) pixels as a string of letters, row by row: F
// for the cell's foreground, B for its background, ? for anything else.
std::string CellPattern(const DecodedPng& png, const std::vector<std::uint32_t>& pixels,
                        int column, int row, int cell_width, std::uint32_t foreground,
                        std::uint32_t background) {
  // `pixels` is passed apart from `png` so that one frame of an animation can be checked against
  // the image's width. It has to cover the whole image, since the index is not checked.
  std::string pattern;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < cell_width; ++x) {
      // In an image 16 pixels wide, the first pixel of the cell at column 1, row 1 is (1 * 16 + 0)
      // * 16 + 1 * 8 + 0 = 264.
      const std::uint32_t pixel = pixels[(row * 16 + y) * png.width + column * cell_width + x];
      // The foreground is compared first, so when both colours are equal the pixel counts as F.
      // Callers looking for B must pass a foreground that differs from the background.
      pattern += pixel == foreground ? 'F' : pixel == background ? 'B' : '?';
    }
  }
  return pattern;
}

constexpr std::uint32_t kBlue = 0x0000AA, kYellow = 0xFFFF55, kLightBlue = 0x5555FF,
                        kBlack = 0x000000, kGrey = 0xAAAAAA, kRed = 0xAA0000;

// Blank cells show just their black background, yet the palette holds all 16 colours: as long as
// no other colour is met, the table is written whole and in order. The size is 80 * 8 by 25 * 16
// pixels.
TEST(PngImage, ScreenOfPcColoursIsAFourBitPaletteInPcOrder) {
  ScreenGrid grid = MakeGrid(80, 25, std::string(80 * 25, ' '), std::string(80 * 25, '\x07'));
  const std::string bytes = Encode(grid);
  const DecodedPng png = Decode(bytes);
  EXPECT_EQ(640u, png.width);
  EXPECT_EQ(400u, png.height);
  EXPECT_EQ(3, png.colour_type);
  EXPECT_EQ(4, png.bit_depth);
  const std::vector<std::uint32_t> pc = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  EXPECT_EQ(pc, png.palette);
  EXPECT_FALSE(png.animated);
  EXPECT_TRUE(png.texts.empty());
  // A blank screen compresses to almost nothing.
  EXPECT_LT(bytes.size(), 400u);
  // Encoding the same screen again must give identical bytes.
  EXPECT_EQ(bytes, Encode(grid));
}

// Attribute 0x1E is yellow (14) on blue (1), and 0x9E is the same with the blink bit set. Without
// iCE colours that bit changes nothing in the image; with them the background becomes 1 + 8 = 9,
// light blue.
TEST(PngImage, CellsInTheirColoursBlinkLitAndIce) {
  // A full block, a space and a blinking full block and space.
  const ScreenGrid grid = MakeGrid(4, 1, "\xDB \xDB ", "\x1E\x1E\x9E\x9E");
  // One cell of 8 by 16 pixels gives a pattern of 128 letters.
  const std::string all(128, 'F'), none(128, 'B');
  const struct {
    bool ice;
    std::uint32_t blink_background;
  } kCases[] = {{false, kBlue}, {true, kLightBlue}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.ice ? "ice" : "blink");
    PngOptions options;
    options.ice = c.ice;
    const DecodedPng png = Decode(Encode(grid, options));
    EXPECT_EQ(32u, png.width);
    EXPECT_EQ(16u, png.height);
    EXPECT_EQ(all, CellPattern(png, png.pixels, 0, 0, 8, kYellow, kBlue));
    EXPECT_EQ(none, CellPattern(png, png.pixels, 1, 0, 8, kYellow, kBlue));
    EXPECT_EQ(all, CellPattern(png, png.pixels, 2, 0, 8, kYellow, c.blink_background));
    EXPECT_EQ(none, CellPattern(png, png.pixels, 3, 0, 8, kYellow, c.blink_background));
  }
}

TEST(PngImage, NinthColumnJoinsOnlyTheLineDrawingGlyphs) {
  // ─ and ┼ continue into the ninth column; │ and A leave it blank.
  const ScreenGrid grid = MakeGrid(4, 1, "\xC4\xC5\xB3" "A", "\x07\x07\x07\x07");
  PngOptions options;
  options.cell_width = 9;
  const DecodedPng png = Decode(Encode(grid, options));
  // Stops here on a wrong width, because CellPattern's index arithmetic relies on it.
  ASSERT_EQ(36u, png.width);
  for (int column = 0; column < 4; ++column) {
    SCOPED_TRACE(column);
    const std::string pattern = CellPattern(png, png.pixels, column, 0, 9, kGrey, kBlack);
    for (int y = 0; y < 16; ++y) {
      const char eighth = pattern[y * 9 + 7], ninth = pattern[y * 9 + 8];
      // The pattern has nine letters a row, so y * 9 + 7 is the eighth column and y * 9 + 8 the
      // ninth. The first two glyphs must repeat the eighth there, lit or not; the other two must
      // show background.
      EXPECT_EQ(column < 2 ? eighth : 'B', ninth) << "row " << y;
    }
  }
  // The horizontal line runs through the whole cell on the rows it is drawn.
  const std::string line = CellPattern(png, png.pixels, 0, 0, 9, kGrey, kBlack);
  EXPECT_NE(std::string::npos, line.find(std::string(9, 'F')));
}

TEST(PngImage, TitleAndAuthorAsUtf8Text) {
  const ScreenGrid grid = MakeGrid(1, 1, "x", "\x07");
  PngOptions options;
  // Holds a two-byte and a three-byte UTF-8 character, which must come back byte for byte.
  options.title = "Caf\xC3\xA9 \xE2\x96\x91";
  options.author = "someone";
  DecodedPng png = Decode(Encode(grid, options));
  const std::vector<std::pair<std::string, std::string>> both = {
      {"Title", options.title}, {"Author", "someone"}};
  EXPECT_EQ(both, png.texts);
  // An empty text writes no chunk at all, so the author must be the sole entry left.
  options.title.clear();
  png = Decode(Encode(grid, options));
  const std::vector<std::pair<std::string, std::string>> author = {{"Author", "someone"}};
  EXPECT_EQ(author, png.texts);
}

TEST(PngImage, FramesMakeAnAnimationOverTheFinalScreen) {
  const ScreenGrid first = MakeGrid(2, 1, "\xDB ", "\x04\x04");
  const ScreenGrid second = MakeGrid(2, 2, "\xDB\xDB\xDB\xDB", "\x01\x01\x01\x01");
  const ScreenGrid final_grid = MakeGrid(2, 1, "  ", "\x44\x44");
  // PngFrame stores pointers, so the three grids have to outlive the call to Encode. The final
  // screen is also the last frame, which lets its pixels be compared with those of the default
  // image.
  const std::vector<PngFrame> frames = {{&first, 2000}, {&second, 70000}, {&final_grid, 0}};
  const DecodedPng png = Decode(Encode(final_grid, PngOptions(), frames));
  ASSERT_TRUE(png.animated);
  EXPECT_EQ(1u, png.plays);
  ASSERT_EQ(3u, png.frames.size());
  // The tallest screen sets the size; shorter ones are padded in black.
  EXPECT_EQ(16u, png.width);
  EXPECT_EQ(32u, png.height);
  const std::vector<std::uint32_t> final_pixels = png.frames[2].pixels;
  EXPECT_EQ(final_pixels, png.pixels);
  // The final screen is red on red, so its blanks show red. Its second row exists only because
  // another frame is taller, and must be black.
  EXPECT_EQ(std::string(128, 'B'), CellPattern(png, png.pixels, 1, 0, 8, kBlack, kRed));
  EXPECT_EQ(std::string(128, 'B'), CellPattern(png, png.pixels, 1, 1, 8, kRed, kBlack));
  EXPECT_EQ(std::string(128, 'F'), CellPattern(png, png.frames[0].pixels, 0, 0, 8, kRed, 0));
  EXPECT_EQ(std::string(128, 'B'), CellPattern(png, png.frames[0].pixels, 0, 1, 8, 1, kBlack));
  EXPECT_EQ(std::string(128, 'F'), CellPattern(png, png.frames[1].pixels, 1, 1, 8, kBlue, 0));
  // 2000 ms fits the 16-bit field and stays in thousandths. 70000 is above 65535, so it becomes
  // 70000 / 10 = 7000 hundredths.
  const std::pair<std::uint32_t, std::uint32_t> delays[] = {{2000, 1000}, {7000, 100}, {0, 1000}};
  for (int at = 0; at < 3; ++at) {
    EXPECT_EQ(delays[at].first, png.frames[at].delay_numerator) << at;
    EXPECT_EQ(delays[at].second, png.frames[at].delay_denominator) << at;
  }
}

// The blank shows black, so 255 extra colours make 256 in use, the most a palette takes, and 256
// make one too many. That case becomes RGB when the table is settled; with 300 the table already
// gives up while colours are being met, at its limit of 16 + 256.
TEST(PngImage, OtherColoursTakeAnEightBitPaletteOrRgb) {
  const struct {
    int extra;  // cells of full blocks, each in a 24-bit colour of its own
    bool changed_palette;
    int colour_type, bit_depth;
    std::size_t palette_size;
  } kCases[] = {
      {0, false, 3, 4, 16},  {1, false, 3, 8, 2},     {255, false, 3, 8, 256},
      {256, false, 2, 8, 0}, {0, true, 3, 8, 2}, {300, false, 2, 8, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.extra) + (c.changed_palette ? " changed palette" : ""));
    // A blank in light grey on black first, then the blocks, whose backgrounds do not
    // show; with a changed palette, a block in the new blue.
    ScreenGrid grid = MakeGrid(1, 1, " ", "\x07");
    std::vector<std::uint32_t> shown = {kBlack};
    for (int at = 0; at < c.extra; ++at) {
      // Each colour is distinct: red counts to 255, then green goes from 1 to 65 as red starts
      // again. The blue of 0x33 keeps them apart from the PC colours.
      const PaletteColour colour = {static_cast<std::uint8_t>(at % 256),
                                    static_cast<std::uint8_t>(at / 256 * 64 + 1), 0x33};
      grid.true_colours.push_back({colour, {0x12, 0x34, 0x56}});
      Cell cell;
      cell.glyph = 0xDB;
      // The index into true_colours counts from 1, as 0 means the attribute's colours.
      cell.colours = static_cast<std::uint16_t>(at + 1);
      grid.cells.push_back(cell);
      shown.push_back(static_cast<std::uint32_t>(colour.red) << 16 | colour.green << 8 | 0x33);
    }
    if (c.changed_palette) {
      grid.palette[1] = {0x10, 0x20, 0x30};
      grid.cells.push_back({0xDB, 0x01});
      shown.push_back(0x102030);
    }
    grid.columns = static_cast<int>(grid.cells.size());
    const DecodedPng png = Decode(Encode(grid));
    EXPECT_EQ(c.colour_type, png.colour_type);
    EXPECT_EQ(c.bit_depth, png.bit_depth);
    EXPECT_EQ(c.palette_size, png.palette.size());
    // The colours that show, the used PC ones first in PC order.
    if (c.colour_type == 3 && c.bit_depth == 8) {
      EXPECT_EQ(shown, png.palette);
    }
    for (std::size_t at = 0; at < shown.size(); ++at) {
      // Samples the leftmost pixel of each cell on the fourth pixel row; blanks and full blocks
      // have one colour throughout, so one pixel is enough.
      EXPECT_EQ(shown[at], png.pixels[at * 8 + 3 * png.width]) << "cell " << at;
    }
  }
}

TEST(PngImage, EmptyScreenIsOneBlackCell) {
  ScreenGrid grid;
  grid.columns = 0;
  grid.rows = 0;
  const DecodedPng png = Decode(Encode(grid));
  EXPECT_EQ(8u, png.width);
  EXPECT_EQ(16u, png.height);
  EXPECT_EQ(std::vector<std::uint32_t>(128, kBlack), png.pixels);
}

// Fails every write after the first `good` ones.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(int good) : good_(good) {}
  // Counts calls, not bytes: with `good` at 1 the first call succeeds and the second fails.
  int Write(const char*, std::size_t) override { return good_-- > 0 ? 0 : ENOSPC; }

 private:
  int good_;
};

TEST(PngImage, AFailedWriteIsReported) {
  // A full screen of mixed glyphs and colours: its data takes several chunks.
  std::string glyphs, attributes;
  // Unsigned arithmetic is needed: 30599 * 104729 is about 3.2 billion, beyond a 32-bit int but
  // within 32 unsigned bits.
  for (unsigned at = 0; at < 255 * 120; ++at) {
    glyphs += static_cast<char>(at * 7919 % 251);
    attributes += static_cast<char>(at * 104729 % 127);
  }
  const ScreenGrid grid = MakeGrid(255, 120, glyphs, attributes);
  // The signature is one write and a chunk with data three: head, data and checksum. So the
  // failures fall on the signature, the head of IHDR, the data of PLTE and, as the 13th write,
  // within the image data or after it, which a single IDAT chunk would not reach.
  for (const int good : {0, 1, 5, 12}) {
    SCOPED_TRACE(good);
    FailingSink sink(good);
    EXPECT_EQ(ENOSPC, WritePng(grid, {}, PngOptions(), &sink));
  }
  // The same screen must also decode when its compressed data is split over chunks.
  const DecodedPng png = Decode(Encode(grid));
  EXPECT_EQ(120u * 16, png.height);
}

#else  // no zlib

TEST(PngImage, NotAvailableWithoutZlib) {
  EXPECT_FALSE(PngAvailable());
  std::string bytes;
  StringSink sink(&bytes);
  EXPECT_EQ(ENOSYS, WritePng(MakeGrid(1, 1, "x", "\x07"), {}, PngOptions(), &sink));
  EXPECT_TRUE(bytes.empty());
}

#endif

}  // namespace
}  // namespace vorn
