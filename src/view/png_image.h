// The screen as a PNG image in the VGA font: one 8x16 (or 9x16) cell per character, in
// the colours of the PC palette, blinking cells drawn lit. The frames of a run's stops
// make an animated PNG (APNG) whose default image, which viewers that do not animate
// show, is the final screen.
#ifndef VORN_VIEW_PNG_IMAGE_H_
#define VORN_VIEW_PNG_IMAGE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "text/line_file.h"
#include "view/screen_cells.h"

namespace vorn {

// Whether this build writes PNG images: it needs zlib.
bool PngAvailable();

// One frame of an animated image and how long it shows.
struct PngFrame {
  const ScreenGrid* grid;
  std::uint32_t delay_ms;
};

struct PngOptions {
  bool ice = false;    // the blink bit selects a bright background
  int cell_width = 8;  // 8, or 9 as the VGA's text mode draws
  // Written as iTXt chunks when not empty (UTF-8).
  std::string title;
  std::string author;
};

// Writes the image of `final_grid` to `sink`; with frames, an animated PNG of them,
// played once, so that the last frame stays. Screens of fewer rows than the tallest
// are padded in black. The bytes depend only on the screens and the options. Returns
// 0, or the sink's error number (ENOMEM when the compressor fails, ENOSYS without
// zlib).
int WritePng(const ScreenGrid& final_grid, const std::vector<PngFrame>& frames,
             const PngOptions& options, ByteSink* sink);

}  // namespace vorn

#endif  // VORN_VIEW_PNG_IMAGE_H_
