/*
 * Keeps the colour state that escape sequences change and turns it into the attribute byte and
 * colour-pair index that the next written cell takes. SGR numbers, CSI t, the colour modes and OSC
 * strings each update the raw state, and Resolve then recomputes both results; a new way to change
 * the state has to end there too. PC colours are stored as numbers and looked up in the grid's
 * palette, while 24-bit colours go into a table of pairs in the grid, with the nearest PC colours
 * kept in the attribute.
 */
#include "view/screen_attributes.h"

#include <algorithm>
#include <utility>

#include "view/palette.h"
#include "view/screen_model.h"

namespace vorn {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC order.
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class Extension : std::uint8_t { kSet, kSkipped, kStop };

// One to four hex digits, scaled to 0-255 as XTerm scales them; -1 when not that.
int HexChannel(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return -1;
  long value = 0;
  for (const char c : digits) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  // `top` is the largest value of that many digits, and adding half of it rounds: "8" gives (8 *
  // 255 + 7) / 15 = 136, "8080" gives 128.
  const long top = (1L << (4 * digits.size())) - 1;
  return static_cast<int>((value * 255 + top / 2) / top);
}

// "rgb:R/G/B"; false for any other form.
bool ParseRgb(std::string_view text, PaletteColour* rgb) {
  if (text.substr(0, 4) != "rgb:") return false;
  text.remove_prefix(4);
  int channel[3];
  for (int i = 0; i < 3; ++i) {
    // The third channel takes all that is left, so a fourth part brings its slash into HexChannel,
    // which refuses it.
    const std::size_t slash = i < 2 ? text.find('/') : text.size();
    if (slash == std::string_view::npos) return false;
    channel[i] = HexChannel(text.substr(0, slash));
    if (channel[i] < 0) return false;
    // After the last channel there is no slash to skip, and remove_prefix must not go past the
    // end.
    text.remove_prefix(std::min(slash + 1, text.size()));
  }
  *rgb = {static_cast<std::uint8_t>(channel[0]), static_cast<std::uint8_t>(channel[1]),
          static_cast<std::uint8_t>(channel[2])};
  return true;
}

// A palette index as decimal digits, 0-255; -1 when not that.
int PaletteIndex(std::string_view digits) {
  if (digits.empty() || digits.size() > 3) return -1;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value <= 255 ? value : -1;
}

// The next ';'-separated field of `text` from `*at`; false after the last one.
bool NextField(std::string_view text, std::size_t* at, std::string_view* field) {
  // A position equal to the size still yields one empty field. So an empty text has one field and
  // "1;" has two, which SGR reads as 0; stepping past the end marks the finish.
  if (*at > text.size()) return false;
  const std::size_t end = std::min(text.find(';', *at), text.size());
  *field = text.substr(*at, end - *at);
  *at = end + 1;
  return true;
}

}  // namespace

// Only the low three bits are reordered; bit 3, the bright bit, passes through: 9 becomes 4 | 8 =
// 12.
int PcOfAnsi(int ansi) { return kPcOfAnsi[ansi & 7] | (ansi & 8); }

int NearestPcColour(int red, int green, int blue, int colours) {
  int best = 0;
  long best_distance = -1;
  for (int colour = 0; colour < colours; ++colour) {
    // Measures against the fixed starting palette, so an OSC 4 change does not alter which number
    // is chosen.
    const PaletteColour& rgb = kPcPalette[colour];
    const long dr = red - rgb.red;
    const long dg = green - rgb.green;
    const long db = blue - rgb.blue;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = colour;
      best_distance = distance;
    }
  }
  return best;
}

// Entries 16-231 are a 6x6x6 cube with red slowest: 214 is 198 in the cube, levels 5, 3, 0, so
// 255,175,0. The rest are greys in steps of 10, from 8 at 232 to 238 at 255.
PaletteColour DefaultColourOf256(int index) {
  if (index < 16) return kPcPalette[PcOfAnsi(index)];
  if (index < 232) {
    constexpr std::uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return {kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6]};
  }
  const auto grey = static_cast<std::uint8_t>(8 + 10 * (index - 232));
  return {grey, grey, grey};
}

