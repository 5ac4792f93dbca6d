// Events as the parser makes them, built by hand, and the screen read back as text, for
// the table tests of the screen model's families.
#ifndef VORN_VIEW_SCREEN_TEST_SUPPORT_H_
#define VORN_VIEW_SCREEN_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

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

}  // namespace screen_test
}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_TEST_SUPPORT_H_
