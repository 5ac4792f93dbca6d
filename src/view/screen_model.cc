/*
 * Plays a display file's events onto a grid of CP437 cells, as a PC text screen would. OnText,
 * OnScreen and OnForeign turn text, keywords and CSI sequences into the same few moves, erases and
 * draws, all sharing the cursor, the current attribute and the saved position. Rows are stored
 * with scrolled-out ones still in front, top_ of them, until grid() drops them. A dirty range of
 * rows is kept so that ClearScreen can skip rows already blank in blank_attribute_; code that
 * writes cells must keep it true with Touch.
 */
#include "view/screen_model.h"

#include <algorithm>

#include "view/palette.h"

namespace vorn {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC order.
constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

enum class Action : std::uint8_t {
  kNone,
  kClearScreen,
  kSaveCursor,
  kRestoreCursor,
  kUp,
  kDown,
  kRight,
  kLeft,
  kHome,
  kGoToXy,
  kEraseToEndOfLine,
  kReset,
  kColour,  // the row's SGR number
};

// What each screen keyword does, looked up by its name in the vocabulary once.
struct ActionTable {
  Action action[kLastKeyword + 1] = {};
  ActionTable() {
    const struct {
      const char* name;
      Action action;
    } kNamed[] = {
        {"CLRSCN", Action::kClearScreen}, {"SAVECSR", Action::kSaveCursor},
        {"RESTCSR", Action::kRestoreCursor}, {"UP", Action::kUp},
        {"DOWN", Action::kDown},          {"RIGHT", Action::kRight},
        {"LEFT", Action::kLeft},          {"HOME", Action::kHome},
        {"GOTOXY", Action::kGoToXy},      {"CLREOL", Action::kEraseToEndOfLine},
        {"NORMAL", Action::kReset},
    };
    for (const auto& named : kNamed) {
      KeywordId id = 0;
      if (LookupKeyword(named.name, &id)) action[id] = named.action;
    }
    // Runs second, so a screen keyword with an SGR number ends as kColour even if it was named
    // above.
    for (KeywordId id = kFirstScreenKeyword; id <= kLastKeyword; ++id) {
      if (KeywordById(id).sgr >= 0) action[id] = Action::kColour;
    }
  }
};

const ActionTable& Actions() {
  static const ActionTable table;
  return table;
}

// A cursor count as written: empty or 0 is one step. At most three digits.
int CountOf(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value == 0 ? 1 : value;
}

constexpr int kMaxSgrNumbers = 32;

// The numbers of a parameter text ("1;;31" is 1, 0, 31); false when it holds a byte
// other than digits and ';' (sub-parameters, markers). Numbers past the cap are dropped.
bool ParseNumbers(std::string_view text, int* numbers, int* count) {
  *count = 0;
  int value = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';') {
      // Also reached at the end of the text, so an empty text gives one number, 0, and numbers[0]
      // is set whenever the result is true.
      if (*count < kMaxSgrNumbers) numbers[(*count)++] = value;
      value = 0;
    } else if (text[i] >= '0' && text[i] <= '9') {
      // The cap is applied at each digit, so a long run of digits cannot overflow int.
      value = std::min(value * 10 + (text[i] - '0'), 100000);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// Picks the smallest squared distance among the first colours entries of the palette; ApplySgr
// passes 8 for a background without iCE colours, else 16. On a tie the lower index stays.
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
    // Swaps the ANSI order for the PC one and keeps the bright bit: 9 becomes 4 | 8 = 12. If only
    // 8 colours are allowed, 12 is too high and its RGB value is matched instead, which gives 6.
    const int pc = kPcOfAnsi[index & 7] | (index & 8);
    if (pc < colours) return pc;
    const PaletteColour& rgb = kPcPalette[pc];
    return NearestPcColour(rgb.red, rgb.green, rgb.blue, colours);
  }
  if (index < 232) {
    constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
    // Index 196 is cube 180, so levels 5, 0, 0 and RGB 255, 0, 0, which lies nearest to 4.
    const int cube = index - 16;
    return NearestPcColour(kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6],
                           colours);
  }
  const int grey = 8 + 10 * (index - 232);
  return NearestPcColour(grey, grey, grey, colours);
}

ScreenModel::ScreenModel(const ScreenOptions& options) : options_(options) {
  grid_.columns = options.columns;
  grid_.rows = options.rows == 0 ? 1 : options.rows;
  grid_.cells.assign(static_cast<std::size_t>(grid_.rows) * grid_.columns, Cell{});
}