// A basic entry keeps its own number only if that number is allowed. With 8 colours, entry 9 (PC
// 12) is matched by distance instead and gives 6.
int PcColourOf256(int index, int colours) {
  if (index < 16 && PcOfAnsi(index) < colours) return PcOfAnsi(index);
  return NearestPcColour(DefaultColourOf256(index), colours);
}

Rendition::Rendition(ScreenGrid* grid) : grid_(grid) { Reset(); }

// Also puts the grid's palette back, which recolours cells already written. The table of 24-bit
// pairs is left alone, because those cells still refer to it by index.
void Rendition::Reset() {
  foreground_ = 7;
  background_ = 0;
  bold_ = blink_ = negative_ = false;
  true_foreground_ = true_background_ = Chosen{};
  bright_disabled_ = blink_brightens_ = blink_disabled_ = false;
  saved_modes_[0] = saved_modes_[1] = saved_modes_[2] = false;
  for (int index = 0; index < 256; ++index) palette256_[index] = DefaultColourOf256(index);
  grid_->palette = DefaultPalette();
  Resolve();
}

// A count of 0 changes nothing, unlike an empty parameter text, which counts as a single 0 and
// resets.
void Rendition::ApplySgr(const int* numbers, int count) {
  int i = 0;
  Apply([&](int* value) {
    if (i >= count) return false;
    *value = numbers[i++];
    return true;
  });
}

bool Rendition::ApplySgr(std::string_view parameters) {
  // The whole text is checked before any number is applied, so a bad byte near the end leaves the
  // state untouched.
  for (const char c : parameters) {
    if ((c < '0' || c > '9') && c != ';') return false;
  }
  std::size_t at = 0;
  Apply([&](int* value) {
    std::string_view field;
    if (!NextField(parameters, &at, &field)) return false;
    int number = 0;
    // The cap prevents overflow on long digit runs and stays far above every number that has a
    // meaning here.
    for (const char c : field) number = std::min(number * 10 + (c - '0'), 100000);
    *value = number;
    return true;
  });
  return true;
}

// Draws its numbers from the caller's reader, so they are used up and not taken for SGR codes.
// False means that the list must end; true with kNone means a value out of range was consumed and
// the list goes on, as in 38;5;256;31, which still sets red.
template <typename Next>
bool Rendition::Extended(Next& next, Chosen* chosen) {
  int form = 0;
  if (!next(&form)) return false;
  if (form == 5) {
    int index = 0;
    if (!next(&index)) return false;
    if (index > 255) {
      chosen->kind = Chosen::kNone;  // consumed, sets nothing
    } else if (index < 16) {
      *chosen = Chosen{Chosen::kPc, static_cast<std::uint8_t>(PcOfAnsi(index)), {}};
    } else {
      *chosen = Chosen{Chosen::kRgb, 0, palette256_[index]};
    }
    return true;
  }
  if (form == 2) {
    int channel[3];
    for (int& value : channel) {
      if (!next(&value)) return false;
    }
    if (channel[0] > 255 || channel[1] > 255 || channel[2] > 255) {
      chosen->kind = Chosen::kNone;
    } else {
      *chosen = Chosen{Chosen::kRgb, 0,
                       {static_cast<std::uint8_t>(channel[0]),
                        static_cast<std::uint8_t>(channel[1]),
                        static_cast<std::uint8_t>(channel[2])}};
    }
    return true;
  }
  return false;
}

