/*
 * Turns raw font bytes into a PageFont in one pass over the table directory. ReadPageFont picks
 * the CSS and MIME types from the version word, then takes the units per em from head, the widest
 * advance from hhea and the credits from name, in whatever order the directory lists them. The two
 * width numbers are therefore combined after the loop. Reads go through FontBytes, a view into the
 * caller's string, so that string is moved into the result last. On failure the result may be
 * partly filled.
 */
#include "view/page_font.h"

#include <cstdint>

#include "text/cp437.h"

namespace vorn {
namespace {

// Big-endian reads that answer false past the end, so a short or lying table cannot
// make a read leave the file.
class FontBytes {
 public:
  explicit FontBytes(std::string_view data) : data_(data) {}
  bool U16(std::size_t at, std::uint32_t* value) const {
    // The start is compared first because the sizes are unsigned: with `at` past the end, the
    // subtraction would wrap to a huge number and let the read through. On false, *value keeps
    // what it held.
    if (at > data_.size() || data_.size() - at < 2) return false;
    *value = (Byte(at) << 8) | Byte(at + 1);
    return true;
  }
  bool U32(std::size_t at, std::uint32_t* value) const {
    if (at > data_.size() || data_.size() - at < 4) return false;
    *value = (Byte(at) << 24) | (Byte(at + 1) << 16) | (Byte(at + 2) << 8) | Byte(at + 3);
    return true;
  }
  bool Slice(std::size_t at, std::size_t size, std::string_view* slice) const {
    if (at > data_.size() || data_.size() - at < size) return false;
    *slice = data_.substr(at, size);
    return true;
  }

