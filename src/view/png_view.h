// What `vorn view --png` adds to the screen model: the image of the final screen, or
// an animated image of the frames of a page of stops, written whole or not at all.
#ifndef VORN_VIEW_PNG_VIEW_H_
#define VORN_VIEW_PNG_VIEW_H_

#include <string>

#include "view/html_view.h"
#include "view/screen_cells.h"

namespace vorn {

// What the options of the image ask for. The frames come from the page's options
// (--pause frames, --max-frames).
struct PngRequest {
  std::string output;  // --png FILE, "-" for standard output; empty: no image
  int cell_width = 8;  // --cell-width 8 or 9
  bool options_given = false;  // --cell-width, to refuse it without --png
};

// The options of the image: whether `word` is one (each takes a value).
bool IsPngOption(const std::string& word);
// Applies one of them; false with *usage set for a bad value.
bool ReadPngOption(const std::string& word, const std::string& value, PngRequest* request,
                   std::string* usage);
// After all words: false with *usage set when --cell-width comes without --png, when
// --png comes with --font, or when this build writes no PNG.
bool CheckPngRequest(const PngRequest& request, const HtmlRequest& page, std::string* usage);

// Writes the image of the final screen, or of the recorder's frames, to the file, or
// appends it to *out for "-". The file is written beside its place and renamed over
// it when complete, so that a failure keeps a file that was there. Messages go to
// *err, each prefixed with `prefix`; returns 0, or 1 when the output failed or is the
// input file.
int WritePngView(const PngRequest& request, const PageFacts& facts,
                 const ScreenGrid& final_grid, FrameRecorder* recorder,
                 const std::string& prefix, std::string* out, std::string* err);

}  // namespace vorn

#endif  // VORN_VIEW_PNG_VIEW_H_
