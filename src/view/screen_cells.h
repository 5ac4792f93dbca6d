// The grid of character cells that the screen model computes and that every view of it
// draws (text, HTML page, terminal): a CP437 glyph, a PC attribute byte and, where the
// file set a 24-bit colour, the exact colours per cell.
#ifndef VORN_VIEW_SCREEN_CELLS_H_
#define VORN_VIEW_SCREEN_CELLS_H_

#include <array>
#include <cstdint>
#include <vector>

#include "view/palette.h"

namespace vorn {

// The PC text-mode attribute: bits 0-3 the foreground colour (0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms), bits 4-6
// the background colour (0-7), bit 7 blink, or a bright background when the view is
// asked for iCE colours. A cell with 24-bit colours holds the nearest PC colours here.
constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr std::uint8_t kBlinkBit = 0x80;

inline int Foreground(std::uint8_t attribute) { return attribute & 0x0F; }
inline int Background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
inline bool Blinks(std::uint8_t attribute) { return (attribute & kBlinkBit) != 0; }

// Colours as shown.
struct CellColours {
  PaletteColour foreground;
  PaletteColour background;
  bool operator==(const CellColours& other) const {
    return foreground == other.foreground && background == other.background;
  }
};

struct Cell {
  std::uint8_t glyph = ' ';  // a CP437 code
  std::uint8_t attribute = kDefaultAttribute;
  // 0: the cell shows the palette colours of its attribute; n: it shows the 24-bit
  // colours of entry n - 1 of its grid's true_colours.
  std::uint16_t colours = 0;
  bool operator==(const Cell& other) const {
    return glyph == other.glyph && attribute == other.attribute && colours == other.colours;
  }
  bool operator!=(const Cell& other) const { return !(*this == other); }
};

using Palette16 = std::array<PaletteColour, 16>;

// Rows of `columns` cells, the top row first.
struct ScreenGrid {
  int columns = 80;
  int rows = 25;
  std::vector<Cell> cells;  // rows * columns, row by row
  // Bit 7 of an attribute is a bright background.
  bool ice = false;
  // The 16 PC colours as the screen shows them now (a file may redefine them).
  Palette16 palette = DefaultPalette();
  // The 24-bit colour pairs that cells refer to; entries are only added.
  std::vector<CellColours> true_colours;

  const Cell& At(int row, int column) const { return cells[row * columns + column]; }
  Cell& At(int row, int column) { return cells[row * columns + column]; }

  // The RGB colours that a cell shows: its 24-bit colours, or its attribute's colours
  // in the screen's palette (bit 7 read as ice says).
  CellColours Shown(const Cell& cell) const {
    if (cell.colours != 0) return true_colours[cell.colours - 1];
    const int background = Background(cell.attribute) |
                           (ice && Blinks(cell.attribute) ? 8 : 0);
    return {palette[Foreground(cell.attribute)], palette[background]};
  }
  // Whether some cell shows a colour that its attribute in the PC palette does not.
  bool HasTrueColours() const {
    if (palette != DefaultPalette()) return true;
    if (true_colours.empty()) return false;
    for (const Cell& cell : cells) {
      if (cell.colours != 0) return true;
    }
    return false;
  }
};

// A copy of a grid that keeps only the 24-bit colour pairs its cells show, renumbered:
// a frame of a page need not carry all the pairs the file ever set.
inline ScreenGrid WithUsedColours(const ScreenGrid& grid) {
  ScreenGrid copy;
  copy.columns = grid.columns;
  copy.rows = grid.rows;
  copy.ice = grid.ice;
  copy.palette = grid.palette;
  copy.cells = grid.cells;
  if (grid.true_colours.empty()) return copy;
  std::vector<std::uint16_t> renumbered(grid.true_colours.size() + 1, 0);
  for (Cell& cell : copy.cells) {
    if (cell.colours == 0) continue;
    std::uint16_t& number = renumbered[cell.colours];
    if (number == 0) {
      copy.true_colours.push_back(grid.true_colours[cell.colours - 1]);
      number = static_cast<std::uint16_t>(copy.true_colours.size());
    }
    cell.colours = number;
  }
  return copy;
}

}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_CELLS_H_
