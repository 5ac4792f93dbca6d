// `vorn`: the program's command line, and `vorn view`, which shows the screen that a
// caller's terminal shows when the host sends a display file.
#ifndef VORN_VIEW_VIEW_COMMAND_H_
#define VORN_VIEW_VIEW_COMMAND_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_file.h"
#include "view/caller_profile.h"
#include "view/host_layer.h"
#include "view/html_view.h"
#include "view/png_view.h"
#include "view/sauce.h"
#include "view/screen_model.h"
#include "view/terminal_view.h"

namespace vorn {

// Exit statuses.
constexpr int kViewShown = 0;
constexpr int kViewInputProblem = 1;
constexpr int kViewUsage = 2;

// Bounds on what is read: no display file comes near them, and they keep the memory
// of a run small whatever it is given.
constexpr std::uint64_t kMaxViewInputBytes = 16u << 20;
constexpr std::size_t kMaxViewLineBytes = 1u << 20;

// What `vorn view` was asked for.
// --cols sauce: the width of the SAUCE record, for art drawn wider than a terminal.
constexpr int kSauceColumns = -1;

struct ViewRequest {
  enum class Output { kDefault, kText, kCells, kInfo, kHtml, kPng };
  Output output = Output::kDefault;
  std::string input;  // "-" for standard input
  bool source = false;
  int columns = 0;  // 0: 80, a caller's; kSauceColumns: the SAUCE width, else 80
  ScreenOptions screen;
  std::string caller = "typical";
  std::vector<std::string> settings;  // KEYWORD=value, in order
  HtmlRequest html;  // the page, and the frames of the image
  PngRequest png;
  TerminalRequest terminal;
};

// The screen of one display file, with what the host met on the way.
struct ViewResult {
  // What the sysop should know before publishing the file (its line ends).
  std::vector<std::string> notes;
  SauceRecord sauce;
  bool sauce_in_shown_bytes = false;  // no Ctrl-Z before the record: the caller sees it
  int columns_from = 0;  // 0 default, 1 the record (--cols sauce), 2 --cols N
  std::uint64_t lines = 0;
  std::vector<HostEvent> events;
  std::vector<FilledCode> codes;
  std::uint64_t event_count = 0;
  std::uint64_t code_count = 0;
  std::vector<std::string> warnings;  // input problems that still let the screen show
};

// Hands the bytes of a compiled file to the host layer line by line, as the host sends
// them: a line ends at CR (an LF right after it belongs to the line end), the host
// sends CR LF after each line, and a last line without a line end goes without one.
// Bytes come in pieces of any size; only the first `shown` bytes of the file count
// (those before its Ctrl-Z).
class LineFeeder {
 public:
  LineFeeder(HostLayer& host, std::uint64_t shown) : host_(host), shown_(shown) {}
  // False when a line grows past kMaxViewLineBytes.
  bool Feed(const char* data, std::size_t size);
  // Sends the last line, if the file did not end one.
  void Finish();
  // Tells `pacer` of every byte the host sends.
  void set_pacer(BytePacer* pacer) { pacer_ = pacer; }

  std::uint64_t lines() const { return line_; }
  std::uint64_t line_being_read() const { return line_ + 1; }

 private:
  void Line(std::string_view line, bool ended);

  HostLayer& host_;
  std::uint64_t shown_;
  std::uint64_t consumed_ = 0;
  std::uint64_t line_ = 0;
  bool pending_lf_ = false;
  std::string spill_;
  BytePacer* pacer_ = nullptr;
};

// The screen as text: UTF-8 lines, trailing blanks and blank rows cut. With `colours`,
// SGR sequences give each cell's colours (blink as blink, or a bright background).
std::string ScreenText(const ScreenGrid& grid, bool colours, bool ice);
// One line of glyphs and one of attributes (two hex digits a cell) per row.
std::string ScreenCells(const ScreenGrid& grid);

// The whole program: `vorn view ...`, `vorn --help`, `vorn --version`. Writes the
// output to `out` and messages to `err`; returns the exit status.
int RunVorn(const std::vector<std::string>& words, bool output_is_terminal,
            std::string* out, std::string* err);

}  // namespace vorn

#endif  // VORN_VIEW_VIEW_COMMAND_H_
