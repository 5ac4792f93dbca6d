// The colours of a caller's terminal: what SGR, the 24-bit colour sequence CSI t, the
// blink and bright modes (?32, ?33, ?35) and the palette strings (OSC 4, OSC 104) set,
// resolved into what a cell written now stores. Modes and colours act on the
// characters written after them; a palette change acts on the whole screen, as the
// VGA's palette does.
#ifndef VORN_VIEW_SCREEN_ATTRIBUTES_H_
#define VORN_VIEW_SCREEN_ATTRIBUTES_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "view/screen_cells.h"

namespace vorn {

// The PC colour nearest to an RGB colour (squared distance; the lower number wins a
// tie). With `colours` 8 only the dark half is chosen from.
int NearestPcColour(int red, int green, int blue, int colours = 16);
inline int NearestPcColour(const PaletteColour& rgb, int colours = 16) {
  return NearestPcColour(rgb.red, rgb.green, rgb.blue, colours);
}
// The PC colour of an entry of the 256-colour palette.
int PcColourOf256(int index, int colours = 16);
// The colour of an entry of the xterm 256-colour palette as it starts (0-15 the PC
// colours in ANSI order).
PaletteColour DefaultColourOf256(int index);
// The PC colour of an ANSI colour number 0-15 (1 red, 4 blue; 8-15 the bright ones).
int PcOfAnsi(int ansi);

class Rendition {
 public:
  // `grid` holds the palette and the table of 24-bit colour pairs; its `ice` says
  // whether an attribute's bit 7 is a bright background.
  explicit Rendition(ScreenGrid* grid);

  // The cell that a character written now takes, and an erased cell (a space).
  Cell CellOf(std::uint8_t glyph) const { return Cell{glyph, attribute_, colours_}; }
  Cell Blank() const { return CellOf(' '); }
  std::uint8_t attribute() const { return attribute_; }

  // SGR from numbers (the vocabulary's colour keywords), or from a CSI's parameter
  // text, which may hold any number of them; false when that text holds a byte other
  // than digits and ';' (the sequence is then ignored).
  void ApplySgr(const int* numbers, int count);
  bool ApplySgr(std::string_view parameters);
  // CSI Ps ; R ; G ; B t: Ps 0 the background, 1 the foreground.
  void SetTrueColour(const int* numbers, int count);
  // CSI ? Ps h / l for the colour modes; false for a mode that is not one of them.
  bool SetMode(int mode, bool set);
  // CSI ? Ps s and CSI ? Ps u (CTSMS, CTRMS) for the colour modes 32, 33 and 35; others
  // are ignored here.
  void SaveMode(int mode);
  void RestoreMode(int mode);
  // The body of an OSC string (after ESC ], before its end).
  void OnOsc(std::string_view body);
  // ESC c: the colours, the modes and the palette as they start.
  void Reset();

 private:
  // A colour as a sequence set it: none, a PC colour (0-15) or an RGB value.
  struct Chosen {
    enum Kind : std::uint8_t { kNone, kPc, kRgb } kind = kNone;
    std::uint8_t pc = 0;
    PaletteColour rgb{0, 0, 0};
  };
  template <typename Next>
  void Apply(Next next);
  // The colour that 38 / 48 and the numbers after it choose; false when they choose
  // none (a list cut short, a value out of range).
  template <typename Next>
  bool Extended(Next& next, Chosen* chosen);
  void Resolve();
  std::uint16_t Intern(const CellColours& colours);

  ScreenGrid* grid_;
  int foreground_ = 7;  // 0-7
  int background_ = 0;  // 0-7
  bool bold_ = false;
  bool blink_ = false;
  bool negative_ = false;
  Chosen true_foreground_;
  Chosen true_background_;
  bool bright_disabled_ = false;    // ?32
  bool blink_brightens_ = false;    // ?33
  bool blink_disabled_ = false;     // ?35
  bool saved_modes_[3] = {false, false, false};  // 32, 33, 35
  std::array<PaletteColour, 256> palette256_;
  std::uint8_t attribute_ = kDefaultAttribute;
  std::uint16_t colours_ = 0;
  std::unordered_map<std::uint64_t, std::uint16_t> interned_;
};

}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_ATTRIBUTES_H_
