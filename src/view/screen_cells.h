// The grid of character cells that the screen model computes and that every view of it
// draws (text, HTML page, terminal): a CP437 glyph and a PC attribute byte per cell.
#ifndef VORN_VIEW_SCREEN_CELLS_H_
#define VORN_VIEW_SCREEN_CELLS_H_

#include <cstdint>
#include <vector>

namespace vorn {

// The PC text-mode attribute: bits 0-3 the foreground colour (0 black, 1 blue, 2 green,
// 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 their bright forms), bits 4-6
// the background colour (0-7), bit 7 blink, or a bright background when the view is
// asked for iCE colours.
constexpr std::uint8_t kDefaultAttribute = 0x07;
constexpr std::uint8_t kBlinkBit = 0x80;

inline int Foreground(std::uint8_t attribute) { return attribute & 0x0F; }
inline int Background(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
inline bool Blinks(std::uint8_t attribute) { return (attribute & kBlinkBit) != 0; }

struct Cell {
  std::uint8_t glyph = ' ';  // a CP437 code
  std::uint8_t attribute = kDefaultAttribute;
  bool operator==(const Cell& other) const {
    return glyph == other.glyph && attribute == other.attribute;
  }
  bool operator!=(const Cell& other) const { return !(*this == other); }
};

// Rows of `columns` cells, the top row first.
struct ScreenGrid {
  int columns = 80;
  int rows = 25;
  std::vector<Cell> cells;  // rows * columns, row by row

  const Cell& At(int row, int column) const { return cells[row * columns + column]; }
  Cell& At(int row, int column) { return cells[row * columns + column]; }
};

}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_CELLS_H_
