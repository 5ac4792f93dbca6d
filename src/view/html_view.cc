/*
 * Turns the options of the HTML page into a request, gathers the frames while the host runs, and
 * writes the finished page. Options are read word by word and checked together once all are known.
 * During the run a FrameRecorder hears each host event and keeps a copy of the screen at the
 * stops, within a limit on frames and one on cells. WriteHtmlView then picks the font, lets the
 * recorder add the final screen, renders, and sends the page to the output string or to a file.
 * Failures come back as false or 1 with a message for the user.
 */
#include "view/html_view.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "text/os_file.h"
#include "text/output_files.h"

namespace vorn {

// The folder and the name are joined as they are, so the folder has to end in a separator. When
// the program's folder is unknown, only the Debian path is left.
std::vector<std::string> DefaultFontPlaces() {
  std::vector<std::string> places;
  const std::string folder = ProgramFolder();
  if (!folder.empty()) places.push_back(folder + kVgaFontFileName);
  places.push_back(kVgaFontDebianPath);
  return places;
}

// Reads the whole file into memory and hands it to ReadPageFont. Each failure message starts with
// the file's name.
bool LoadPageFont(const std::string& file_name, PageFont* font, std::string* error) {
  std::unique_ptr<ByteSource> source;
  int status = OpenFileForReading(file_name, &source);
  std::string data;
  if (status == 0) {
    char buffer[64 * 1024];
    std::size_t count = 0;
    // A read that succeeds with a count of 0 is the end of the file.
    while ((status = source->Read(buffer, sizeof buffer, &count)) == 0 && count > 0) {
      // Tested before appending, so data never grows past the limit; a file of exactly 16 MiB
      // still passes.
      if (data.size() + count > kMaxFontBytes) {
        *error = file_name + ": too large for a font file";
        return false;
      }
      data.append(buffer, count);
    }
    const int closed = source->Close();
    // A failed close counts only when reading went well, so the first error is the one reported.
    if (status == 0) status = closed;
  }
  if (status != 0) {
    *error = file_name + ": " + SystemErrorText(status);
    return false;
  }
  std::string why;
  if (!ReadPageFont(std::move(data), file_name, font, &why)) {
    *error = file_name + ": " + why;
    return false;
  }
  return true;
}

// Returning true does not mean that there is a font: with no usable place the result is true,
// *found is false and *warning is set. Only a font named by the user can make it fail.
bool ChoosePageFont(const std::string& font_file, const std::vector<std::string>& places,
                    PageFont* font, bool* found, std::string* error, std::string* warning) {
  *found = false;
  if (!font_file.empty()) {
    if (!LoadPageFont(font_file, font, error)) return false;
    *found = true;
    return true;
  }
  for (const std::string& place : places) {
    std::string why;
    // The reason in why is dropped on purpose: a place with a damaged file is passed over like one
    // with no file, and the next is tried.
    if (FileExists(place) && LoadPageFont(place, font, &why)) {
      *found = true;
      return true;
    }
  }
  *warning = std::string("the VGA font ") + kVgaFontFileName +
             " was not found (install Debian's fonts-pc, or name a font with --font "
             "FILE); the page falls back to a monospace font, and its cells are not "
             "exactly 8x16";
  return true;
}

namespace {

// An empty caption also tells OnEvent that the event makes no frame, so a kind added here starts
// to be recorded, and needs a time in StopMilliseconds too.
std::string Caption(const HostEvent& event) {
  const std::string line = std::to_string(event.line);
  switch (event.kind) {
    case HostEventKind::kPause: return "[PAUSE] at line " + line;
    case HostEventKind::kWait: return "[WAIT] at line " + line;
    case HostEventKind::kMorePrompt: return "more prompt after line " + line;
    case HostEventKind::kClearScreen: return "before the clear screen at line " + line;
    default: return "";
  }
}

}  // namespace

std::uint32_t StopMilliseconds(HostEventKind kind) {
  switch (kind) {
    case HostEventKind::kWait: return kWaitShownMs;
    case HostEventKind::kPause:
    case HostEventKind::kMorePrompt: return kPromptShownMs;
    case HostEventKind::kClearScreen: return kClearShownMs;
    default: return 0;
  }
}

namespace {

// The cheap comparisons come first, so grids of different size or palette are told apart without
// going through their cells.
bool SameScreen(const ScreenGrid& first, const ScreenGrid& second) {
  return first.columns == second.columns && first.rows == second.rows &&
         first.palette == second.palette && first.cells == second.cells;
}

}  // namespace

// Starting from the blank screen makes a clear at the very beginning of a file compare equal, and
// so add no frame.
FrameRecorder::FrameRecorder(const ScreenGrid& blank, std::size_t max_frames)
    : max_frames_(max_frames), last_(blank) {}

// For a clear, the event has to arrive before the screen is cleared, since the frame shows what is
// about to vanish. Pauses, waits and more prompts are recorded without comparison, even when the
// screen is unchanged.
void FrameRecorder::OnEvent(const HostEvent& event, const ScreenModel& screen) {
  const std::string caption = Caption(event);
  if (caption.empty()) return;
  const ScreenGrid& grid = screen.grid();
  // Clearing a screen that shows nothing new shows the caller nothing.
  if (event.kind == HostEventKind::kClearScreen) {
    bool same = false;
    if (last_known_ && grid.columns == last_.columns && grid.rows == last_.rows) {
      // Both are blank outside the rows drawn since their clears, so only those rows
      // need comparing: a file of clears costs what it draws, not the screen each time.
      int first = std::min(last_first_, screen.changed_first());
      int end = std::max(last_end_, screen.changed_end());
      // An empty range must not widen the union: 0 to 0 joined with 5 to 6 would give 0 to 6,
      // where 5 to 6 is enough. This line and the next take the other range when one is empty.
      if (last_first_ >= last_end_) first = screen.changed_first(), end = screen.changed_end();
      if (screen.changed_first() >= screen.changed_end()) first = last_first_, end = last_end_;
      if (first >= end) first = end = 0;
      // Rows outside the range hold nothing but each screen's blank cell, so they match when those
      // cells are equal, or when the range covers the whole grid and no row is outside. Without
      // this, a screen blank in blue would pass for one blank in black.
      const bool outside_same = last_blank_ == screen.blank_cell() ||
                                (first == 0 && end == grid.rows);
      // Rows become cell indexes, with the end excluded: at 80 columns, rows 2 to 4 are cells 160
      // to 320.
      const std::size_t from = static_cast<std::size_t>(first) * grid.columns;
      const std::size_t to = static_cast<std::size_t>(end) * grid.columns;
      // std::equal gets no end for last_.cells; the equal columns and rows tested above keep it
      // within bounds.
      same = outside_same && grid.palette == last_.palette && std::equal(grid.cells.begin() + from, grid.cells.begin() + to,
                                        last_.cells.begin() + from);
    } else {
      // Taken until a first stop has been recorded, when no changed rows are known for last_, and
      // when the size has changed.
      same = SameScreen(grid, last_);
    }
    if (same) return;
  }
  Add(grid, caption, StopMilliseconds(event.kind));
  // These four have to follow Add, which resets last_known_. They hold for a frame that was left
  // out as well, because Add updates last_ before it looks at the limits.
  last_known_ = true;
  last_first_ = screen.changed_first();
  last_end_ = screen.changed_end();
  last_blank_ = screen.blank_cell();
}

// The test for no frames gives a file that draws nothing its one frame; its screen equals the
// blank last_ and would otherwise be dropped.
void FrameRecorder::Finish(const ScreenGrid& final_grid) {
  if (!frames_.empty() && SameScreen(final_grid, last_)) return;
  Add(final_grid, "the screen at the end of the file", 0);
}

void FrameRecorder::Add(const ScreenGrid& grid, std::string caption, std::uint32_t shown_ms) {
  // Only the cells and the palette are compared, so the colour table is not copied.
  last_.columns = grid.columns;
  last_.rows = grid.rows;
  last_.ice = grid.ice;
  last_.palette = grid.palette;
  last_.cells = grid.cells;
  // Add gets a grid without its range of changed rows, so the old range no longer describes last_.
  // OnEvent fills in the new one.
  last_known_ = false;
  // Once a frame is left out, so are all after it: the page stops at one place.
  if (left_out_ > 0 || frames_.size() >= max_frames_ ||
      cells_ + grid.cells.size() > kMaxFrameCells) {
    ++left_out_;
    return;
  }
  // With 80x25 screens of 2000 cells, 2097 frames fit under the limit of 4194304 cells, so the
  // default of 100 frames is reached long before it.
  cells_ += grid.cells.size();
  frames_.push_back({WithUsedColours(grid), std::move(caption), shown_ms});
}

// *takes_value is set for every word, and is false for one that is no option of the page.
bool IsHtmlOption(const std::string& word, bool* takes_value) {
  *takes_value = word == "--html" || word == "--pause" || word == "--max-frames" ||
                 word == "--font";
  return *takes_value || word == "--no-blink";
}

// Expects a word that IsHtmlOption accepts; any other would pass as a page option with nothing
// stored.
bool ReadHtmlOption(const std::string& word, const std::string& value, HtmlRequest* request,
                    std::string* usage) {
  if (word == "--html") {
    if (value.empty()) {
      *usage = "--html takes a file name, or - for standard output";
      return false;
    }
    request->output = value;
    return true;
  }
  // --html has returned by now, so only the options that need a page set this.
  request->options_given = true;
  if (word == "--no-blink") {
    request->blink = false;
  } else if (word == "--font") {
    if (value.empty()) {
      *usage = "--font takes a font file";
      return false;
    }
    request->font_file = value;
  } else if (word == "--pause") {
    if (value != "frames" && value != "none") {
      *usage = "--pause takes frames or none, not '" + value + "'";
      return false;
    }
    request->frames = value == "frames";
  } else if (word == "--max-frames") {
    std::size_t number = 0;
    // Five characters are enough for 10000, and the limit keeps std::stoul from throwing on a
    // number too large for it. Signs and spaces fail the digit test, and "00100" reads as 100.
    const bool digits = !value.empty() && value.size() <= 5 &&
                        std::all_of(value.begin(), value.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (digits) number = std::stoul(value);
    if (!digits || number < 1 || number > kMaxMaxFrames) {
      *usage = "--max-frames takes a number from 1 to " + std::to_string(kMaxMaxFrames) +
               ", not '" + value + "'";
      return false;
    }
    request->max_frames = number;
  }
  return true;
}

// Judging the finished request instead of each word lets --no-blink stand before --html.
bool CheckHtmlRequest(const HtmlRequest& request, std::string* usage) {
  if (request.options_given && request.output.empty()) {
    *usage = "--pause, --max-frames, --no-blink and --font shape the page of --html (all "
             "but --font also the image of --png)";
    return false;
  }
  return true;
}

namespace {

// Strips spaces only, at both ends: " Menu " has its first letter at 1 and its last at 4, so 4
// characters are kept. A text of nothing but spaces becomes empty, which makes the title fall back
// to the file name.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// The name without its folders: a published page does not show where its file lay.
std::string FileNameOf(const std::string& input) {
  if (input == "-") return "standard input";
  // Both kinds of slash count on every platform, so "art/old\menu.ans" gives "menu.ans".
  const std::size_t separator = input.find_last_of("/\\");
  return separator == std::string::npos ? input : input.substr(separator + 1);
}

}  // namespace

// The font and the output name are checked before anything is rendered or opened, so those
// failures leave an existing page untouched. A null recorder means a page of the final screen
// alone.
int WriteHtmlView(const HtmlRequest& request, const PageFacts& facts,
                  const ScreenGrid& final_grid, FrameRecorder* recorder,
                  const std::vector<std::string>& font_places, const std::string& prefix,
                  std::string* out, std::string* err) {
  PageFont font;
  bool found = false;
  std::string error, warning;
  if (!ChoosePageFont(request.font_file, font_places, &font, &found, &error, &warning)) {
    *err += prefix + "--font " + error + "\n";
    return 1;
  }
  if (!warning.empty()) *err += prefix + "warning: " + warning + "\n";

  if (request.output != "-" && facts.input != "-" && SameFile(request.output, facts.input)) {
    *err += prefix + request.output + ": is the input file, which the page would replace\n";
    return 1;
  }
  HtmlPageOptions options;
  options.title = Trimmed(facts.title);
  if (options.title.empty()) options.title = FileNameOf(facts.input);
  if (!facts.author.empty()) options.metadata.push_back({"author", facts.author});
  options.metadata.push_back({"vorn:info", facts.info});
  options.blink = request.blink;
  options.ice = facts.ice;
  // Points at the local font, which has to live until RenderHtmlPage returns.
  options.font = found ? &font : nullptr;
  options.generator = facts.generator;
  std::vector<HtmlFrame> only_final;
  std::vector<HtmlFrame>* frames = &only_final;
  if (recorder != nullptr) {
    // Finish comes before frames() and left_out() are read, since it can add a frame or raise the
    // count.
    recorder->Finish(final_grid);
    frames = &recorder->frames();
    options.frames_left_out = recorder->left_out();
  } else {
    only_final.push_back({final_grid, ""});
  }
  std::string page = RenderHtmlPage(*frames, options);
  if (request.output == "-") {
    // A page can be tens of megabytes: not copied when it is all the output.
    if (out->empty()) {
      out->swap(page);
    } else {
      *out += page;
    }
    return 0;
  }
  // The page appears whole or not at all: written beside its place and renamed over it,
  // so that a failed write keeps the page that was there. A device is written as it is.
  static const bool prepared = (PrepareOutputFiles(), true);
  (void)prepared;
  SafeOutput safe;
  std::unique_ptr<ByteSink> sink;
  int status = safe.Open(request.output, &sink);
  if (status == 0) status = sink->Write(page.data(), page.size());
  if (sink) {
    // The sink is closed even after a failed write, and before Commit, so that an error found only
    // on closing still stops the new page from replacing the old one.
    const int closed = sink->Close();
    if (status == 0) status = closed;
  }
  if (status == 0 && safe.pending()) status = safe.Commit();
  if (status != 0) {
    // Reached from a failed open, write, close or commit alike; status still holds the first
    // error.
    safe.Abandon();
    *err += prefix + request.output + ": " + SystemErrorText(status) + "\n";
    return 1;
  }
  return 0;
}

}  // namespace vorn
