/*
 * These tests render small hand-made grids and compare the HTML text that comes back. MakeGrid
 * builds a grid from one string of glyph bytes and one of attribute bytes, RenderHtmlPage turns it
 * into a page, and ScreenOf cuts out the screen block, so that layout can be compared exactly
 * without tying the tests to the head and the style sheet. What lies outside that block (title,
 * metadata, captions, notes, font credit) is searched for in the whole page instead. The last test
 * checks Base64 on its own.
 */
#include "view/html_page.h"

#include <string>

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Pairs the two strings byte by byte, row after row. The length of glyphs alone decides how many
// cells there are, so it has to be columns times rows, and attributes must be at least as long;
// neither is checked here.
ScreenGrid MakeGrid(int columns, int rows, const std::string& glyphs,
                    const std::string& attributes) {
  ScreenGrid grid;
  grid.columns = columns;
  grid.rows = rows;
  for (std::size_t at = 0; at < glyphs.size(); ++at) {
    grid.cells.push_back({static_cast<std::uint8_t>(glyphs[at]),
                          static_cast<std::uint8_t>(attributes[at])});
  }
  return grid;
}

// The page's one screen block.
std::string ScreenOf(const std::string& page) {
  const std::size_t start = page.find("<div class=\"screen\"");
  // Every row closes with a </div> of its own, so the search takes in the </section> that follows
  // the block's last one.
  const std::size_t end = page.find("</div>\n</section>", start);
  if (start == std::string::npos || end == std::string::npos) return "";
  // The 6 is the length of "</div>", which keeps the closing tag in the result but drops the
  // newline and </section>.
  return page.substr(start, end + 6 - start);
}

// The length of 8 is given because the glyphs hold a NUL, at which a plain literal would end. In
// the attributes the low four bits are the foreground, the next three the background and the top
// bit the blink: 0x1F is f15 on b1, and 0x8C is f12 on b0, blinking.
const ScreenGrid kGrid = MakeGrid(4, 2, std::string("AB<&\x01\xFF\0z", 8),
                                  "\x07\x07\x1F\x1F\x8C\x8C\x8C\x8C");

// The same grid goes through three settings, and only the 0x8C row may differ: class k when it
// blinks, no class when blinking is off, and b8 in place of b0 when the top bit counts as part of
// the background. Widths are cells times 8, so a run of two is 16px.
TEST(HtmlPage, RowsOfSpans) {
  const struct {
    bool blink, ice;
    const char* screen;
  } kCases[] = {
      {true, false,
       "<div class=\"screen\" style=\"width:32px;height:32px\">\n"
       "<div><span class=\"f7 b0\" style=\"width:16px\">AB</span>"
       "<span class=\"f15 b1\" style=\"width:16px\">&lt;&amp;</span></div>\n"
       "<div><span class=\"f12 b0 k\" style=\"width:32px\">\u263A\u00A0 z</span></div>\n"
       "</div>"},
      {false, false,
       "<div class=\"screen\" style=\"width:32px;height:32px\">\n"
       "<div><span class=\"f7 b0\" style=\"width:16px\">AB</span>"
       "<span class=\"f15 b1\" style=\"width:16px\">&lt;&amp;</span></div>\n"
       "<div><span class=\"f12 b0\" style=\"width:32px\">\u263A\u00A0 z</span></div>\n"
       "</div>"},
      {true, true,  // the blink bit brightens the background instead
       "<div class=\"screen\" style=\"width:32px;height:32px\">\n"
       "<div><span class=\"f7 b0\" style=\"width:16px\">AB</span>"
       "<span class=\"f15 b1\" style=\"width:16px\">&lt;&amp;</span></div>\n"
       "<div><span class=\"f12 b8\" style=\"width:32px\">\u263A\u00A0 z</span></div>\n"
       "</div>"},
  };
  for (const auto& c : kCases) {
    HtmlPageOptions options;
    options.blink = c.blink;
    options.ice = c.ice;
    const std::string page = RenderHtmlPage({{kGrid, ""}}, options);
    EXPECT_EQ(c.screen, ScreenOf(page));
    // The animation rule is expected only on a page whose cells can blink, so ice colours leave it
    // out even with blink on.
    EXPECT_EQ(c.blink && !c.ice, page.find("@keyframes") != std::string::npos);
  }
}