// Erases the scrolled-out rows in one go, so that ScreenGrid::At, which counts from the first
// cell, finds row 0. The reference is to the live grid and later events change it.
const ScreenGrid& ScreenModel::grid() const {
  if (top_ > 0) {
    grid_.cells.erase(grid_.cells.begin(),
                      grid_.cells.begin() + static_cast<std::ptrdiff_t>(top_ * grid_.columns));
    top_ = 0;
  }
  return grid_;
}

int ScreenModel::LastRow() const { return grid_.rows - 1; }

void ScreenModel::OnText(std::string_view run) {
  for (const char c : run) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case 0:
        break;
      case 8:
        wrap_pending_ = false;
        if (column_ > 0) --column_;
        break;
      case 9:
        wrap_pending_ = false;
        // A tab moves to the next multiple of 8 but does not wrap: from column 75 of 80 it would
        // reach 80 and stops at 79.
        column_ = std::min((column_ / 8 + 1) * 8, grid_.columns - 1);
        break;
      case 10:
        if (options_.line_feed == LineFeedMode::kNewLine) CarriageReturn();
        LineFeed();
        break;
      case 13:
        CarriageReturn();
        break;
      default:
        Draw(byte);
        break;
    }
  }
}

void ScreenModel::DrawGlyphs(std::string_view glyphs) {
  for (const char c : glyphs) Draw(static_cast<std::uint8_t>(c));
}

void ScreenModel::LineEnd() {
  CarriageReturn();
  LineFeed();
}

void ScreenModel::Draw(std::uint8_t glyph) {
  if (wrap_pending_) {
    wrap_pending_ = false;
    CarriageReturn();
    LineFeed();
  }
  Line(row_)[column_] = Cell{glyph, attribute_};
  Touch(row_, row_);
  if (column_ + 1 < grid_.columns) {
    ++column_;
  } else if (auto_wrap_) {
    if (options_.wrap == WrapMode::kImmediate) {
      CarriageReturn();
      LineFeed();
    } else {
      // The cursor stays on the last column until another glyph comes. A carriage return in
      // between cancels the wrap, so a full line followed by CR LF takes one row; with kImmediate
      // an empty row would follow it.
      wrap_pending_ = true;
    }
  }
}

void ScreenModel::CarriageReturn() {
  wrap_pending_ = false;
  column_ = 0;
}

void ScreenModel::LineFeed() {
  wrap_pending_ = false;
  // A new row at the bottom of the canvas is a scrolled-in one.
  if (Reach(row_ + 1, attribute_)) {
    ++row_;
  } else {
    ScrollUp();
  }
}

// Makes sure row exists, adding rows to a growing canvas, and answers false where the caller must
// scroll or clamp instead. New rows are blank in attribute.
bool ScreenModel::Reach(int row, std::uint8_t attribute) {
  if (row < grid_.rows) return true;
  if (options_.rows != 0) return false;
  // A full canvas keeps its last rows, as a terminal of that height would.
  if (row >= kMaxCanvasRows) return false;
  const Cell blank{' ', attribute};
  grid_.cells.resize((top_ + static_cast<std::size_t>(row) + 1) * grid_.columns, blank);
  // Must come before grid_.rows changes, as it marks the rows from the old count on. Rows blank in
  // another attribute than blank_attribute_ would otherwise be skipped by a later clear.
  if (attribute != blank_attribute_) Touch(grid_.rows, row);
  grid_.rows = row + 1;
  return true;
}

// Adds a row below and moves top_ on instead of shifting every cell. Once as many rows have gone
// as the screen holds, grid() erases them together, so the cost of a scroll stays low on average.
void ScreenModel::ScrollUp() {
  grid_.cells.resize(grid_.cells.size() + grid_.columns, Cell{' ', attribute_});
  if (++top_ >= static_cast<std::size_t>(grid_.rows)) grid();
  if (options_.rows == 0) ++dropped_rows_;
  // The marked rows move up with their content: rows 3 and 4, kept as 3 to 5, become 2 to 4.
  if (dirty_first_ < dirty_end_) {
    dirty_first_ = std::max(dirty_first_ - 1, 0);
    --dirty_end_;
  }
  if (attribute_ != blank_attribute_) Touch(LastRow(), LastRow());
}

