/*
 * Applies text, keyword events and foreign escape sequences to a character screen that either has
 * a fixed height or grows as a canvas. Each input is first offered to the string being eaten, if
 * there is one, and what remains draws glyphs, moves the cursor or goes through the CSI dispatch.
 * Rows are slots in store_, and order_ read from top_ gives their order on screen, so full-width
 * scrolls turn slot numbers instead of moving cells; grid() gathers the rows when asked. Rows
 * outside the dirty range must hold blank_cell_, so code that puts anything else in a row has to
 * call Touch, or a later ClearScreen will skip it.
 */
#include "view/screen_model.h"

#include <algorithm>

#include "view/screen_params.h"

namespace vorn {
namespace {

// kNone must stay the zero value: the table starts zeroed, and keywords without a row of their own
// then do nothing.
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
  // Indexed directly by keyword id, so the last id needs the extra element.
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
    for (KeywordId id = kFirstScreenKeyword; id <= kLastKeyword; ++id) {
      // A negative sgr marks a keyword without an SGR number. This pass runs second and so wins
      // over a named action.
      if (KeywordById(id).sgr >= 0) action[id] = Action::kColour;
    }
  }
};

const ActionTable& Actions() {
  // Built on the first call and only read after that; the language makes the initialisation of a
  // local static happen once even between threads.
  static const ActionTable table;
  return table;
}

}  // namespace

const char* UnseenFamilyName(UnseenFamily family) {
  switch (family) {
    case UnseenFamily::kSound: return "sound (ANSI music)";
    case UnseenFamily::kReports: return "reports and requests";
    case UnseenFamily::kMouseAndKeys: return "mouse and keys";
    case UnseenFamily::kFonts: return "fonts and character sets";
    case UnseenFamily::kPixels: return "pixel graphics";
    case UnseenFamily::kStrings: return "other strings";
    case UnseenFamily::kSettings: return "terminal settings";
  }
  return "";
}

// A height of 0 asks for a canvas, which starts with one row and grows through Reach. Row n sits
// in slot n until the first scroll. wrap_forced_ remembers that the options asked for the deferred
// wrap, so that Reset does not turn it off.
ScreenModel::ScreenModel(const ScreenOptions& options)
    : options_(options), rendition_(&grid_) {
  grid_.ice = options.ice;
  rendition_.Reset();
  grid_.columns = options.columns;
  grid_.rows = options.rows == 0 ? 1 : options.rows;
  store_.assign(static_cast<std::size_t>(grid_.rows) * grid_.columns, Cell{});
  order_.resize(static_cast<std::size_t>(grid_.rows));
  for (int row = 0; row < grid_.rows; ++row) order_[row] = static_cast<std::uint32_t>(row);
  deferred_wrap_ = wrap_forced_ = options.wrap == WrapMode::kDeferred;
  ResetTabStops();
}

// Rebuilds the cells only if something changed since the last call. The reference is to the
// model's own grid, whose row count can grow before its cells are gathered again, so call this
// anew after feeding the model.
const ScreenGrid& ScreenModel::grid() const {
  if (grid_stale_) {
    const std::size_t width = static_cast<std::size_t>(grid_.columns);
    grid_.cells.resize(static_cast<std::size_t>(grid_.rows) * width);
    for (int row = 0; row < grid_.rows; ++row) {
      const Cell* const line = LineAt(row);
      std::copy(line, line + width, grid_.cells.begin() + static_cast<std::ptrdiff_t>(row * width));
    }
    grid_stale_ = false;
  }
  return grid_;
}