// 0x07 and 0x87 differ in the blink bit alone and still split. The last cell has the first one's
// attribute but is no neighbour of it, so five cells give four spans.
TEST(HtmlPage, EveryAttributeChangeStartsASpan) {
  const ScreenGrid grid = MakeGrid(5, 1, "aaaaa", "\x07\x87\x17\x17\x07");
  EXPECT_EQ(
      "<div class=\"screen\" style=\"width:40px;height:16px\">\n"
      "<div><span class=\"f7 b0\" style=\"width:8px\">a</span>"
      "<span class=\"f7 b0 k\" style=\"width:8px\">a</span>"
      "<span class=\"f7 b1\" style=\"width:16px\">aa</span>"
      "<span class=\"f7 b0\" style=\"width:8px\">a</span></div>\n</div>",
      ScreenOf(RenderHtmlPage({{grid, ""}}, HtmlPageOptions())));
}

// Only the width follows the font: three cells of 9 make 27px and the run of two 18px, while the
// height stays at 16px.
TEST(HtmlPage, CellsAreAsWideAsTheFont) {
  PageFont nine;
  nine.cell_width = 9;
  HtmlPageOptions options;
  options.font = &nine;
  const ScreenGrid grid = MakeGrid(3, 1, "abc", "\x07\x07\x17");
  EXPECT_EQ(
      "<div class=\"screen\" style=\"width:27px;height:16px\">\n"
      "<div><span class=\"f7 b0\" style=\"width:18px\">ab</span>"
      "<span class=\"f7 b1\" style=\"width:9px\">c</span></div>\n</div>",
      ScreenOf(RenderHtmlPage({{grid, ""}}, options)));
}

// A cell's colours value counts from 1 into true_colours: the table has one entry, and 1 selects
// it. Cells a and b share attribute 0x07, yet b needs a span of its own for its colours.
TEST(HtmlPage, TrueColoursAndAChangedPaletteGoInTheSpansStyle) {
  ScreenGrid grid = MakeGrid(4, 1, "abcd", "\x07\x07\x87\x14");
  grid.true_colours = {{{1, 2, 3}, {250, 240, 230}}};
  grid.At(0, 1).colours = 1;
  grid.At(0, 2).colours = 1;  // blinks, with its own colours
  EXPECT_EQ(
      "<div class=\"screen\" style=\"width:32px;height:16px\">\n"
      "<div><span class=\"f7 b0\" style=\"width:8px\">a</span>"
      "<span style=\"color:#010203;background:#FAF0E6;width:8px\">b</span>"
      "<span class=\"k\" style=\"color:#010203;background:#FAF0E6;width:8px\">c</span>"
      "<span class=\"f4 b1\" style=\"width:8px\">d</span></div>\n</div>",
      ScreenOf(RenderHtmlPage({{grid, ""}}, HtmlPageOptions())));
  // A palette that the file changed shows in every cell of the screen.
  grid.palette[4] = {0x12, 0x34, 0x56};
  // Attribute 0x14 is foreground 4 on background 1. Only entry 4 was changed, but the span then
  // gives both colours in its style and drops both classes.
  EXPECT_NE(std::string::npos,
            ScreenOf(RenderHtmlPage({{grid, ""}}, HtmlPageOptions()))
                .find("<span style=\"color:#123456;background:#0000AA;width:8px\">d</span>"));
}

TEST(HtmlPage, TextsAreEscaped) {
  HtmlPageOptions options;
  options.title = "<Main> & \"more\"";
  options.metadata = {{"vorn:sauce-author", "A'B <c>"}};
  const std::string page = RenderHtmlPage({{kGrid, "[PAUSE] <1>"}}, options);
  EXPECT_NE(std::string::npos,
            page.find("<title>&lt;Main&gt; &amp; &quot;more&quot;</title>"));
  // Quotes matter here because the value stands inside an attribute of the tag.
  EXPECT_NE(std::string::npos,
            page.find("<meta name=\"vorn:sauce-author\" content=\"A&#39;B &lt;c&gt;\">"));
  EXPECT_NE(std::string::npos, page.find("<h2>1. [PAUSE] &lt;1&gt;</h2>"));
  EXPECT_EQ(std::string::npos, page.find("<Main>"));
}

