// The cells of libvterm's screen after the bytes on standard input, for the differential
// suite's second opinion on sequences that pyte does not know:
//
//   vterm_cells COLUMNS ROWS < text
//
// The text is UTF-8, as the suite prepares it: the colours already resolved to explicit
// SGR sequences. libvterm is a VT emulator; where CTerm's manual departs from a VT, this
// program steps in, and nowhere else:
// - "End of line behaviour": writing the last column moves the cursor to the next line
//   at once (unless CSI ? 7 l, or CTerm's last column flag mode CSI = 4 h / = 5 h).
// - HT ("0x09 Horizontal Tab" with the wrap section): on the last column it goes to the
//   first column of the next line, unless wrapping is off.
// - IL and DL ("SOURCE: ECMA-48", which moves to the line home): inside the margins the
//   cursor goes to the first column, as pyte does; libvterm leaves it.
// - DCH outside the top and bottom margins does nothing ("CSI Pn P").
// - ESC 7 / ESC 8 and CSI s / CSI u (SCOSC, SCORC: "same as CSI s"): the position only,
//   and CSI u "if no position has been saved, the cursor is not moved"; CSI s sets the
//   left and right margins instead under ?69 (DECSLRM).
// Each row is printed as its cells, space-separated: the code point (hex), the
// foreground and the background (iN for palette entry N, #RRGGBB, or d for the default)
// and 1 when the cell blinks, else 0.
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

namespace {

struct Terminal {
  VTerm* vt;
  VTermState* state;
  VTermScreen* screen;
  int columns;
  int rows;
  bool auto_wrap = true;
  bool last_column_flag = false;  // CSI = 4 h: the VT's own deferred wrap
  bool left_right_mode = false;   // ?69
  bool saved = false;
  VTermPos saved_position{0, 0};
  int top = 0;  // the scroll region's rows, as DECSTBM sets them
  int bottom = 0;

  void Write(const std::string& bytes) { vterm_input_write(vt, bytes.data(), bytes.size()); }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state, &pos);
    return pos;
  }
};

std::string Colour(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return "d";
  }
  char text[16];
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    std::snprintf(text, sizeof text, "i%d", colour.indexed.idx);
  } else {
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.rgb.red, colour.rgb.green,
                  colour.rgb.blue);
  }
  return text;
}

// The modes this program keeps track of, from a CSI ? ... h or l.
void NoteModes(Terminal& t, const std::string& parameters, bool set) {
  std::size_t at = 0;
  while (at <= parameters.size()) {
    const std::size_t end = std::min(parameters.find(';', at), parameters.size());
    const int mode = std::atoi(parameters.substr(at, end - at).c_str());
    if (mode == 7) t.auto_wrap = set;
    if (mode == 69) t.left_right_mode = set;
    at = end + 1;
  }
}

void SaveCursor(Terminal& t) {
  t.saved = true;
  t.saved_position = t.Cursor();
}

void RestoreCursor(Terminal& t) {
  if (!t.saved) return;
  t.Write("\x1b[" + std::to_string(t.saved_position.row + 1) + ";" +
          std::to_string(t.saved_position.col + 1) + "H");
}

void Csi(Terminal& t, const std::string& sequence) {
  // ESC [ private? parameters intermediates final
  const char final_byte = sequence.back();
  const char marker = sequence.size() > 2 ? sequence[2] : 0;
  const bool marked = marker == '?' || marker == '=' || marker == '<' || marker == '>';
  const std::string parameters =
      sequence.substr(marked ? 3 : 2, sequence.size() - (marked ? 4 : 3));
  if (marker == '?' && (final_byte == 'h' || final_byte == 'l')) {
    NoteModes(t, parameters, final_byte == 'h');
  }
  if (marker == '=' && (final_byte == 'h' || final_byte == 'l')) {
    if (parameters == "4" || parameters == "5") t.last_column_flag = final_byte == 'h';
    return;
  }
  if (!marked && parameters.empty() && final_byte == 's' && !t.left_right_mode) {
    SaveCursor(t);
    return;
  }
  if (!marked && parameters.empty() && final_byte == 'u') {
    RestoreCursor(t);
    return;
  }
  if (!marked && final_byte == 'r') {
    const std::size_t semicolon = parameters.find(';');
    const int first = std::atoi(parameters.substr(0, semicolon).c_str());
    const int second =
        semicolon == std::string::npos ? 0 : std::atoi(parameters.substr(semicolon + 1).c_str());
    const int top = first > 0 ? first - 1 : 0;
    const int bottom = second > 0 ? std::min(second, t.rows) - 1 : t.rows - 1;
    if (top < bottom) {
      t.top = top;
      t.bottom = bottom;
    }
  }
  const int row = t.Cursor().row;
  // DCH: "If the cursor is not currently inside the scrolling margins, has no effect."
  if (!marked && final_byte == 'P' && (row < t.top || row > t.bottom)) return;
  t.Write(sequence);
  if (!marked && (final_byte == 'L' || final_byte == 'M') && row >= t.top && row <= t.bottom) {
    t.Write("\r");
  }
}