void ScreenModel::OnText(std::string_view run) {
  std::size_t i = 0;
  while (i < run.size()) {
    // Tested before each byte, because the eaten string may end inside the run; ConsumeText says
    // how many bytes it took and the rest is handled as text.
    if (eating_ != Eating::kNothing) {
      i += ConsumeText(run.substr(i));
      continue;
    }
    const auto byte = static_cast<unsigned char>(run[i++]);
    switch (byte) {
      case 0:
        break;
      // Backspace moves without erasing and stops at column 0, never going back to the row above.
      case 8:
        wrap_pending_ = false;
        if (column_ > 0) --column_;
        break;
      case 9:
        Tab();
        break;
      case 10:
        if (options_.line_feed == LineFeedMode::kNewLine) CarriageReturn();
        LineFeed();
        break;
      case 13:
        CarriageReturn();
        break;
      // Other control codes, such as 7, are drawn as glyphs.
      default:
        Draw(byte);
        break;
    }
  }
}

// Unlike OnText, this gives no byte a control meaning: 10 is drawn as a glyph and does not feed a
// line.
void ScreenModel::DrawGlyphs(std::string_view glyphs) {
  if (Consumes(nullptr, glyphs)) return;
  for (const char c : glyphs) Draw(static_cast<std::uint8_t>(c));
}

// Returns the carriage as well as feeding a line, whatever options_.line_feed says.
void ScreenModel::LineEnd() {
  if (Consumes(nullptr, "\r\n")) return;
  CarriageReturn();
  LineFeed();
}

void ScreenModel::Draw(std::uint8_t glyph) {
  // The wrap left over from the last column happens now, before the glyph is placed. With 80
  // columns the 80th glyph leaves the cursor in column 79, and the 81st goes to the next row.
  if (wrap_pending_) {
    wrap_pending_ = false;
    CarriageReturn();
    LineFeed();
  }
  Line(row_)[column_] = Inked(glyph);
  Touch(row_, row_);
  last_glyph_ = glyph;
  // At the edge without auto wrap the column stays put, so each further glyph overwrites the last
  // cell.
  if (column_ < LineRight()) {
    ++column_;
  } else if (auto_wrap_) {
    if (deferred_wrap_) {
      wrap_pending_ = true;
    } else {
      CarriageReturn();
      LineFeed();
    }
  }
}

void ScreenModel::CarriageReturn() {
  wrap_pending_ = false;
  // From left of the left margin the cursor goes to column 0: with the margin at 2, column 5
  // returns to 2 but column 1 to 0.
  column_ = column_ >= Left() ? Left() : 0;
}

void ScreenModel::LineFeed() {
  wrap_pending_ = false;
  if (row_ == Bottom()) {
    // A canvas grows at its end (a new row there is a scrolled-in one); a screen, or a
    // region with a bottom margin, scrolls.
    if (bottom_margin_ < 0 && Reach(row_ + 1, Blank())) {
      ++row_;
    } else if (top_margin_ == 0 && bottom_margin_ < 0 && left_margin_ == 0 &&
               right_margin_ < 0) {
      ScrollUp();
    } else {
      ScrollRegion(Top(), Bottom(), 1);
    }
  } else if (row_ < LastRow() || Reach(row_ + 1, Blank())) {
    // Below the bottom margin the cursor goes on to the screen's last row.
    ++row_;
  }
}

// Makes sure that the row exists, growing a canvas if needed, and returns false where it cannot.
// Growing may move store_, so a Cell pointer taken earlier must not be used afterwards.
bool ScreenModel::Reach(int row, const Cell& blank) {
  if (row < grid_.rows) return true;
  if (options_.rows != 0) return false;
  // A full canvas keeps its last rows, as a terminal of that height would.
  if (row >= kMaxCanvasRows) return false;
  const std::size_t width = static_cast<std::size_t>(grid_.columns);
  // New rows take the slots after the existing ones, not their row numbers. From 3 rows, Reach(5)
  // adds slots 3, 4 and 5; order_ ends with the last screen row, so appending puts them at the
  // bottom.
  std::size_t slot = store_.size() / width;
  store_.resize(store_.size() + static_cast<std::size_t>(row + 1 - grid_.rows) * width,
                blank);
  for (int added = grid_.rows; added <= row; ++added) {
    order_.push_back(static_cast<std::uint32_t>(slot++));
  }
  // Must come before grid_.rows changes, as that is still the first new row. Rows in another blank
  // than blank_cell_ would be missed by the next clear if left unmarked.
  if (blank != blank_cell_) Touch(grid_.rows, row);
  grid_.rows = row + 1;
  grid_stale_ = true;
  return true;
}

