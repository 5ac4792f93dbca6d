// The colours and attributes that SGR sets, kept as the terminal keeps them and folded
// into the PC attribute byte that the cells carry.
#ifndef VORN_VIEW_SCREEN_ATTRIBUTES_H_
#define VORN_VIEW_SCREEN_ATTRIBUTES_H_

#include <cstdint>

#include "view/screen_cells.h"

namespace vorn {

// The PC colour nearest to an RGB colour (squared distance; the lower number wins a
// tie). With `colours` 8 only the dark half is chosen from.
int NearestPcColour(int red, int green, int blue, int colours = 16);
// The PC colour of an entry of the 256-colour palette.
int PcColourOf256(int index, int colours = 16);

// The graphic rendition of the cells written next.
class Rendition {
 public:
  explicit Rendition(bool ice) : ice_(ice) {}

  // The numbers of one SGR list, applied in order.
  void ApplySgr(const int* numbers, int count);
  std::uint8_t attribute() const { return attribute_; }

 private:
  void UpdateAttribute();

  bool ice_;  // bit 7 of the attribute is a bright background, not blink
  int foreground_ = 7;  // 0-15
  int background_ = 0;  // 0-15
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  std::uint8_t attribute_ = kDefaultAttribute;
};

}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_ATTRIBUTES_H_
