/*
 * Renders captured screens as one HTML page that carries its styles, and the font when there is
 * one, inside itself. RenderHtmlPage writes the head, then a numbered section per frame, then the
 * notes and the credit. Each grid row is cut into runs of equal colours, and each run becomes a
 * span of fixed pixel width. Colours of the standard palette come from the classes that
 * AppendStyle defines, other colours from inline styles. The helpers append to one output string,
 * so their call order is the order of the page.
 */
#include "view/html_page.h"

#include <cstdio>

#include "text/cp437.h"
#include "view/palette.h"

namespace vorn {
namespace {

// Must agree with the 16px heights in the style sheet, since the screen's box is sized from it.
constexpr int kCellHeight = 16;
// One blink cycle of the VGA: 32 frames at 70 Hz, lit for the first half.
constexpr const char* kBlinkCycle = "457ms";

// Both kinds of quote are escaped too, so the result fits in a quoted attribute as well as in
// text.
void AppendEscaped(std::string_view text, std::string* out) {
  for (const char c : text) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      case '\'': *out += "&#39;"; break;
      default: out->push_back(c);
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(text, &out);
  return out;
}

// Breaking up every "--" keeps the text from closing its comment early ("-->",
// "--!>") or opening another.
std::string CommentText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // The test looks at the output, not the input, so longer runs are broken up as well: `---`
    // becomes `- - -`.
    if (c == '-' && !out.empty() && out.back() == '-') out.push_back(' ');
    out.push_back(c);
  }
  return out;
}

// Lower-case schemes only; an address of another form is not linked, and the credit shows its text
// alone.
bool IsWebAddress(std::string_view text) {
  return text.substr(0, 7) == "http://" || text.substr(0, 8) == "https://";
}

// The text, linked to the address when it is a web address.
std::string Linked(std::string_view text, std::string_view address) {
  if (!IsWebAddress(address)) return Escaped(text);
  return "<a href=\"" + Escaped(address) + "\">" + Escaped(text) + "</a>";
}

std::string Hex(const PaletteColour& colour) {
  // A hash, six digits and the terminating null fill the 8 bytes exactly.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
  return text;
}

void AppendStyle(const HtmlPageOptions& options, std::string* out) {
  *out += "<style>\n";
  if (options.font != nullptr) {
    *out += "@font-face{font-family:\"vorn-vga\";src:url(data:" + options.font->mime_type +
            ";base64," + Base64(options.font->data) + ") format(\"" +
            options.font->css_format + "\")}\n";
  }
  *out +=
      "html{background:#1C1C1C;color:#C8C8C8;font:14px/1.5 sans-serif}\n"
      "body{margin:0;padding:16px}\n"
      "h1{font-size:18px;margin:0 0 12px}\n"
      "h2{font-size:14px;font-weight:normal;margin:16px 0 6px}\n"
      "a{color:#8CB4FF}\n"
      "footer,.note{font-size:12px;color:#909090;margin-top:12px}\n"
      // 16px gives cells 16 pixels high, as wide as the font's advance.
      ".screen{font-family:\"vorn-vga\",monospace;font-size:16px;line-height:16px;"
      "overflow:hidden;background:#000000;color:#AAAAAA;"
      "font-kerning:none;font-variant-ligatures:none;letter-spacing:0;"
      "font-synthesis:none}\n"
      ".screen>div{height:16px;overflow:hidden;white-space:pre}\n"
      // Each run is exactly its cells wide: at a device scale of 1.25 or 1.5 the text's
      // own widths drift off the pixel grid, and the glyphs' edges leave seams.
      ".screen span{display:inline-block;height:16px;vertical-align:top;overflow:hidden}\n";
  // Sixteen background classes are needed although blinking text uses the lower eight: with `ice`
  // on, the blink bit selects backgrounds 8 to 15.
  for (int index = 0; index < 16; ++index) {
    *out += ".f" + std::to_string(index) + "{color:" + Hex(kPcPalette[index]) + "}";
    *out += ".b" + std::to_string(index) + "{background:" + Hex(kPcPalette[index]) + "}\n";
  }
  // step-end holds each colour until the next keyframe, so the glyph is lit for about 228 ms and
  // transparent for the other half of the cycle, with no fade. Readers who ask for reduced motion
  // get steady text.
  if (options.blink && !options.ice) {
    // Unlit, the glyph takes its cell's background, as on the VGA.
    *out += std::string(".k{animation:vorn-blink ") + kBlinkCycle +
            " step-end infinite}\n"
            "@keyframes vorn-blink{50%{color:transparent}}\n"
            "@media (prefers-reduced-motion:reduce){.k{animation:none}}\n";
  }
  *out += "</style>\n";
}

