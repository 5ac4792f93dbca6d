// The HTML page of a screen: one self-contained file that shows the final screen, or one
// frame per stop, with every cell exactly 16 pixels high and as wide as the font's
// advance (8 for the VGA font), in the PC's colours.
#ifndef VORN_VIEW_HTML_PAGE_H_
#define VORN_VIEW_HTML_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "view/page_font.h"
#include "view/screen_cells.h"

namespace vorn {

// The screen at one moment, and what made it a frame ("[PAUSE] at line 12").
struct HtmlFrame {
  ScreenGrid grid;
  std::string caption;  // UTF-8; empty for a page of the final screen alone
  // How long the caller sees it before the host goes on; 0 for the final screen.
  std::uint32_t shown_ms = 0;
};

struct HtmlPageOptions {
  std::string title;  // UTF-8
  // <meta> elements, name and content, in order (UTF-8).
  std::vector<std::pair<std::string, std::string>> metadata;
  bool blink = true;  // blinking cells blink; otherwise they stay lit
  bool ice = false;   // the blink bit selects a bright background instead
  // The font to embed; null draws in the browser's monospace font.
  const PageFont* font = nullptr;
  // Frames that a cap left out; the page says so after the last frame.
  std::size_t frames_left_out = 0;
  std::string generator;  // the program and version that made the page
};

// Renders the page. Each grid row is one element, each run of cells with one attribute
// one span; glyphs are CP437 shown as their Unicode characters.
std::string RenderHtmlPage(const std::vector<HtmlFrame>& frames,
                           const HtmlPageOptions& options);

// The Base64 form of bytes (with padding), as the page embeds the font.
std::string Base64(std::string_view bytes);

}  // namespace vorn

#endif  // VORN_VIEW_HTML_PAGE_H_