// Runs through the numbers in order and resolves once at the end. Unknown numbers are skipped, and
// a break on a bad 38 or 48 still reaches Resolve, so what came before it holds.
template <typename Next>
void Rendition::Apply(Next next) {
  // Each number changes what the manual's SGR table says it changes; a change of the
  // bright or blink bit or of a PC colour drops the 24-bit colour it would show through.
  int n = 0;
  while (next(&n)) {
    if (n == 0) {
      foreground_ = 7;
      background_ = 0;
      bold_ = blink_ = negative_ = false;
      true_foreground_ = true_background_ = Chosen{};
    } else if (n == 1 || n == 2 || n == 22) {
      // Dim has no state of its own: it is normal intensity.
      bold_ = n == 1;
      true_foreground_ = Chosen{};
    } else if (n == 5 || n == 6 || n == 25) {
      blink_ = n != 25;
      true_background_ = Chosen{};
    } else if (n == 7 || n == 27) {
      // The colours swap in place, so a colour set later is the one shown there.
      if (negative_ != (n == 7)) {
        std::swap(foreground_, background_);
        std::swap(true_foreground_, true_background_);
        negative_ = n == 7;
      }
    } else if (n == 8) {
      // Concealed: the foreground takes the background's colour, once.
      foreground_ = background_;
      true_foreground_ = true_background_;
    } else if ((n >= 30 && n <= 37) || n == 39) {
      foreground_ = n == 39 ? 7 : kPcOfAnsi[n - 30];
      true_foreground_ = Chosen{};
    } else if ((n >= 40 && n <= 47) || n == 49) {
      background_ = n == 49 ? 0 : kPcOfAnsi[n - 40];
      true_background_ = Chosen{};
    } else if (n >= 90 && n <= 97) {
      // The bright colours are the bright bit and a colour.
      foreground_ = kPcOfAnsi[n - 90];
      // The bright bit outlasts the colour: 91 followed by 32 gives bright green, until 22 or 0.
      bold_ = true;
      true_foreground_ = Chosen{};
    } else if (n >= 100 && n <= 107) {
      background_ = kPcOfAnsi[n - 100];
      blink_ = true;
      true_background_ = Chosen{};
    } else if (n == 38 || n == 48) {
      Chosen chosen;
      // A list cut short, or a form other than 5 and 2, ends the sequence.
      if (!Extended(next, &chosen)) break;
      if (chosen.kind != Chosen::kNone) (n == 38 ? true_foreground_ : true_background_) = chosen;
    }
  }
  Resolve();
}

// Numbers are the target, then red, green and blue. Too few, another target or a channel past 255
// leaves the state as it was.
void Rendition::SetTrueColour(const int* numbers, int count) {
  if (count < 4 || numbers[0] > 1) return;
  if (numbers[1] > 255 || numbers[2] > 255 || numbers[3] > 255) return;
  const Chosen chosen{Chosen::kRgb, 0,
                      {static_cast<std::uint8_t>(numbers[1]),
                       static_cast<std::uint8_t>(numbers[2]),
                       static_cast<std::uint8_t>(numbers[3])}};
  (numbers[0] == 1 ? true_foreground_ : true_background_) = chosen;
  Resolve();
}

bool Rendition::SetMode(int mode, bool set) {
  switch (mode) {
    case 32:
      bright_disabled_ = set;
      break;
    case 33:
      blink_brightens_ = set;
      break;
    case 35:
      blink_disabled_ = set;
      break;
    case 31:
    // True here says that the mode is known, although nothing changes.
    case 34:
      return true;  // alternate fonts: nothing a cell shows
    default:
      return false;
  }
  Resolve();
  return true;
}

void Rendition::SaveMode(int mode) {
  const bool now[3] = {bright_disabled_, blink_brightens_, blink_disabled_};
  const int k = mode == 32 ? 0 : mode == 33 ? 1 : mode == 35 ? 2 : -1;
  if (k >= 0) saved_modes_[k] = now[k];
}

// A mode that was not saved since the last Reset is restored as off. Going through SetMode
// recomputes the cell colours.
void Rendition::RestoreMode(int mode) {
  const int k = mode == 32 ? 0 : mode == 33 ? 1 : mode == 35 ? 2 : -1;
  if (k >= 0) SetMode(mode, saved_modes_[k]);
}

void Rendition::OnOsc(std::string_view body) {
  std::size_t at = 0;
  std::string_view field;
  if (!NextField(body, &at, &field)) return;
  if (field == "4") {
    std::string_view index_text, colour_text;
    // Fields are read in pairs, so a bad index or colour skips both and the next pair stays
    // aligned; an index without a colour ends the loop.
    while (NextField(body, &at, &index_text) && NextField(body, &at, &colour_text)) {
      const int index = PaletteIndex(index_text);
      PaletteColour rgb;
      if (index < 0 || !ParseRgb(colour_text, &rgb)) continue;
      palette256_[index] = rgb;
      // The first 16 entries live in two tables: this one for SGR 38;5 and the grid's, in PC
      // order, for what cells show.
      if (index < 16) grid_->palette[PcOfAnsi(index)] = rgb;
    }
  } else if (field == "104") {
    bool any = false;
    while (NextField(body, &at, &field)) {
      any = true;
      const int index = PaletteIndex(field);
      if (index < 0) continue;
      palette256_[index] = DefaultColourOf256(index);
      if (index < 16) grid_->palette[PcOfAnsi(index)] = kPcPalette[PcOfAnsi(index)];
    }
    // Only a bare "104" resets everything. "104;" has an empty field, which counts as an index
    // that is not valid, so nothing is reset.
    if (!any) {
      for (int index = 0; index < 256; ++index) palette256_[index] = DefaultColourOf256(index);
      grid_->palette = DefaultPalette();
    }
  } else {
    return;
  }
  // Needed because the current pair may hold RGB values taken from the palette before the change.
  Resolve();
}