// The top row's slot is blanked and its number appended, which makes it the bottom row without
// moving any other cells.
void ScreenModel::ScrollUp() {
  const std::uint32_t slot = order_[top_];
  Cell* const line = &store_[static_cast<std::size_t>(slot) * grid_.columns];
  std::fill(line, line + grid_.columns, Blank());
  order_.push_back(slot);
  // Numbers before top_ are spent. They are removed once per screenful: with 25 rows, the 25th
  // scroll cuts order_ from 50 entries to 25. This bounds its length and keeps the cost per scroll
  // low.
  if (++top_ >= static_cast<std::size_t>(grid_.rows)) {
    order_.erase(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(top_));
    top_ = 0;
  }
  grid_stale_ = true;
  if (options_.rows == 0) ++dropped_rows_;
  // The dirty rows moved up with their content, so 3 to 6 becomes 2 to 5. A range that covered
  // just the top row becomes empty.
  if (dirty_first_ < dirty_end_) {
    dirty_first_ = std::max(dirty_first_ - 1, 0);
    --dirty_end_;
  }
  if (Blank() != blank_cell_) Touch(LastRow(), LastRow());
}

// Both rows are inclusive; a positive count moves the content up, a negative one down. A count
// beyond the height is cut to it and blanks the whole region between the left and right margins.
// The cursor is not moved.
void ScreenModel::ScrollRegion(int first, int last, int count) {
  const int height = last - first + 1;
  if (height <= 0 || count == 0) return;
  const int shift = std::min(count < 0 ? -count : count, height);
  const int left = Left();
  const int right = Right();
  if (left == 0 && right == grid_.columns - 1) {
    // Whole rows: their slots turn, and the rows that come in are blanked.
    const auto begin = order_.begin() + static_cast<std::ptrdiff_t>(top_ + first);
    const auto end = begin + height;
    // For five rows and a count of 2 the slots 0 1 2 3 4 become 2 3 4 0 1, and rows 3 and 4 are
    // then blanked. A count of -2 gives 3 4 0 1 2 and blanks rows 0 and 1. Blanking has to follow
    // the turn, since it finds the slots by their new rows.
    std::rotate(begin, count > 0 ? begin + shift : end - shift, end);
    const int blank_first = count > 0 ? last - shift + 1 : first;
    for (int row = blank_first; row < blank_first + shift; ++row) {
      Cell* const line = Line(row);
      std::fill(line, line + grid_.columns, Blank());
    }
  } else {
    const std::size_t width = static_cast<std::size_t>(right - left + 1);
    // Slots cannot turn here, because the cells beside the margins must stay. Rows are copied from
    // the top when moving up and from the bottom when moving down, so that each is read before it
    // is overwritten.
    if (count > 0) {
      for (int row = first; row + shift <= last; ++row) {
        std::copy_n(Line(row + shift) + left, width, Line(row) + left);
      }
    } else {
      for (int row = last; row - shift >= first; --row) {
        std::copy_n(Line(row - shift) + left, width, Line(row) + left);
      }
    }
    const int blank_first = count > 0 ? last - shift + 1 : first;
    for (int row = blank_first; row < blank_first + shift; ++row) {
      std::fill_n(Line(row) + left, width, Blank());
    }
  }
  Touch(first, last);
}

// Takes an inclusive last row but keeps an exclusive end. There is a single range, so touching
// rows 2 and 20 also marks those between; that costs a clear some extra filling but loses nothing.
void ScreenModel::Touch(int first, int last) {
  if (dirty_first_ >= dirty_end_) {
    dirty_first_ = first;
    dirty_end_ = last + 1;
  } else {
    dirty_first_ = std::min(dirty_first_, first);
    dirty_end_ = std::max(dirty_end_, last + 1);
  }
}

