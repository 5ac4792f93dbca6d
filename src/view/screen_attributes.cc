#include "view/screen_attributes.h"

#include "view/screen_model.h"

#include "view/palette.h"

namespace vorn {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC order.
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

int NearestPcColour(int red, int green, int blue, int colours) {
  int best = 0;
  long best_distance = -1;
  for (int colour = 0; colour < colours; ++colour) {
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

int PcColourOf256(int index, int colours) {
  if (index < 16) {
    const int pc = kPcOfAnsi[index & 7] | (index & 8);
    if (pc < colours) return pc;
    const PaletteColour& rgb = kPcPalette[pc];
    return NearestPcColour(rgb.red, rgb.green, rgb.blue, colours);
  }
  if (index < 232) {
    constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return NearestPcColour(kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6],
                           colours);
  }
  const int grey = 8 + 10 * (index - 232);
  return NearestPcColour(grey, grey, grey, colours);
}

void Rendition::ApplySgr(const int* numbers, int count) {
  const int background_colours = ice_ ? 16 : 8;
  for (int i = 0; i < count; ++i) {
    const int n = numbers[i];
    if (n == 0) {
      foreground_ = 7;
      background_ = 0;
      bold_ = blink_ = reverse_ = false;
    } else if (n == 1) {
      bold_ = true;
    } else if (n == 5 || n == 6) {
      blink_ = true;
    } else if (n == 7) {
      reverse_ = true;
    } else if (n == 21 || n == 22) {
      bold_ = false;
    } else if (n == 25) {
      blink_ = false;
    } else if (n == 27) {
      reverse_ = false;
    } else if (n >= 30 && n <= 37) {
      foreground_ = kPcOfAnsi[n - 30];
    } else if (n == 39) {
      foreground_ = 7;
    } else if (n >= 40 && n <= 47) {
      background_ = kPcOfAnsi[n - 40];
    } else if (n == 49) {
      background_ = 0;
    } else if (n >= 90 && n <= 97) {
      foreground_ = kPcOfAnsi[n - 90] | 8;
    } else if (n >= 100 && n <= 107) {
      background_ = (kPcOfAnsi[n - 100] | 8) & (background_colours - 1);
    } else if (n == 38 || n == 48) {
      // 38;5;N and 38;2;R;G;B; a list cut short sets nothing.
      const int colours = n == 38 ? 16 : background_colours;
      int colour = -1;
      if (i + 2 < count && numbers[i + 1] == 5) {
        if (numbers[i + 2] <= 255) colour = PcColourOf256(numbers[i + 2], colours);
        i += 2;
      } else if (i + 4 < count && numbers[i + 1] == 2) {
        const int r = numbers[i + 2], g = numbers[i + 3], b = numbers[i + 4];
        if (r <= 255 && g <= 255 && b <= 255) colour = NearestPcColour(r, g, b, colours);
        i += 4;
      } else {
        i = count;
      }
      if (colour >= 0) (n == 38 ? foreground_ : background_) = colour;
    }
  }
  UpdateAttribute();
}

void Rendition::UpdateAttribute() {
  int foreground = foreground_ | (bold_ ? 8 : 0);
  int background = background_ & 7;
  bool high_bit = blink_ || (ice_ && background_ >= 8);
  if (reverse_) {
    // As a PC does: the colours swap, the bright and blink bits stay where they are.
    const int swapped = background;
    background = foreground & 7;
    foreground = (foreground & 8) | swapped;
  }
  attribute_ = static_cast<std::uint8_t>(foreground | (background << 4) |
                                         (high_bit ? kBlinkBit : 0));
}

// A complete OSC string. The palette's commands (OSC 4 and OSC 104) belong to the
// rendition; no other OSC changes the screen.
void ScreenModel::OnOsc(std::string_view body) { static_cast<void>(body); }

}  // namespace vorn
