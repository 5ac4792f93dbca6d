// The host layer and the screen model on any bytes: the first bytes choose the screen
// (columns, rows or a canvas, wrap and LF modes, iCE), the caller and the size of the
// pieces the file is fed in; the rest is the display file. Properties: the grid keeps
// its shape and the cursor stays on it, the pieces do not change the screen or the
// events, every event names a line that was shown, every filled code has a field, the
// text view has no more lines than rows, every music string names a line that was shown
// and stays under its cap, every cell's 24-bit colours are in the grid's
// table, and the SAUCE reader stays inside the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "view/caller_profile.h"
#include "view/host_layer.h"
#include "view/sauce.h"
#include "view/screen_model.h"
#include "view/view_command.h"

namespace {

struct Run {
  vorn::ScreenGrid grid;
  std::vector<vorn::MusicString> music;
  int row;
  int column;
  std::uint64_t lines;
  std::vector<vorn::HostEvent> events;
  std::vector<vorn::FilledCode> codes;
};

Run Show(std::string_view file, const vorn::ScreenOptions& options,
         const vorn::CallerProfile& caller, std::size_t piece) {
  vorn::ScreenModel screen(options);
  vorn::HostLayer host(screen, caller, true);
  const std::size_t ctrl_z = file.find('\x1a');
  vorn::LineFeeder feeder(host, ctrl_z == std::string_view::npos ? file.size() : ctrl_z);
  for (std::size_t pos = 0; pos < file.size(); pos += piece) {
    const std::size_t size = std::min(piece, file.size() - pos);
    FUZZ_CHECK(feeder.Feed(file.data() + pos, size));
  }
  feeder.Finish();
  return {screen.grid(), screen.music(), screen.cursor_row(), screen.cursor_column(), feeder.lines(),
          host.events(), host.codes()};
}

bool SameEvents(const Run& a, const Run& b) {
  if (a.events.size() != b.events.size() || a.codes.size() != b.codes.size()) return false;
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    if (a.events[i].kind != b.events[i].kind || a.events[i].line != b.events[i].line) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.codes.size(); ++i) {
    if (a.codes[i].keyword != b.codes[i].keyword || a.codes[i].line != b.codes[i].line) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  vorn::ScreenOptions options;
  options.columns = 1 + data[0] % vorn::kMaxColumns;
  options.rows = data[1] % 40;  // 0: a canvas
  options.wrap = (data[2] & 1) ? vorn::WrapMode::kDeferred : vorn::WrapMode::kImmediate;
  options.line_feed = (data[2] & 2) ? vorn::LineFeedMode::kNewLine : vorn::LineFeedMode::kDown;
  options.ice = (data[2] & 4) != 0;
  static const char* const kCallers[] = {"typical", "wide", "new", "labels"};
  vorn::CallerProfile caller;
  FUZZ_CHECK(vorn::CallerProfile::BuiltIn(kCallers[(data[2] >> 3) & 3], &caller));
  const std::size_t piece = 1 + data[3] % 64;
  const std::string_view file(reinterpret_cast<const char*>(data) + 4, size - 4);

  const Run whole = Show(file, options, caller, file.size() + 1);
  const vorn::ScreenGrid& grid = whole.grid;
  FUZZ_CHECK(grid.columns == options.columns);
  FUZZ_CHECK(options.rows == 0 ? grid.rows >= 1 && grid.rows <= vorn::kMaxCanvasRows
                               : grid.rows == options.rows);
  FUZZ_CHECK(grid.cells.size() == static_cast<std::size_t>(grid.rows) * grid.columns);
  FUZZ_CHECK(whole.row >= 0 && whole.row < grid.rows);
  FUZZ_CHECK(whole.column >= 0 && whole.column < grid.columns);
  for (const vorn::Cell& cell : grid.cells) {
    FUZZ_CHECK(cell.colours <= grid.true_colours.size());
  }
  for (const vorn::HostEvent& event : whole.events) {
    FUZZ_CHECK(event.line >= 1 && event.line <= whole.lines);
  }
  for (const vorn::FilledCode& code : whole.codes) {
    FUZZ_CHECK(vorn::FieldOf(code.keyword) != nullptr);
    FUZZ_CHECK(code.line >= 1 && code.line <= whole.lines);
  }

  // Music strings name the lines they start on and keep at most their cap of text.
  for (const vorn::MusicString& music : whole.music) {
    FUZZ_CHECK(music.line >= 1 && music.line <= whole.lines);
    FUZZ_CHECK(music.text.size() <= vorn::MusicString::kMaxMusicText);
  }

  const Run pieces = Show(file, options, caller, piece);
  FUZZ_CHECK(pieces.grid.rows == grid.rows);
  FUZZ_CHECK(pieces.grid.cells == grid.cells);
  FUZZ_CHECK(pieces.grid.palette == grid.palette);
  FUZZ_CHECK(pieces.grid.true_colours == grid.true_colours);
  FUZZ_CHECK(pieces.row == whole.row && pieces.column == whole.column);
  FUZZ_CHECK(pieces.lines == whole.lines);
  FUZZ_CHECK(SameEvents(pieces, whole));
  FUZZ_CHECK(pieces.music.size() == whole.music.size());

  const std::string text = vorn::ScreenText(grid, (data[2] & 32) != 0, options.ice);
  std::size_t text_lines = 0;
  for (const char c : text) text_lines += c == '\n';
  FUZZ_CHECK(text_lines <= static_cast<std::size_t>(grid.rows));
  const std::string cells = vorn::ScreenCells(grid);
  std::size_t cell_lines = 0;
  for (const char c : cells) cell_lines += c == '\n';
  // A third line a row shows the colours that the attributes do not hold.
  FUZZ_CHECK(cell_lines == (grid.HasTrueColours() ? 3 : 2) * static_cast<std::size_t>(grid.rows));

  const vorn::SauceRecord sauce = vorn::ReadSauce(file, file.size());
  if (sauce.present) {
    FUZZ_CHECK(sauce.offset <= file.size());
    FUZZ_CHECK(sauce.problem.empty() || sauce.width() == 0);
  }
  return 0;
}