// Widens the range to take in rows first to last. The end is exclusive, and an empty range is
// replaced, not joined, so that old bounds do not count.
void ScreenModel::Touch(int first, int last) {
  if (dirty_first_ >= dirty_end_) {
    dirty_first_ = first;
    dirty_end_ = last + 1;
  } else {
    dirty_first_ = std::min(dirty_first_, first);
    dirty_end_ = std::max(dirty_end_, last + 1);
  }
}

void ScreenModel::MoveTo(int row, int column) {
  wrap_pending_ = false;
  row = std::max(row, 0);
  if (options_.rows == 0) {
    row = std::min(row, kMaxCanvasRows - 1);
    // Rows reached by a move were there all along, blank.
    Reach(row, kDefaultAttribute);
  }
  row_ = std::min(row, LastRow());
  column_ = std::clamp(column, 0, grid_.columns - 1);
}

void ScreenModel::MoveBy(int rows, int columns) { MoveTo(row_ + rows, column_ + columns); }

void ScreenModel::EraseCells(int row, int first_column, int end_column) {
  Cell* const line = Line(row);
  std::fill(line + first_column, line + end_column, Cell{' ', attribute_});
  // With the attribute equal to blank_attribute_, the cells now fit the rule for unmarked rows,
  // and a row already marked stays marked.
  if (attribute_ != blank_attribute_) Touch(row, row);
}

void ScreenModel::EraseRows(int first_row, int end_row) {
  for (int row = first_row; row < end_row; ++row) EraseCells(row, 0, grid_.columns);
}

void ScreenModel::ClearScreen() {
  // Rows outside the dirty range are already blank in the old attribute; a clear in
  // another one erases them all once.
  if (attribute_ != blank_attribute_) {
    blank_attribute_ = attribute_;
    dirty_first_ = 0;
    dirty_end_ = grid_.rows;
  }
  Cell* const first = Line(dirty_first_);
  std::fill(first, first + static_cast<std::size_t>(dirty_end_ - dirty_first_) * grid_.columns,
            Cell{' ', attribute_});
  dirty_first_ = dirty_end_ = 0;
  MoveTo(0, 0);
}

void ScreenModel::EraseInDisplay(int mode) {
  switch (mode) {
    case 0:
      EraseCells(row_, column_, grid_.columns);
      EraseRows(row_ + 1, grid_.rows);
      break;
    case 1:
      EraseRows(0, row_);
      EraseCells(row_, 0, column_ + 1);
      break;
    case 2:
      // This also sends the cursor home, unlike modes 0 and 1.
      ClearScreen();
      break;
    default:
      break;
  }
}

void ScreenModel::EraseInLine(int mode) {
  switch (mode) {
    case 0:
      EraseCells(row_, column_, grid_.columns);
      break;
    case 1:
      EraseCells(row_, 0, column_ + 1);
      break;
    case 2:
      EraseCells(row_, 0, grid_.columns);
      break;
    default:
      break;
  }
}

void ScreenModel::OnScreen(const ScreenEvent& event) {
  const ActionTable& actions = Actions();
  int sgr[ScreenEvent::kMaxKeywords];
  int sgr_count = 0;
  for (int i = 0; i < event.count; ++i) {
    const KeywordId id = event.keywords[i];
    if (id < 0 || id > kLastKeyword) continue;
    switch (actions.action[id]) {
      case Action::kNone:
        break;
      case Action::kClearScreen:
        ClearScreen();
        break;
      case Action::kSaveCursor:
        // A position on the screen, which scrolling does not adjust; CSI s and u share it.
        saved_row_ = row_;
        saved_column_ = column_;
        break;
      case Action::kRestoreCursor:
        MoveTo(saved_row_, saved_column_);
        break;
      case Action::kUp:
        MoveBy(-CountOf(event.numbers[0]), 0);
        break;
      case Action::kDown:
        MoveBy(CountOf(event.numbers[0]), 0);
        break;
      case Action::kRight:
        MoveBy(0, CountOf(event.numbers[0]));
        break;
      case Action::kLeft:
        MoveBy(0, -CountOf(event.numbers[0]));
        break;
      case Action::kHome:
        MoveTo(0, 0);
        break;
      case Action::kGoToXy:
        // Counts from 1, row first; an empty number means 1.
        MoveTo(CountOf(event.numbers[0]) - 1, CountOf(event.numbers[1]) - 1);
        break;
      case Action::kEraseToEndOfLine:
        EraseInLine(0);
        break;
      case Action::kReset:
        // Colours are collected and applied as one list after the loop, so a clear in the same
        // event still fills with the attribute from before it.
        sgr[sgr_count++] = 0;
        break;
      case Action::kColour:
        sgr[sgr_count++] = KeywordById(id).sgr;
        break;
    }
  }
  if (sgr_count > 0) ApplySgr(sgr, sgr_count);
}

