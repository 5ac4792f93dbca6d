#include "view/screen_model.h"

#include <algorithm>

#include "view/screen_params.h"

namespace vorn {
namespace {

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
    for (KeywordId id = kFirstScreenKeyword; id <= kLastKeyword; ++id) {
      if (KeywordById(id).sgr >= 0) action[id] = Action::kColour;
    }
  }
};

const ActionTable& Actions() {
  static const ActionTable table;
  return table;
}

}  // namespace

ScreenModel::ScreenModel(const ScreenOptions& options)
    : options_(options), rendition_(options.ice) {
  grid_.columns = options.columns;
  grid_.rows = options.rows == 0 ? 1 : options.rows;
  grid_.cells.assign(static_cast<std::size_t>(grid_.rows) * grid_.columns, Cell{});
}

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
  Line(row_)[column_] = Cell{glyph, Pen()};
  Touch(row_, row_);
  if (column_ + 1 < grid_.columns) {
    ++column_;
  } else if (auto_wrap_) {
    if (options_.wrap == WrapMode::kImmediate) {
      CarriageReturn();
      LineFeed();
    } else {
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
  if (Reach(row_ + 1, Pen())) {
    ++row_;
  } else {
    ScrollUp();
  }
}

bool ScreenModel::Reach(int row, std::uint8_t attribute) {
  if (row < grid_.rows) return true;
  if (options_.rows != 0) return false;
  // A full canvas keeps its last rows, as a terminal of that height would.
  if (row >= kMaxCanvasRows) return false;
  const Cell blank{' ', attribute};
  grid_.cells.resize((top_ + static_cast<std::size_t>(row) + 1) * grid_.columns, blank);
  if (attribute != blank_attribute_) Touch(grid_.rows, row);
  grid_.rows = row + 1;
  return true;
}

void ScreenModel::ScrollUp() {
  grid_.cells.resize(grid_.cells.size() + grid_.columns, Cell{' ', Pen()});
  if (++top_ >= static_cast<std::size_t>(grid_.rows)) grid();
  if (options_.rows == 0) ++dropped_rows_;
  if (dirty_first_ < dirty_end_) {
    dirty_first_ = std::max(dirty_first_ - 1, 0);
    --dirty_end_;
  }
  if (Pen() != blank_attribute_) Touch(LastRow(), LastRow());
}

void ScreenModel::Touch(int first, int last) {
  if (dirty_first_ >= dirty_end_) {
    dirty_first_ = first;
    dirty_end_ = last + 1;
  } else {
    dirty_first_ = std::min(dirty_first_, first);
    dirty_end_ = std::max(dirty_end_, last + 1);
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
        SaveCursor();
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
        MoveTo(0, 0);
        break;
      case Action::kGoToXy:
        MoveTo(KeywordCount(event.numbers[0]) - 1, KeywordCount(event.numbers[1]) - 1);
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
  // Only whole CSI sequences act; everything else is ignored as a whole.
  if (event.kind != ForeignKind::kCsi || event.final_byte == 0) return;
  if (!event.intermediates.empty()) return;
  CsiParams params;
  if (!params.Parse(event.parameters)) return;
  OnCsi(event, params);
}

void ScreenModel::OnCsi(const ForeignEvent& event, const CsiParams& params) {
  if (event.private_marker == '?') {
    if (event.final_byte == 'h' || event.final_byte == 'l') {
      SetPrivateModes(params, event.final_byte == 'h');
    }
    return;
  }
  if (event.private_marker != 0) return;
  if (event.final_byte == 'm') {
    rendition_.ApplySgr(params.numbers, params.count);
    return;
  }
  if (OnMoveCsi(event.final_byte, params)) return;
  OnEditCsi(event.final_byte, params);
}

}  // namespace vorn