 private:
  std::uint32_t Byte(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }
  std::string_view data_;
};

enum NameId : std::uint32_t {
  kCopyright = 0,
  kFullName = 4,
  kDesigner = 9,
  kVendorUrl = 11,
  kLicence = 13,
  kLicenceUrl = 14,
};

// A name record's text as UTF-8: UTF-16 for the Unicode and Windows platforms, one
// byte a character (ASCII kept, the rest as '?') for the Macintosh one.
std::string NameText(std::string_view bytes, std::uint32_t platform) {
  std::string text;
  if (platform == 1) {
    for (const char byte : bytes) {
      text.push_back(static_cast<unsigned char>(byte) < 0x80 ? byte : '?');
    }
    return text;
  }
  // An odd last byte is dropped, since half a unit has no meaning.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    char32_t unit = (static_cast<unsigned char>(bytes[at]) << 8) |
                    static_cast<unsigned char>(bytes[at + 1]);
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = (static_cast<unsigned char>(bytes[at + 2]) << 8) |
                           static_cast<unsigned char>(bytes[at + 3]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each surrogate carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600, and the extra step of two skips the low half.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    // What is still a surrogate here had no partner, and UTF-8 cannot carry it, so it becomes the
    // replacement character. Control characters, line breaks included, become spaces below.
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    if (unit < 0x20 || unit == 0x7F) unit = ' ';
    AppendUtf8(unit, &text);
  }
  return text;
}

// How much a record is preferred: Windows English first, then any Windows or Unicode
// record, then Macintosh English.
int RecordRank(std::uint32_t platform, std::uint32_t encoding, std::uint32_t language) {
  if (platform == 3 && (encoding == 1 || encoding == 10)) return language == 0x409 ? 4 : 3;
  if (platform == 0) return 2;
  if (platform == 1 && encoding == 0 && language == 0) return 1;
  // Zero means the record is skipped, before its offset and length are even checked.
  return 0;
}

bool ReadNameTable(const FontBytes& bytes, std::size_t table, std::size_t table_size,
                   PageFont* font) {
  std::uint32_t count = 0;
  std::uint32_t strings = 0;
  if (!bytes.U16(table + 2, &count) || !bytes.U16(table + 4, &strings)) return false;
  std::string_view table_bytes;
  if (!bytes.Slice(table, table_size, &table_bytes)) return false;
  // Records and strings are bounded by the table, not by the file, so a bad offset cannot pull
  // text out of a neighbouring table.
  const FontBytes in_table(table_bytes);
  struct Field {
    std::uint32_t id;
    std::string* text;
    // Rank of the text stored so far, 0 for none. Only a strictly higher rank replaces it, so
    // among equals the first record wins: Macintosh (1), German (3) and English (4) names in that
    // order end with the English one.
    int rank;
  } fields[] = {
      {kCopyright, &font->copyright, 0}, {kFullName, &font->full_name, 0},
      {kDesigner, &font->designer, 0},   {kVendorUrl, &font->vendor_url, 0},
      {kLicence, &font->licence, 0},     {kLicenceUrl, &font->licence_url, 0},
  };
  for (std::uint32_t record = 0; record < count; ++record) {
    // Six bytes of table header come first, then twelve for each record.
    const std::size_t at = 6 + 12 * static_cast<std::size_t>(record);
    std::uint32_t platform, encoding, language, name_id, length, offset;
    if (!in_table.U16(at, &platform) || !in_table.U16(at + 2, &encoding) ||
        !in_table.U16(at + 4, &language) || !in_table.U16(at + 6, &name_id) ||
        !in_table.U16(at + 8, &length) || !in_table.U16(at + 10, &offset)) {
      return false;
    }
    const int rank = RecordRank(platform, encoding, language);
    if (rank == 0) continue;
    for (Field& field : fields) {
      if (field.id != name_id || rank <= field.rank) continue;
      std::string_view text;
      if (!in_table.Slice(strings + offset, length, &text)) return false;
      *field.text = NameText(text, platform);
      field.rank = rank;
    }
  }
  return true;
}

}  // namespace

bool ReadPageFont(std::string data, std::string_view file_name, PageFont* font,
                  std::string* error) {
  *font = PageFont();
  const FontBytes bytes(data);
  std::uint32_t version = 0;
  std::uint32_t table_count = 0;
  if (!bytes.U32(0, &version) || !bytes.U16(4, &table_count)) {
    *error = "too short for a font file";
    return false;
  }
  if (version == 0x00010000 || version == 0x74727565 /* true */) {
    font->css_format = "truetype";
    font->mime_type = "font/ttf";
  } else if (version == 0x4F54544F /* OTTO */) {
    font->css_format = "opentype";
    font->mime_type = "font/otf";
  } else {
    *error = "not a TrueType or OpenType font file";
    return false;
  }
  bool has_names = false;
  std::uint32_t units_per_em = 0;
  std::uint32_t widest_advance = 0;
  for (std::uint32_t index = 0; index < table_count; ++index) {
    // The directory starts after a 12-byte header and has 16 bytes per entry: tag, checksum,
    // offset, length. The checksum at +4 is not read.
    const std::size_t at = 12 + 16 * static_cast<std::size_t>(index);
    std::uint32_t tag = 0, offset = 0, length = 0;
    if (!bytes.U32(at, &tag) || !bytes.U32(at + 8, &offset) ||
        !bytes.U32(at + 12, &length)) {
      *error = "its table directory is cut short";
      return false;
    }
    // A table too short for its field leaves the default cell width.
    if (tag == 0x68656164 /* head */) (void)bytes.U16(offset + 18, &units_per_em);
    if (tag == 0x68686561 /* hhea */) (void)bytes.U16(offset + 10, &widest_advance);
    if (tag != 0x6E616D65 /* name */) continue;
    if (!ReadNameTable(bytes, offset, length, font)) {
      *error = "its name table is damaged";
      return false;
    }
    has_names = true;
  }
  if (!has_names) {
    *error = "it has no name table";
    return false;
  }
  if (font->full_name.empty()) font->full_name = std::string(file_name);
  if (units_per_em > 0 && widest_advance > 0) {
    // Adding half the divisor rounds to the nearest pixel: 1229 units of 2048 give (19664 + 1024)
    // / 2048 = 10. A result outside 1 to 64 keeps the default of 8.
    const std::uint32_t width = (widest_advance * 16 + units_per_em / 2) / units_per_em;
    if (width >= 1 && width <= 64) font->cell_width = static_cast<int>(width);
  }
  // Must stay after the last use of `bytes`, which points into this string.
  font->data = std::move(data);
  return true;
}

}  // namespace vorn