void ScreenModel::Reset() {
  rendition_.Reset();
  auto_wrap_ = true;
  cursor_visible_ = true;
  origin_mode_ = false;
  left_right_mode_ = false;
  if (!wrap_forced_) deferred_wrap_ = false;
  top_margin_ = 0;
  // A negative bottom or right margin means that none is set, so the region follows the end of the
  // screen, even as a canvas grows.
  bottom_margin_ = -1;
  left_margin_ = 0;
  right_margin_ = -1;
  saved_ = false;
  saved_modes_[0] = saved_modes_[1] = true;
  saved_modes_[2] = saved_modes_[3] = false;
  music_introducers_ = 1;
  ResetTabStops();
  // Has to come after rendition_.Reset(), so that the screen is blanked in the default colours and
  // not in those in force before.
  ClearScreen();
}

// Cursor moves and erases take effect keyword by keyword, while colours are collected and applied
// together at the end. An erase therefore uses the colours from before the event, even when a
// colour keyword precedes it.
void ScreenModel::OnScreen(const ScreenEvent& event) {
  if (Consumes(nullptr, event.bytes)) return;
  const ActionTable& actions = Actions();
  int sgr[ScreenEvent::kMaxKeywords];
  int sgr_count = 0;
  for (int i = 0; i < event.count; ++i) {
    const KeywordId id = event.keywords[i];
    // Keeps the id inside the action table.
    if (id < 0 || id > kLastKeyword) continue;
    switch (actions.action[id]) {
      case Action::kNone:
        break;
      case Action::kClearScreen:
        ClearScreen();
        break;
      case Action::kSaveCursor:
        // CSI s means two things, and the keyword follows it: in left-right mode it sets default
        // margins instead of saving the cursor.
        if (left_right_mode_) {
          CsiParams defaults;
          defaults.Parse({});
          SetLeftRightMargins(defaults);
        } else {
          SaveCursor();
        }
        break;
      case Action::kRestoreCursor:
        RestoreCursor();
        break;
      case Action::kUp:
        MoveBy(-KeywordCount(event.numbers[0]), 0);
        break;
      case Action::kDown:
        MoveBy(KeywordCount(event.numbers[0]), 0);
        break;
      case Action::kRight:
        MoveBy(0, KeywordCount(event.numbers[0]));
        break;
      case Action::kLeft:
        MoveBy(0, -KeywordCount(event.numbers[0]));
        break;
      case Action::kHome:
        // Positions here count from 1, unlike those of MoveTo.
        MoveToPosition(1, 1);
        break;
      case Action::kGoToXy:
        MoveToPosition(KeywordCount(event.numbers[0]), KeywordCount(event.numbers[1]));
        break;
      case Action::kEraseToEndOfLine:
        EraseInLine(0);
        break;
      case Action::kReset:
        sgr[sgr_count++] = 0;
        break;
      case Action::kColour:
        sgr[sgr_count++] = KeywordById(id).sgr;
        break;
    }
  }
  if (sgr_count > 0) rendition_.ApplySgr(sgr, sgr_count);
}

void ScreenModel::OnForeign(const ForeignEvent& event) {
  if (Consumes(&event)) return;
  switch (event.kind) {
    case ForeignKind::kString:
      OnString(event);
      return;
    case ForeignKind::kEscape:
      OnEscape(event);
      return;
    case ForeignKind::kLoneEsc:
      return;
    case ForeignKind::kCsi:
      break;
  }
  // A sequence cut short, or with the reserved ':', does nothing.
  if (event.final_byte == 0) return;
  CsiParams params;
  if (!params.Parse(event.parameters)) return;
  OnCsi(event, params);
}

