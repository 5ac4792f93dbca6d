// Events as the parser makes them, built by hand, and the screen read back as text, for
// the table tests of the screen model's families.
#ifndef VORN_VIEW_SCREEN_TEST_SUPPORT_H_
#define VORN_VIEW_SCREEN_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "parse/line_parser.h"
#include "view/screen_model.h"

namespace vorn {
namespace screen_test {

inline KeywordId Id(const char* name) {
  KeywordId id = 0;
  EXPECT_TRUE(LookupKeyword(name, &id)) << name;
  return id;
}

inline void Keyword(ScreenModel& m, const char* name, std::string_view first = {},
                    std::string_view second = {}) {
  ScreenEvent event{};
  event.keywords[0] = Id(name);
  event.count = 1;
  event.numbers[0] = first;
  event.numbers[1] = second;
  m.OnScreen(event);
}

inline void Colours(ScreenModel& m, std::initializer_list<const char*> names) {
  ScreenEvent event{};
  for (const char* name : names) event.keywords[event.count++] = Id(name);
  m.OnScreen(event);
}

inline void Csi(ScreenModel& m, std::string_view parameters, char final_byte,
                char private_marker = 0, std::string_view intermediates = {}) {
  ForeignEvent event{};
  event.kind = ForeignKind::kCsi;
  event.private_marker = private_marker;
  event.parameters = parameters;
  event.intermediates = intermediates;
  event.final_byte = final_byte;
  m.OnForeign(event);
}

// Row `row` as text, trailing blanks cut.
inline std::string Row(const ScreenModel& m, int row) {
  std::string text;
  for (int column = 0; column < m.grid().columns; ++column) {
    text += static_cast<char>(m.grid().At(row, column).glyph);
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

inline std::string Cursor(const ScreenModel& m) {
  return std::to_string(m.cursor_row()) + "," + std::to_string(m.cursor_column());
}

inline ScreenModel Screen(int columns = 80, int rows = 25) {
  ScreenOptions options;
  options.columns = columns;
  options.rows = rows;
  return ScreenModel(options);
}

// What a host passes to the screen: everything but its own codes.
struct Terminal {
  ScreenModel& m;
  void OnText(std::string_view run) { m.OnText(run); }
  void OnControl(const ControlEvent& event) {
    if (event.byte == 7) m.Bell();
    if (event.byte == 12) m.ClearScreen();
  }
  void OnHostCode(const HostCodeEvent&) {}
  void OnScreen(const ScreenEvent& event) { m.OnScreen(event); }
  void OnForeign(const ForeignEvent& event) { m.OnForeign(event); }
};

// Bytes through the parser, line by line (CR LF ends a line, as the host sends it).
inline void Feed(ScreenModel& m, std::string_view bytes) {
  Terminal terminal{m};
  for (std::uint64_t line = 1;; ++line) {
    const std::size_t end = bytes.find("\r\n");
    m.set_line(line);
    ParseLine(bytes.substr(0, end), terminal);
    if (end == std::string_view::npos) break;
    m.LineEnd();
    bytes.remove_prefix(end + 2);
  }
}

// Every row as text, trailing blanks cut.
inline std::vector<std::string> Rows(const ScreenModel& m) {
  std::vector<std::string> rows;
  for (int row = 0; row < m.grid().rows; ++row) rows.push_back(Row(m, row));
  return rows;
}

// A row of a table test: bytes fed to a fresh screen, the rows and the cursor after.
struct ScreenCase {
  const char* name;
  std::string input;
  std::vector<std::string> rows;  // the top rows (as many as given)
  const char* cursor;             // nullptr: not checked
};

inline void ExpectScreen(const ScreenCase& c, int columns, int rows,
                         WrapMode wrap = WrapMode::kImmediate) {
  SCOPED_TRACE(c.name);
  ScreenOptions options;
  options.columns = columns;
  options.rows = rows;
  options.wrap = wrap;
  ScreenModel m(options);
  Feed(m, c.input);
  // The rows given, from the top; a case may leave out the rows below.
  std::vector<std::string> rows_now = Rows(m);
  if (c.rows.size() < rows_now.size()) rows_now.resize(c.rows.size());
  EXPECT_EQ(c.rows, rows_now);
  // A canvas is as tall as the rows given.
  if (rows == 0) {
    EXPECT_EQ(static_cast<int>(c.rows.size()), m.grid().rows);
  }
  if (c.cursor != nullptr) {
    EXPECT_EQ(c.cursor, Cursor(m));
  }
}

// The five rows of a 10x5 screen that editing tests start from, drawn without a wrap.
constexpr const char* kR0 = "abcdefghij";
constexpr const char* kR1 = "ABCDEFGHIJ";
constexpr const char* kR2 = "0123456789";
constexpr const char* kR3 = "klmnopqrst";
constexpr const char* kR4 = "KLMNOPQRST";
inline std::string Filled() {
  return std::string("\x1b[?7l\x1b[1H") + kR0 + "\x1b[2H" + kR1 + "\x1b[3H" + kR2 + "\x1b[4H" +
         kR3 + "\x1b[5H" + kR4 + "\x1b[?7h";
}

}  // namespace screen_test
}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_TEST_SUPPORT_H_