void ScreenModel::OnForeign(const ForeignEvent& event) {
  // Only whole CSI sequences act; everything else is ignored as a whole.
  if (event.kind != ForeignKind::kCsi || event.final_byte == 0) return;
  if (!event.intermediates.empty()) return;
  int numbers[kMaxSgrNumbers];
  int count = 0;
  if (!ParseNumbers(event.parameters, numbers, &count)) return;
  const int first = numbers[0];
  if (event.private_marker == '?') {
    if (event.final_byte != 'h' && event.final_byte != 'l') return;
    const bool set = event.final_byte == 'h';
    for (int i = 0; i < count; ++i) {
      if (numbers[i] == 7) {
        auto_wrap_ = set;
        // Otherwise the next glyph would still wrap with the mode off.
        if (!set) wrap_pending_ = false;
      }
      if (numbers[i] == 25) cursor_visible_ = set;
    }
    return;
  }
  if (event.private_marker != 0) return;
  const bool omitted = event.parameters.empty();
  switch (event.final_byte) {
    case 'm':
      ApplySgr(numbers, count);
      break;
    case 'J':
      EraseInDisplay(first);
      break;
    case 'K':
      EraseInLine(first);
      break;
    case 'H':
    case 'f':
      MoveTo((count > 0 && numbers[0] > 0 ? numbers[0] : 1) - 1,
             (count > 1 && numbers[1] > 0 ? numbers[1] : 1) - 1);
      break;
    case 'A':
      MoveBy(-(omitted || first == 0 ? 1 : first), 0);
      break;
    case 'B':
      MoveBy(omitted || first == 0 ? 1 : first, 0);
      break;
    case 'C':
      MoveBy(0, omitted || first == 0 ? 1 : first);
      break;
    case 'D':
      MoveBy(0, -(omitted || first == 0 ? 1 : first));
      break;
    case 's':
      if (omitted) {
        saved_row_ = row_;
        saved_column_ = column_;
      }
      break;
    case 'u':
      if (omitted) MoveTo(saved_row_, saved_column_);
      break;
    default:
      break;
  }
}

void ScreenModel::ApplySgr(const int* numbers, int count) {
  const int background_colours = options_.ice ? 16 : 8;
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
      // 104 gives 1 | 8 = 9 with iCE colours; without them the mask drops the 8 and leaves 1.
      background_ = (kPcOfAnsi[n - 100] | 8) & (background_colours - 1);
    } else if (n == 38 || n == 48) {
      // 38;5;N and 38;2;R;G;B; a list cut short sets nothing.
      const int colours = n == 38 ? 16 : background_colours;
      int colour = -1;
      // The numbers used are skipped, or the 5 and 1 of 38;5;1 would be read again as blink and
      // bold. A value above 255 is skipped too but changes no colour.
      if (i + 2 < count && numbers[i + 1] == 5) {
        if (numbers[i + 2] <= 255) colour = PcColourOf256(numbers[i + 2], colours);
        i += 2;
      } else if (i + 4 < count && numbers[i + 1] == 2) {
        const int r = numbers[i + 2], g = numbers[i + 3], b = numbers[i + 4];
        if (r <= 255 && g <= 255 && b <= 255) colour = NearestPcColour(r, g, b, colours);
        i += 4;
      } else {
        // Ends the loop, so what follows the cut is not read as codes of its own.
        i = count;
      }
      if (colour >= 0) (n == 38 ? foreground_ : background_) = colour;
    }
  }
  UpdateAttribute();
}

// Packs the colour state into attribute_, and must run after any change to it, since drawing and
// erasing use attribute_ alone.
void ScreenModel::UpdateAttribute() {
  int foreground = foreground_ | (bold_ ? 8 : 0);
  int background = background_ & 7;
  bool high_bit = blink_ || (options_.ice && background_ >= 8);
  if (reverse_) {
    // As a PC does: the colours swap, the bright and blink bits stay where they are.
    const int swapped = background;
    background = foreground & 7;
    foreground = (foreground & 8) | swapped;
  }
  attribute_ = static_cast<std::uint8_t>(foreground | (background << 4) |
                                         (high_bit ? kBlinkBit : 0));
}

}  // namespace vorn