void ScreenModel::OnEscape(const ForeignEvent& event) {
  // CTerm has no nF sequences (character set designations and the like).
  if (!event.intermediates.empty()) return;
  switch (event.final_byte) {
    case '7':
      SaveCursor();
      break;
    case '8':
      RestoreCursor();
      break;
    case 'E':
      // Starts a new line whatever the line feed option says.
      CarriageReturn();
      LineFeed();
      break;
    case 'H':
      tab_stops_[column_] = true;
      break;
    case 'M':
      ReverseLineFeed();
      break;
    case 'c':
      Reset();
      break;
    default:
      break;  // ESC D, ESC # 8 and the rest are not CTerm's: dropped
  }
}

void ScreenModel::OnCsi(const ForeignEvent& event, const CsiParams& params) {
  const char final_byte = event.final_byte;
  // Intermediates are sorted out first and always end here. Otherwise a shift such as CSI 2 SP @
  // would also be taken as an insertion of characters.
  if (!event.intermediates.empty()) {
    if (event.private_marker != 0) return;
    if (event.intermediates == " ") {
      if (OnShiftCsi(final_byte, params)) return;
      if (final_byte == 'd') OnTabCsi(final_byte, params);  // TSR
      // Count only records that such a sequence occurred; nothing here changes the screen for it.
      if (final_byte == 'D') Count(UnseenFamily::kFonts);
      if (final_byte == 'q') Count(UnseenFamily::kSettings);
    } else if (event.intermediates == "*") {
      if (final_byte == 'y') Count(UnseenFamily::kReports);
      if (final_byte == 'r' || final_byte == 'z') Count(UnseenFamily::kSettings);
    } else if (event.intermediates == "$" && final_byte == 'w') {
      Count(UnseenFamily::kReports);
    }
    return;
  }
  switch (event.private_marker) {
    case 0:
      break;
    case '?':
      if (final_byte == 'h' || final_byte == 'l') SetPrivateModes(params, final_byte == 'h');
      if (final_byte == 's') SaveModes(params);
      if (final_byte == 'u') RestoreModes(params);
      if (final_byte == 'n' || final_byte == 'S') Count(UnseenFamily::kReports);
      return;
    case '=':
      // Accepts exactly one parameter from 0 to 2; anything else leaves the introducers as they
      // were.
      if (final_byte == 'M' && params.At(0) <= 2 && params.count == 1) {
        music_introducers_ = params.At(0);
      }
      if (final_byte == 'h' || final_byte == 'l') SetCtermModes(params, final_byte == 'h');
      if (final_byte == 'n' || final_byte == 'c') Count(UnseenFamily::kReports);
      if (final_byte == '{') Count(UnseenFamily::kFonts);
      return;
    case '<':
      if (final_byte == 'c') Count(UnseenFamily::kReports);
      return;
    default:
      return;
  }
  switch (final_byte) {
    case 'm':
      // Any number of them, not only as many as the other sequences read.
      rendition_.ApplySgr(event.parameters);
      return;
    case 't':
      // CT24BC; the other uses of CSI t (window reports) are ignored there.
      rendition_.SetTrueColour(params.numbers, params.count);
      return;
    case '|':
    case 'N':
    case 'M':
      // The music introducers in force, without parameters; else CSI M deletes lines.
      if (params.omitted && (final_byte == '|' || (final_byte == 'N' && music_introducers_ >= 1) ||
                             (final_byte == 'M' && music_introducers_ == 2))) {
        StartMusic();
        return;
      }
      break;
    case 'c':
    case 'n':
      Count(UnseenFamily::kReports);
      return;
    case 'r':
      SetTopBottomMargins(params);
      return;
    case 's':
      // Without left-right mode, parameters make the sequence do nothing: CSI 3;6 s neither sets
      // margins nor saves the cursor.
      if (left_right_mode_) {
        SetLeftRightMargins(params);
      } else if (params.omitted) {
        SaveCursor();
      }
      return;
    default:
      break;
  }
  // Each handler returns whether it knew the final byte, so the first that does ends the search.
  if (OnMoveCsi(final_byte, params) || OnEditCsi(final_byte, params)) return;
  OnTabCsi(final_byte, params);
}

}  // namespace vorn