// Packs the six channels into a 48-bit key, so equal pairs share one entry. The index is read
// after the push and starts at 1, since 0 means that the cell has no pair; 65535 entries are thus
// the most that 16 bits can name.
std::uint16_t Rendition::Intern(const CellColours& colours) {
  const auto key = static_cast<std::uint64_t>(colours.foreground.red) << 40 |
                   static_cast<std::uint64_t>(colours.foreground.green) << 32 |
                   static_cast<std::uint64_t>(colours.foreground.blue) << 24 |
                   static_cast<std::uint64_t>(colours.background.red) << 16 |
                   static_cast<std::uint64_t>(colours.background.green) << 8 |
                   colours.background.blue;
  const auto found = interned_.find(key);
  if (found != interned_.end()) return found->second;
  // Past the table's size a cell keeps only its nearest PC colours.
  if (grid_->true_colours.size() >= 0xFFFF) return 0;
  grid_->true_colours.push_back(colours);
  const auto index = static_cast<std::uint16_t>(grid_->true_colours.size());
  interned_.emplace(key, index);
  return index;
}

// A colour in true_foreground_ or true_background_ wins over the PC colour and its bright or blink
// bit. Example without iCE: ?33 and 5;41 give background 4 | 8 = 12, which the attribute cannot
// hold; it becomes RGB 255,85,85, its nearest dark colour is 6, and the attribute is 67 hex.
void Rendition::Resolve() {
  const bool ice = grid_->ice;
  const bool bright_background = ice || blink_brightens_;
  Chosen foreground = true_foreground_;
  if (foreground.kind == Chosen::kNone) {
    foreground = Chosen{Chosen::kPc,
                        static_cast<std::uint8_t>(foreground_ |
                                                  (bold_ && !bright_disabled_ ? 8 : 0)),
                        {}};
  }
  Chosen background = true_background_;
  if (background.kind == Chosen::kNone) {
    background = Chosen{Chosen::kPc,
                        static_cast<std::uint8_t>(background_ |
                                                  (blink_ && bright_background ? 8 : 0)),
                        {}};
  }
  const bool blinks = blink_ && !bright_background && !blink_disabled_;
  // A bright PC background that the attribute cannot hold is shown through its RGB.
  if (background.kind == Chosen::kPc && background.pc >= 8 && !ice) {
    background = Chosen{Chosen::kRgb, 0, grid_->palette[background.pc]};
  }
  const int fg = foreground.kind == Chosen::kPc ? foreground.pc
                                                : NearestPcColour(foreground.rgb);
  const int bg = background.kind == Chosen::kPc ? background.pc
                                                : NearestPcColour(background.rgb, ice ? 16 : 8);
  // Bit 7 means blink, or with iCE a background of 8-15. Without iCE the background is at most 7
  // here, so the mask loses nothing.
  attribute_ = static_cast<std::uint8_t>(fg | (bg & 7) << 4 |
                                         (blinks || (ice && bg >= 8) ? kBlinkBit : 0));
  colours_ = 0;
  if (foreground.kind == Chosen::kRgb || background.kind == Chosen::kRgb) {
    // A pair holds both sides, so if only one is RGB the other is read from the palette as it is
    // at this moment.
    const PaletteColour shown_fg =
        foreground.kind == Chosen::kRgb ? foreground.rgb : grid_->palette[fg];
    const PaletteColour shown_bg =
        background.kind == Chosen::kRgb ? background.rgb : grid_->palette[bg];
    colours_ = Intern({shown_fg, shown_bg});
  }
}

// A complete OSC string. The palette's commands (OSC 4 and OSC 104) belong to the
// rendition; no other OSC changes the screen.
void ScreenModel::OnOsc(std::string_view body) { rendition_.OnOsc(body); }

}  // namespace vorn