void AppendSpanClass(std::uint8_t attribute, int width, const HtmlPageOptions& options,
                     std::string* out) {
  int background = Background(attribute);
  const bool blinks = Blinks(attribute);
  // With `ice` the blink bit means a bright background instead: background 4 becomes class b12,
  // and the k class is left off below.
  if (blinks && options.ice) background += 8;
  *out += "<span class=\"f" + std::to_string(Foreground(attribute)) + " b" +
          std::to_string(background);
  if (blinks && options.blink && !options.ice) *out += " k";
  *out += "\" style=\"width:" + std::to_string(width) + "px\">";
}

// A cell whose colours the classes do not hold (24-bit colours, a changed palette)
// gets them in its span's style.
void AppendSpan(const ScreenGrid& grid, const Cell& cell, bool default_palette, int width,
                const HtmlPageOptions& options, std::string* out) {
  // The classes hold the standard palette, so they fit only a cell without colours of its own on a
  // grid whose palette is unchanged.
  if (cell.colours == 0 && default_palette) {
    AppendSpanClass(cell.attribute, width, options, out);
    return;
  }
  const CellColours shown = grid.Shown(cell);
  *out += "<span";
  if (Blinks(cell.attribute) && options.blink && !options.ice) *out += " class=\"k\"";
  *out += " style=\"color:" + Hex(shown.foreground) + ";background:" + Hex(shown.background) +
          ";width:" + std::to_string(width) + "px\">";
}

void AppendGrid(const ScreenGrid& grid, const HtmlPageOptions& options, std::string* out) {
  const int cell_width = options.font != nullptr ? options.font->cell_width : 8;
  // Compared once per grid and passed down, rather than again for each run.
  const bool default_palette = grid.palette == DefaultPalette();
  *out += "<div class=\"screen\" style=\"width:" + std::to_string(grid.columns * cell_width) +
          "px;height:" + std::to_string(grid.rows * kCellHeight) + "px\">\n";
  for (int row = 0; row < grid.rows; ++row) {
    *out += "<div>";
    int column = 0;
    while (column < grid.columns) {
      const Cell& first = grid.At(row, column);
      int end = column;
      // The first pass compares the cell with itself, so a run has at least one cell and the outer
      // loop moves on. Ten equal cells of 8 pixels make one span 80px wide.
      while (end < grid.columns && grid.At(row, end).attribute == first.attribute &&
             grid.At(row, end).colours == first.colours) {
        ++end;
      }
      AppendSpan(grid, first, default_palette, (end - column) * cell_width, options, out);
      for (; column < end; ++column) {
        const std::uint8_t glyph = grid.At(row, column).glyph;
        // These three codes are the same in CP437 as in ASCII. Quotes need no escape here, because
        // glyphs are written as text and never into an attribute.
        switch (glyph) {
          case '&': *out += "&amp;"; break;
          case '<': *out += "&lt;"; break;
          case '>': *out += "&gt;"; break;
          default: AppendGlyphUtf8(glyph, out);
        }
      }
      *out += "</span>";
    }
    *out += "</div>\n";
  }
  *out += "</div>\n";
}

