// The 16 colours of the PC text palette as the VGA shows them, in PC order: the one
// list of RGB values for every view that draws colours and for mapping 256- and 24-bit
// colours to the nearest of the 16.
#ifndef VORN_VIEW_PALETTE_H_
#define VORN_VIEW_PALETTE_H_

#include <array>
#include <cstdint>

namespace vorn {

struct PaletteColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  bool operator==(const PaletteColour& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
  bool operator!=(const PaletteColour& other) const { return !(*this == other); }
};

// Index 6 is brown, not dark yellow: the VGA halves its green.
constexpr PaletteColour kPcPalette[16] = {
    {0x00, 0x00, 0x00},  //  0 black
    {0x00, 0x00, 0xAA},  //  1 blue
    {0x00, 0xAA, 0x00},  //  2 green
    {0x00, 0xAA, 0xAA},  //  3 cyan
    {0xAA, 0x00, 0x00},  //  4 red
    {0xAA, 0x00, 0xAA},  //  5 magenta
    {0xAA, 0x55, 0x00},  //  6 brown
    {0xAA, 0xAA, 0xAA},  //  7 light grey
    {0x55, 0x55, 0x55},  //  8 dark grey
    {0x55, 0x55, 0xFF},  //  9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
};

inline std::array<PaletteColour, 16> DefaultPalette() {
  std::array<PaletteColour, 16> palette;
  for (int index = 0; index < 16; ++index) palette[index] = kPcPalette[index];
  return palette;
}

}  // namespace vorn

#endif  // VORN_VIEW_PALETTE_H_
