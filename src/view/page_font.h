// A font file to embed in an HTML page, and what its own name table says about it: the
// page names the font and credits its makers and licence from these fields.
#ifndef VORN_VIEW_PAGE_FONT_H_
#define VORN_VIEW_PAGE_FONT_H_

#include <string>
#include <string_view>

namespace vorn {

// The file name of the VGA font that Debian's fonts-pc installs and that the Windows
// archive ships next to the program.
constexpr const char* kVgaFontFileName = "Px_IBM_VGA8.ttf";
constexpr const char* kVgaFontDebianPath = "/usr/share/fonts/pc/Px_IBM_VGA8.ttf";

struct PageFont {
  std::string data;          // the whole file
  std::string css_format;    // "truetype" or "opentype"
  std::string mime_type;     // "font/ttf" or "font/otf"
  std::string full_name;     // from the name table; the file name when it has none
  std::string copyright;     // the name table's fields, empty when missing
  std::string designer;
  std::string vendor_url;
  std::string licence;
  std::string licence_url;
  // How wide a cell is when the font is drawn 16 pixels high: its widest advance (a
  // monospace font has one), 8 when the font does not say. The VGA8 font gives 8, the
  // VGA9 font 9.
  int cell_width = 8;
};

// Checks that `data` is a TrueType or OpenType font and reads its name table. A
// collection, a WOFF file or a damaged table is refused with a reason in *error.
// `file_name` stands in for a missing full name.
bool ReadPageFont(std::string data, std::string_view file_name, PageFont* font,
                  std::string* error);

}  // namespace vorn

#endif  // VORN_VIEW_PAGE_FONT_H_