// Returns plain text for the comment in the page's head, where CommentText treats it; the visible
// credit is built apart, with escapes and links. Each optional part brings its own separator, so
// an empty one leaves no stray punctuation.
std::string FontAttribution(const PageFont& font) {
  std::string text = font.full_name;
  if (!font.copyright.empty()) text += ". " + font.copyright;
  if (!font.designer.empty()) text += ". Designer: " + font.designer;
  if (IsWebAddress(font.vendor_url)) text += ", " + font.vendor_url;
  if (!font.licence.empty()) text += ". Licence: " + font.licence;
  if (IsWebAddress(font.licence_url)) text += ", " + font.licence_url;
  return text + ". Embedded unchanged.";
}

void AppendCredit(const HtmlPageOptions& options, std::string* out) {
  *out += "<footer><p>";
  if (!options.generator.empty()) *out += "Made with " + Escaped(options.generator) + ". ";
  const PageFont* font = options.font;
  if (font == nullptr) {
    *out += "Drawn in the browser's monospace font: the VGA font was not found.";
  } else {
    *out += "Font: " + Linked(font->full_name, font->vendor_url);
    if (!font->copyright.empty()) *out += ", " + Escaped(font->copyright);
    if (!font->licence.empty()) *out += ", " + Linked(font->licence, font->licence_url);
    *out += ".";
  }
  *out += "</p></footer>\n";
}

}  // namespace

// An empty title falls back to `vorn view` in both the title element and the heading. Texts from
// the options and captions are escaped as they are written here, so callers pass them raw.
std::string RenderHtmlPage(const std::vector<HtmlFrame>& frames,
                           const HtmlPageOptions& options) {
  const std::string title = options.title.empty() ? "vorn view" : options.title;
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
      Escaped(title) + "</title>\n";
  if (!options.generator.empty()) {
    out += "<meta name=\"generator\" content=\"" + Escaped(options.generator) + "\">\n";
  }
  for (const auto& [name, content] : options.metadata) {
    out += "<meta name=\"" + Escaped(name) + "\" content=\"" + Escaped(content) + "\">\n";
  }
  if (options.font != nullptr) {
    out += "<!-- Font: " + CommentText(FontAttribution(*options.font)) + " -->\n";
  }
  AppendStyle(options, &out);
  out += "</head>\n<body>\n<h1>" + Escaped(title) + "</h1>\n";
  int number = 0;
  for (const HtmlFrame& frame : frames) {
    // Frames count from 1, and one without a caption still takes its number, which then shows only
    // in the section's id.
    ++number;
    out += "<section class=\"frame\" id=\"frame-" + std::to_string(number) + "\">\n";
    if (!frame.caption.empty()) {
      out += "<h2>" + std::to_string(number) + ". " + Escaped(frame.caption) + "</h2>\n";
    }
    AppendGrid(frame.grid, options, &out);
    out += "</section>\n";
  }
  // After the loop `number` is the count of frames written, so it names the last frame on the
  // page.
  if (options.frames_left_out > 0) {
    out += "<p class=\"note\">The page stops after frame " + std::to_string(number) + "; " +
           std::to_string(options.frames_left_out) +
           (options.frames_left_out == 1 ? " more frame was" : " more frames were") +
           " left out (--max-frames raises the limit).</p>\n";
  }
  AppendCredit(options, &out);
  out += "</body>\n</html>\n";
  return out;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups of three bytes, four digits each: 4 bytes need 8 digits, which is
  // the final size, padding included.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // The casts keep a byte above 127 from being sign-extended over the other bytes of the group.
    // The group has 24 bits, so the shift by 18 leaves 6 and needs no mask.
    const std::uint32_t group = (static_cast<unsigned char>(bytes[at]) << 16) |
                                (static_cast<unsigned char>(bytes[at + 1]) << 8) |
                                static_cast<unsigned char>(bytes[at + 2]);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += kDigits[(group >> 6) & 63];
    out += kDigits[group & 63];
  }
  const std::size_t rest = bytes.size() - at;
  if (rest > 0) {
    // One or two bytes are left, and the missing ones count as zero bits. `M` alone gives `TQ==`,
    // and `Ma` gives `TWE=`: the third digit is real only when there are two bytes.
    std::uint32_t group = static_cast<unsigned char>(bytes[at]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += rest == 2 ? kDigits[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace vorn
