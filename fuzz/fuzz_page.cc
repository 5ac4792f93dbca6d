// The HTML page and the font reader on arbitrary bytes. The first bytes choose the
// options and the grid's size, the next pairs are cells, and the rest is read as a font
// file. Properties: the font reader refuses or accepts without reading past the data;
// the page has one row element per row, and each row's text, tags removed and entities
// read back, is the row's glyphs as Unicode.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "text/cp437.h"
#include "view/html_page.h"
#include "view/page_font.h"

namespace {

// The text of an element's content: tags dropped, the three entities the page writes
// turned back into their characters.
std::string ContentText(std::string_view html) {
  std::string text;
  for (std::size_t at = 0; at < html.size();) {
    if (html[at] == '<') {
      const std::size_t end = html.find('>', at);
      FUZZ_CHECK(end != std::string_view::npos);
      at = end + 1;
    } else if (html[at] == '&') {
      const std::size_t end = html.find(';', at);
      FUZZ_CHECK(end != std::string_view::npos);
      const std::string_view entity = html.substr(at, end + 1 - at);
      FUZZ_CHECK(entity == "&lt;" || entity == "&gt;" || entity == "&amp;");
      text += entity == "&lt;" ? '<' : entity == "&gt;" ? '>' : '&';
      at = end + 1;
    } else {
      FUZZ_CHECK(html[at] != '>');
      text += html[at++];
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t flags = data[0];
  vorn::ScreenGrid grid;
  grid.columns = 1 + data[1] % 40;
  grid.rows = data[2] % 12;
  std::size_t at = 3;
  const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
  for (std::size_t cell = 0; cell < cells; ++cell, at += 2) {
    grid.cells.push_back({at < size ? data[at] : std::uint8_t{' '},
                          at + 1 < size ? data[at + 1] : vorn::kDefaultAttribute});
  }
  const std::string rest = at < size ? std::string(reinterpret_cast<const char*>(data) + at,
                                                   size - at)
                                     : std::string();
  vorn::PageFont font;
  std::string error;
  const bool font_read = vorn::ReadPageFont(rest, "fuzz.ttf", &font, &error);
  FUZZ_CHECK(font_read == error.empty());
  if (font_read) FUZZ_CHECK(font.data == rest && !font.full_name.empty());

  vorn::HtmlPageOptions options;
  options.blink = (flags & 1) != 0;
  options.ice = (flags & 2) != 0;
  options.font = font_read && (flags & 4) != 0 ? &font : nullptr;
  options.title = std::string(rest.substr(0, 40));
  options.frames_left_out = flags >> 4;
  const std::string page = vorn::RenderHtmlPage({{grid, "caption"}}, options);

  const std::size_t screen = page.find("<div class=\"screen\"");
  FUZZ_CHECK(screen != std::string::npos);
  std::size_t row_start = page.find('\n', screen) + 1;
  for (int row = 0; row < grid.rows; ++row) {
    FUZZ_CHECK(page.compare(row_start, 5, "<div>") == 0);
    const std::size_t row_end = page.find("</div>\n", row_start);
    FUZZ_CHECK(row_end != std::string::npos);
    std::string glyphs;
    for (int column = 0; column < grid.columns; ++column) {
      vorn::AppendGlyphUtf8(grid.At(row, column).glyph, &glyphs);
    }
    FUZZ_CHECK(ContentText(std::string_view(page).substr(row_start + 5, row_end - row_start - 5)) ==
               glyphs);
    row_start = row_end + 7;
  }
  FUZZ_CHECK(page.compare(row_start, 7, "</div>\n") == 0);
  return 0;
}