TEST(HtmlPage, FramesAreNumberedAndACapIsNoted) {
  HtmlPageOptions options;
  options.frames_left_out = 1;
  std::string page = RenderHtmlPage({{kGrid, "[PAUSE] at line 3"}, {kGrid, "end"}}, options);
  EXPECT_NE(std::string::npos, page.find("id=\"frame-1\">\n<h2>1. [PAUSE] at line 3</h2>"));
  EXPECT_NE(std::string::npos, page.find("id=\"frame-2\">\n<h2>2. end</h2>"));
  EXPECT_NE(std::string::npos,
            page.find("The page stops after frame 2; 1 more frame was left out"));
  // One frame left out takes "frame was", more take "frames were".
  options.frames_left_out = 7;
  page = RenderHtmlPage({{kGrid, "a"}}, options);
  EXPECT_NE(std::string::npos,
            page.find("The page stops after frame 1; 7 more frames were left out"));
  options.frames_left_out = 0;
  EXPECT_EQ(std::string::npos, RenderHtmlPage({{kGrid, ""}}, options).find("class=\"note\""));
}

TEST(HtmlPage, EmbedsTheFontAndCreditsIt) {
  PageFont font;
  font.data = "font";
  font.css_format = "truetype";
  font.mime_type = "font/ttf";
  font.full_name = "Px Test";
  font.copyright = "(c) 2015 Someone --> <b>";
  font.licence = "Licence";
  font.licence_url = "https://example.org/l";
  font.vendor_url = "javascript:alert(1)";
  HtmlPageOptions options;
  options.font = &font;
  const std::string page = RenderHtmlPage({{kGrid, ""}}, options);
  // The four bytes of "font" make one full group of three and one byte over, hence the two padding
  // signs.
  EXPECT_NE(std::string::npos,
            page.find("src:url(data:font/ttf;base64,Zm9udA==) format(\"truetype\")"));
  // The attribution comment, which the copyright text cannot close early.
  const std::size_t comment = page.find("<!-- Font: Px Test. (c) 2015 Someone - -> <b>.");
  ASSERT_NE(std::string::npos, comment);
  // The first "-->" after the comment's start must be its own end. The second search matches from
  // the space before it, so the position is one further on.
  EXPECT_EQ(page.find("-->", comment), page.find(" -->\n", comment) + 1);
  // The credit line links only web addresses.
  EXPECT_NE(std::string::npos,
            page.find("Font: Px Test, (c) 2015 Someone --&gt; &lt;b&gt;, "
                      "<a href=\"https://example.org/l\">Licence</a>."));
  // The vendor address is not a web address, so it may appear nowhere on the page, not even as
  // text.
  EXPECT_EQ(std::string::npos, page.find("javascript:"));
}

TEST(HtmlPage, WithoutAFontSaysSo) {
  const std::string page = RenderHtmlPage({{kGrid, ""}}, HtmlPageOptions());
  EXPECT_EQ(std::string::npos, page.find("@font-face"));
  EXPECT_NE(std::string::npos, page.find("the VGA font was not found"));
}

// The cases end on each possible remainder of three bytes. Those with high bytes reach the last
// two signs of the alphabet: FF 00 FE splits into 63, 48, 3 and 62, which is "/wD+". They are
// built with a length so that the NUL counts as a byte.
TEST(Base64, Vectors) {
  const struct {
    std::string bytes;
    const char* text;
  } kCases[] = {
      {"", ""},         {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"},  {"foobar", "Zm9vYmFy"}, {std::string("\xFF\0\xFE", 3), "/wD+"},
      {std::string("\xFB\xFF", 2), "+/8="},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.text, Base64(c.bytes));
}

}  // namespace
}  // namespace vorn