void Glyph(Terminal& t, const std::string& utf8) {
  const VTermPos before = t.Cursor();
  t.Write(utf8);
  const VTermPos after = t.Cursor();
  // libvterm holds the cursor on the last column until the next glyph; CTerm moves on.
  if (t.auto_wrap && !t.last_column_flag && after.row == before.row &&
      after.col == before.col) {
    t.Write("\r\n");
  }
}

void Tab(Terminal& t) {
  if (t.Cursor().col == t.columns - 1 && t.auto_wrap) {
    t.Write("\r\n");
  } else {
    t.Write("\t");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vterm_cells COLUMNS ROWS < text\n");
    return 2;
  }
  const int columns = std::atoi(argv[1]);
  const int rows = std::atoi(argv[2]);
  if (columns < 1 || rows < 1) {
    std::fprintf(stderr, "vterm_cells: bad size\n");
    return 2;
  }
  const std::string input((std::istreambuf_iterator<char>(std::cin)),
                          std::istreambuf_iterator<char>());
  Terminal t{vterm_new(rows, columns), nullptr, nullptr, columns, rows};
  t.bottom = rows - 1;
  vterm_set_utf8(t.vt, 1);
  t.state = vterm_obtain_state(t.vt);
  t.screen = vterm_obtain_screen(t.vt);
  vterm_screen_reset(t.screen, 1);

  std::size_t at = 0;
  while (at < input.size()) {
    const unsigned char c = static_cast<unsigned char>(input[at]);
    if (c == 0x1b && at + 1 < input.size() && input[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < input.size() &&
             !(static_cast<unsigned char>(input[end]) >= 0x40 &&
               static_cast<unsigned char>(input[end]) <= 0x7e)) {
        ++end;
      }
      if (end >= input.size()) break;
      Csi(t, input.substr(at, end + 1 - at));
      at = end + 1;
    } else if (c == 0x1b && at + 1 < input.size()) {
      const char next = input[at + 1];
      if (next == '7') {
        SaveCursor(t);
      } else if (next == '8') {
        RestoreCursor(t);
      } else if (next == 'c') {
        t.Write(input.substr(at, 2));
        t.auto_wrap = true;
        t.left_right_mode = t.saved = false;
        t.top = 0;
        t.bottom = rows - 1;
      } else {
        t.Write(input.substr(at, 2));
      }
      at += 2;
    } else if (c == '\t') {
      Tab(t);
      ++at;
    } else if (c < 0x20) {
      t.Write(input.substr(at, 1));
      ++at;
    } else {
      std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      length = std::min(length, input.size() - at);
      Glyph(t, input.substr(at, length));
      at += length;
    }
  }

  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
      VTermScreenCell cell;
      vterm_screen_get_cell(t.screen, VTermPos{row, column}, &cell);
      char code[16];
      std::snprintf(code, sizeof code, "%X", cell.chars[0] == 0 ? 0x20u : cell.chars[0]);
      if (column > 0) line += ' ';
      line += std::string(code) + "," + Colour(cell.fg, true) + "," + Colour(cell.bg, false) +
              "," + (cell.attrs.blink ? "1" : "0");
    }
    std::printf("%s\n", line.c_str());
  }
  vterm_free(t.vt);
  return 0;
}
