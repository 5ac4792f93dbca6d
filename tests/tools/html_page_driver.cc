// Renders hand-made grids as an HTML page, for the browser tests of pages that no
// display file can make (every glyph, every attribute), or with --png as the PNG image
// of the last grid.
//
//   html_page_driver [--no-blink] [--ice] [--font FILE] [--title TEXT] [--left-out N]
//                    < GRIDS > PAGE
//   html_page_driver --png [--ice] [--cell-width 9] < GRIDS > IMAGE
//
// GRIDS holds one or more grids, each a line "grid COLUMNS ROWS [CAPTION]" and then,
// for every row, a line of glyph bytes and a line of attribute bytes, both in hex.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "view/html_page.h"
#include "view/png_image.h"

namespace {

bool ReadHexLine(std::istream& in, int count, std::vector<std::uint8_t>* bytes) {
  std::string line;
  if (!std::getline(in, line) || line.size() < static_cast<std::size_t>(2 * count)) {
    return false;
  }
  bytes->clear();
  for (int at = 0; at < count; ++at) {
    bytes->push_back(static_cast<std::uint8_t>(std::stoi(line.substr(2 * at, 2), nullptr, 16)));
  }
  return true;
}

int Fail(const std::string& message) {
  std::cerr << "html_page_driver: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vorn::HtmlPageOptions options;
  options.generator = "html_page_driver";
  vorn::PageFont font;
  bool png = false;
  vorn::PngOptions png_options;
  for (int index = 1; index < argc; ++index) {
    const std::string word = argv[index];
    const bool has_value = index + 1 < argc;
    if (word == "--no-blink") {
      options.blink = false;
    } else if (word == "--ice") {
      options.ice = true;
      png_options.ice = true;
    } else if (word == "--png") {
      png = true;
    } else if (word == "--cell-width" && has_value) {
      png_options.cell_width = std::stoi(argv[++index]);
    } else if (word == "--font" && has_value) {
      const std::string name = argv[++index];
      std::ifstream file(name, std::ios::binary);
      if (!file) return Fail("cannot open " + name);
      std::stringstream data;
      data << file.rdbuf();
      std::string error;
      if (!vorn::ReadPageFont(data.str(), name, &font, &error)) return Fail(name + ": " + error);
      options.font = &font;
    } else if (word == "--title" && has_value) {
      options.title = argv[++index];
    } else if (word == "--left-out" && has_value) {
      options.frames_left_out = std::stoul(argv[++index]);
    } else {
      return Fail("unknown word " + word);
    }
  }
  std::vector<vorn::HtmlFrame> frames;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::istringstream header(line);
    std::string word;
    vorn::HtmlFrame frame;
    if (!(header >> word >> frame.grid.columns >> frame.grid.rows) || word != "grid") {
      return Fail("expected \"grid COLUMNS ROWS\": " + line);
    }
    std::getline(header >> std::ws, frame.caption);
    for (int row = 0; row < frame.grid.rows; ++row) {
      std::vector<std::uint8_t> glyphs, attributes;
      if (!ReadHexLine(std::cin, frame.grid.columns, &glyphs) ||
          !ReadHexLine(std::cin, frame.grid.columns, &attributes)) {
        return Fail("row " + std::to_string(row) + " is cut short");
      }
      for (int column = 0; column < frame.grid.columns; ++column) {
        frame.grid.cells.push_back({glyphs[column], attributes[column]});
      }
    }
    frames.push_back(std::move(frame));
  }
  if (png) {
    if (frames.empty()) return Fail("no grid");
    std::string image;
    vorn::StringSink sink(&image);
    const int error = vorn::WritePng(frames.back().grid, {}, png_options, &sink);
    if (error != 0) return Fail("WritePng: error " + std::to_string(error));
    std::cout << image;
    return std::cout.flush() ? 0 : 1;
  }
  std::cout << vorn::RenderHtmlPage(frames, options);
  return std::cout.flush() ? 0 : 1;
}
