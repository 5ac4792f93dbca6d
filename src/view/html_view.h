// What `vorn view --html` adds to the screen model: the font the page embeds, and the
// frames of a page that shows every stop.
#ifndef VORN_VIEW_HTML_VIEW_H_
#define VORN_VIEW_HTML_VIEW_H_

#include <cstddef>
#include <string>
#include <vector>

#include "view/host_layer.h"
#include "view/html_page.h"
#include "view/page_font.h"
#include "view/screen_model.h"

namespace vorn {

constexpr std::size_t kDefaultMaxFrames = 100;
constexpr std::size_t kMaxMaxFrames = 10000;
// The frames of one page hold at most this many cells together, so that a growing
// canvas cannot make a page of gigabytes; frames past it are left out and counted.
constexpr std::size_t kMaxFrameCells = 4u << 20;
// No font file comes near this.
constexpr std::size_t kMaxFontBytes = 16u << 20;

class FrameRecorder;

// How long the caller sees the screen at a stop before the host goes on: a wait holds
// its time (the terminal view's default), a pause or a more prompt about as long as a
// caller takes to read and press a key, the screen before a clear a second.
constexpr std::uint32_t kWaitShownMs = 1000;
constexpr std::uint32_t kPromptShownMs = 2000;
constexpr std::uint32_t kClearShownMs = 1000;
std::uint32_t StopMilliseconds(HostEventKind kind);

// What the options of the page ask for.
struct HtmlRequest {
  std::string output;  // --html FILE, "-" for standard output; empty: no page
  bool frames = false;  // --pause frames: a frame per stop, not only the final screen
  std::size_t max_frames = kDefaultMaxFrames;
  bool blink = true;      // --no-blink turns it off
  std::string font_file;  // --font FILE
  bool options_given = false;  // any option of the page, to refuse them without --html
};

// The options of the page: whether `word` is one, and whether it takes a value.
bool IsHtmlOption(const std::string& word, bool* takes_value);
// Applies one of them; false with *usage set for a bad value.
bool ReadHtmlOption(const std::string& word, const std::string& value, HtmlRequest* request,
                    std::string* usage);
// After all words: false with *usage set when page options come without --html.
bool CheckHtmlRequest(const HtmlRequest& request, std::string* usage);

// What the page says about its file.
struct PageFacts {
  std::string input;      // the input file's name as given, "-" for standard input
  std::string title;      // UTF-8, the SAUCE title; empty: the input's file name
  std::string author;     // UTF-8, from SAUCE; may be empty
  std::string info;       // the --info text
  std::string generator;  // "vorn 1.2"
  bool ice = false;
};

// Renders the page of the final screen, or of the recorder's frames, and writes it to
// the file, or appends it to *out for "-". Messages go to *err, each prefixed with
// `prefix` ("vorn: "); returns 0, or 1 when the named font or the output failed or
// the output is the input file.
int WriteHtmlView(const HtmlRequest& request, const PageFacts& facts,
                  const ScreenGrid& final_grid, FrameRecorder* recorder,
                  const std::vector<std::string>& font_places, const std::string& prefix,
                  std::string* out, std::string* err);

// The places where the VGA font is looked for when no --font is given, in order:
// beside the program (the Windows archive ships it there), then where Debian's
// fonts-pc installs it.
std::vector<std::string> DefaultFontPlaces();

// Reads a font file for the page. False with the reason in *error when it cannot be
// read or is no TrueType or OpenType font.
bool LoadPageFont(const std::string& file_name, PageFont* font, std::string* error);

// The font of the page: the file given (an error when it does not load), else the first
// of `places` that loads. *found is false when none does; the page then falls back to
// a monospace font and *warning says so.
bool ChoosePageFont(const std::string& font_file, const std::vector<std::string>& places,
                    PageFont* font, bool* found, std::string* error, std::string* warning);

// Collects the frames of a page while the host runs: the screen at each pause, wait
// and more prompt, and before each clear screen that clears what was drawn since the
// last frame; Finish adds the final screen when it differs from the last frame.
class FrameRecorder : public HostLayer::Listener {
 public:
  FrameRecorder(const ScreenGrid& blank, std::size_t max_frames);

  void OnEvent(const HostEvent& event, const ScreenModel& screen) override;
  void Finish(const ScreenGrid& final_grid);

  std::vector<HtmlFrame>& frames() { return frames_; }
  std::size_t left_out() const { return left_out_; }

 private:
  void Add(const ScreenGrid& grid, std::string caption, std::uint32_t shown_ms);

  std::size_t max_frames_;
  std::size_t cells_ = 0;
  ScreenGrid last_;  // the screen of the last frame, shown or left out
  // Where last_ may differ from blank in last_blank_, when it came from the model.
  bool last_known_ = false;
  int last_first_ = 0;
  int last_end_ = 0;
  Cell last_blank_;
  std::vector<HtmlFrame> frames_;
  std::size_t left_out_ = 0;
};

}  // namespace vorn

#endif  // VORN_VIEW_HTML_VIEW_H_
