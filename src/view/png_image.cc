#include "view/png_image.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#ifdef VORN_HAVE_ZLIB
#include <zlib.h>
#endif

#include "view/palette.h"
#include "view/vga_glyphs.h"

namespace vorn {

#ifndef VORN_HAVE_ZLIB

bool PngAvailable() { return false; }

int WritePng(const ScreenGrid&, const std::vector<PngFrame>&, const PngOptions&, ByteSink*) {
  return ENOSYS;
}

#else

bool PngAvailable() { return true; }

namespace {

using Rgb = std::uint32_t;  // 0xRRGGBB

// Compressed data goes out in chunks of this size; a screen of typical art fits one.
constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr Rgb kPadding = 0x000000;

Rgb Packed(const PaletteColour& colour) {
  return static_cast<Rgb>(colour.red) << 16 | static_cast<Rgb>(colour.green) << 8 |
         colour.blue;
}

// The colours a cell shows: its 24-bit colours, or its attribute's in the screen's
// palette; blinking cells lit; with iCE colours the blink bit brightens the background.
void ShownColours(const ScreenGrid& grid, const Cell& cell, bool ice, Rgb* foreground,
                  Rgb* background) {
  if (cell.colours != 0) {
    const CellColours& shown = grid.true_colours[cell.colours - 1];
    *foreground = Packed(shown.foreground);
    *background = Packed(shown.background);
    return;
  }
  *foreground = Packed(grid.palette[Foreground(cell.attribute)]);
  *background =
      Packed(grid.palette[Background(cell.attribute) + (ice && Blinks(cell.attribute) ? 8 : 0)]);
}

void Put32(std::uint32_t value, unsigned char* at) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

void Append32(std::uint32_t value, std::string* out) {
  unsigned char bytes[4];
  Put32(value, bytes);
  out->append(reinterpret_cast<const char*>(bytes), 4);
}

void Append16(std::uint32_t value, std::string* out) {
  out->push_back(static_cast<char>(value >> 8));
  out->push_back(static_cast<char>(value));
}

// For each row of a glyph's bits, the nibbles of its lit pixels in a 4-bit image.
struct NibbleMaskTable {
  constexpr NibbleMaskTable() : masks() {
    for (int bits = 0; bits < 256; ++bits) {
      for (int x = 0; x < 8; ++x) {
        if ((bits & (0x80 >> x)) != 0) masks[bits] |= 0xFu << ((7 - x) * 4);
      }
    }
  }
  std::uint32_t operator[](int bits) const { return masks[bits]; }
  std::uint32_t masks[256];
};
constexpr NibbleMaskTable kNibbleMasks;

// Which glyphs show their foreground and which their background in a cell of a width:
// only the colours that show count towards the image's palette.
struct GlyphInk {
  explicit GlyphInk(int cell_width) {
    for (int glyph = 0; glyph < 256; ++glyph) {
      bool any_lit = false, any_unlit = cell_width > kGlyphWidth &&
                                        !RepeatsEighthColumn(static_cast<std::uint8_t>(glyph));
      for (const std::uint8_t bits : kVgaGlyphs[glyph]) {
        any_lit = any_lit || bits != 0;
        any_unlit = any_unlit || bits != 0xFF;
      }
      lit[glyph] = any_lit;
      unlit[glyph] = any_unlit;
    }
  }
  bool lit[256];
  bool unlit[256];
};

// The colours of an image: the 16 PC colours first, in PC order, then the others as
// they are met. An image of PC colours alone takes 4 bits a pixel and the 16 in order;
// one with more takes 8 bits and the colours it uses, when they are at most 256;
// otherwise it is RGB.
class ColourTable {
 public:
  ColourTable() {
    for (const PaletteColour& colour : kPcPalette) Slot(Packed(colour));
    used_.assign(used_.size(), false);
  }

  void Use(Rgb rgb) {
    if (overflow_) return;
    const int slot = Slot(rgb);
    if (slot >= 0) used_[slot] = true;
  }

  // Chooses the form once every colour has been met.
  void Settle() {
    if (overflow_) return;
    if (colours_.size() == 16) {
      bits_ = 4;
      for (int slot = 0; slot < 16; ++slot) index_of_slot_.push_back(slot);
      palette_ = colours_;
      return;
    }
    index_of_slot_.assign(colours_.size(), 0);
    for (std::size_t slot = 0; slot < colours_.size(); ++slot) {
      if (!used_[slot]) continue;
      index_of_slot_[slot] = static_cast<std::uint8_t>(palette_.size());
      palette_.push_back(colours_[slot]);
      if (palette_.size() > 256) {
        overflow_ = true;
        return;
      }
    }
    bits_ = 8;
  }

  bool rgb() const { return overflow_; }
  int bits() const { return bits_; }
  const std::vector<Rgb>& palette() const { return palette_; }
  // The palette index of a colour; one that never shows may take any index.
  std::uint8_t IndexOf(Rgb rgb) {
    if (rgb != indexed_rgb_) {
      const auto found = slots_.find(rgb);
      indexed_rgb_ = rgb;
      indexed_ = found == slots_.end() ? 0 : index_of_slot_[found->second];
    }
    return indexed_;
  }

 private:
  int Slot(Rgb rgb) {
    if (rgb == cached_rgb_) return cached_slot_;
    const auto found = slots_.find(rgb);
    int slot;
    if (found != slots_.end()) {
      slot = found->second;
    } else {
      // Past this many the image is RGB whichever of them are used.
      if (colours_.size() >= 16 + 256) {
        overflow_ = true;
        return -1;
      }
      slot = static_cast<int>(colours_.size());
      slots_.emplace(rgb, slot);
      colours_.push_back(rgb);
      used_.push_back(false);
    }
    cached_rgb_ = rgb;
    cached_slot_ = slot;
    return slot;
  }

  std::vector<Rgb> colours_;
  std::vector<bool> used_;
  std::unordered_map<Rgb, int> slots_;
  std::vector<std::uint8_t> index_of_slot_;
  std::vector<Rgb> palette_;
  bool overflow_ = false;
  int bits_ = 8;
  Rgb cached_rgb_ = 0xFFFFFFFF;
  int cached_slot_ = 0;
  Rgb indexed_rgb_ = 0xFFFFFFFF;
  std::uint8_t indexed_ = 0;
};

class PngWriter {
 public:
  PngWriter(const PngOptions& options, int columns, int rows, ByteSink* sink)
      : options_(options),
        columns_(columns),
        rows_(rows),
        width_(columns * options.cell_width),
        sink_(sink),
        out_(new unsigned char[kChunkBytes]) {
    std::memset(&stream_, 0, sizeof stream_);
  }
  ~PngWriter() {
    if (stream_open_) deflateEnd(&stream_);
  }

  int Start(ColourTable* colours, const std::vector<PngFrame>& frames) {
    colours_ = colours;
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      return ENOMEM;
    }
    stream_open_ = true;
    int status = sink_->Write(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
    if (status != 0) return status;
    std::string header;
    Append32(static_cast<std::uint32_t>(width_), &header);
    Append32(static_cast<std::uint32_t>(rows_) * kGlyphHeight, &header);
    header.push_back(static_cast<char>(colours->rgb() ? 8 : colours->bits()));
    header.push_back(colours->rgb() ? 2 : 3);  // truecolour, or indexed
    header.append(3, '\0');  // deflate, adaptive filters, no interlace
    if ((status = Chunk("IHDR", header)) != 0) return status;
    if (!colours->rgb()) {
      std::string palette;
      for (const Rgb rgb : colours->palette()) {
        palette.push_back(static_cast<char>(rgb >> 16));
        palette.push_back(static_cast<char>(rgb >> 8));
        palette.push_back(static_cast<char>(rgb));
      }
      if ((status = Chunk("PLTE", palette)) != 0) return status;
    }
    if (!frames.empty()) {
      std::string control;
      Append32(static_cast<std::uint32_t>(frames.size()), &control);
      Append32(1, &control);  // played once: the last frame stays
      if ((status = Chunk("acTL", control)) != 0) return status;
    }
    for (const auto& [keyword, text] : {std::pair<const char*, const std::string&>{
                                            "Title", options_.title},
                                        {"Author", options_.author}}) {
      if (text.empty()) continue;
      // Keyword, no compression, no language tag, no translated keyword.
      std::string data = keyword;
      data.append(3, '\0');
      data.append(2, '\0');
      data += text;
      if ((status = Chunk("iTXt", data)) != 0) return status;
    }
    return 0;
  }

  // The default image, from the IDAT chunks.
  int DefaultImage(const ScreenGrid& grid) { return Image(grid, false); }

  int Frame(const PngFrame& frame) {
    std::string control;
    Append32(sequence_++, &control);
    Append32(static_cast<std::uint32_t>(width_), &control);
    Append32(static_cast<std::uint32_t>(rows_) * kGlyphHeight, &control);
    Append32(0, &control);  // x
    Append32(0, &control);  // y
    // Milliseconds when they fit the field, else hundredths of a second.
    if (frame.delay_ms <= 0xFFFF) {
      Append16(frame.delay_ms, &control);
      Append16(1000, &control);
    } else {
      Append16(std::min<std::uint32_t>(frame.delay_ms / 10, 0xFFFF), &control);
      Append16(100, &control);
    }
    control.push_back(0);  // dispose: none
    control.push_back(0);  // blend: source
    const int status = Chunk("fcTL", control);
    if (status != 0) return status;
    return Image(*frame.grid, true);
  }

  int End() { return Chunk("IEND", std::string()); }

 private:
  int Chunk(const char* type, const std::string& data) {
    return RawChunk(type, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                    false);
  }

  // A chunk; an fdAT chunk's data starts with the next sequence number.
  int RawChunk(const char* type, const unsigned char* data, std::size_t size, bool numbered) {
    unsigned char head[12];
    const std::size_t head_size = numbered ? 12 : 8;
    Put32(static_cast<std::uint32_t>(size + (numbered ? 4 : 0)), head);
    std::memcpy(head + 4, type, 4);
    if (numbered) Put32(sequence_++, head + 8);
    uLong crc = crc32(0, head + 4, static_cast<uInt>(head_size - 4));
    crc = crc32(crc, data, static_cast<uInt>(size));
    unsigned char tail[4];
    Put32(static_cast<std::uint32_t>(crc), tail);
    int status = sink_->Write(reinterpret_cast<const char*>(head), head_size);
    if (status == 0 && size > 0) status = sink_->Write(reinterpret_cast<const char*>(data), size);
    if (status == 0) status = sink_->Write(reinterpret_cast<const char*>(tail), 4);
    return status;
  }

  // Compresses `size` bytes, sending each full buffer out as a chunk.
  int Deflate(const unsigned char* data, std::size_t size, int flush) {
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) return ENOMEM;
      if (stream_.avail_out == 0) {
        const int status = RawChunk(numbered_ ? "fdAT" : "IDAT", out_.get(), kChunkBytes,
                                    numbered_);
        if (status != 0) return status;
        stream_.next_out = out_.get();
        stream_.avail_out = kChunkBytes;
        continue;
      }
      if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_in == 0) return 0;
    }
  }

  int Image(const ScreenGrid& grid, bool numbered) {
    numbered_ = numbered;
    deflateReset(&stream_);
    // The best level, its search cut from 4096 to 1024 candidates: over the corpus the
    // images grow by 0.7% and take half the time, a screen of dense art under 10 ms.
    deflateTune(&stream_, 32, 258, 258, 1024);
    stream_.next_out = out_.get();
    stream_.avail_out = kChunkBytes;
    const int cell_width = options_.cell_width;
    const bool rgb = colours_->rgb();
    const int bits = rgb ? 24 : colours_->bits();
    const std::size_t line_bytes = 1 + (static_cast<std::size_t>(width_) * bits + 7) / 8;
    std::vector<unsigned char> line(line_bytes, 0);  // filter byte 0: none
    std::vector<Rgb> pixels(width_);
    std::vector<Rgb> foregrounds(columns_), backgrounds(columns_);
    std::vector<std::uint8_t> glyphs(columns_);
    for (int row = 0; row < rows_; ++row) {
      for (int column = 0; column < columns_; ++column) {
        Rgb foreground = kPadding, background = kPadding;
        std::uint8_t glyph = ' ';
        if (row < grid.rows && column < grid.columns) {
          const Cell& cell = grid.At(row, column);
          ShownColours(grid, cell, options_.ice, &foreground, &background);
          glyph = cell.glyph;
        }
        if (!rgb) {
          foreground = colours_->IndexOf(foreground);
          background = colours_->IndexOf(background);
        }
        foregrounds[column] = foreground;
        backgrounds[column] = background;
        glyphs[column] = glyph;
      }
      for (int y = 0; y < kGlyphHeight; ++y) {
        if (bits == 4 && cell_width == kGlyphWidth) {
          // The common image, four bytes a cell: each bit of the glyph's row picks the
          // nibble of the foreground or of the background.
          unsigned char* out = line.data() + 1;
          for (int column = 0; column < columns_; ++column) {
            const std::uint32_t mask = kNibbleMasks[kVgaGlyphs[glyphs[column]][y]];
            const std::uint32_t value = (foregrounds[column] * 0x11111111u & mask) |
                                        (backgrounds[column] * 0x11111111u & ~mask);
            Put32(value, out);
            out += 4;
          }
          const int status = Deflate(line.data(), line.size(), Z_NO_FLUSH);
          if (status != 0) return status;
          continue;
        }
        Rgb* pixel = pixels.data();
        for (int column = 0; column < columns_; ++column) {
          const std::uint8_t glyph = glyphs[column];
          const unsigned bits_of_row = kVgaGlyphs[glyph][y];
          const Rgb foreground = foregrounds[column], background = backgrounds[column];
          for (int x = 0; x < kGlyphWidth; ++x) {
            *pixel++ = (bits_of_row & (0x80u >> x)) != 0 ? foreground : background;
          }
          if (cell_width > kGlyphWidth) {
            *pixel++ = RepeatsEighthColumn(glyph) && (bits_of_row & 1) != 0 ? foreground
                                                                             : background;
          }
        }
        Pack(pixels, bits, &line);
        const int status = Deflate(line.data(), line.size(), Z_NO_FLUSH);
        if (status != 0) return status;
      }
    }
    int status = Deflate(nullptr, 0, Z_FINISH);
    if (status != 0) return status;
    const std::size_t left = kChunkBytes - stream_.avail_out;
    if (left > 0) status = RawChunk(numbered ? "fdAT" : "IDAT", out_.get(), left, numbered);
    return status;
  }

  static void Pack(const std::vector<Rgb>& pixels, int bits, std::vector<unsigned char>* line) {
    unsigned char* out = line->data() + 1;
    const std::size_t count = pixels.size();
    if (bits == 4) {
      std::size_t at = 0;
      for (; at + 1 < count; at += 2) {
        *out++ = static_cast<unsigned char>(pixels[at] << 4 | pixels[at + 1]);
      }
      if (at < count) *out = static_cast<unsigned char>(pixels[at] << 4);
    } else if (bits == 8) {
      for (const Rgb pixel : pixels) *out++ = static_cast<unsigned char>(pixel);
    } else {
      for (const Rgb pixel : pixels) {
        *out++ = static_cast<unsigned char>(pixel >> 16);
        *out++ = static_cast<unsigned char>(pixel >> 8);
        *out++ = static_cast<unsigned char>(pixel);
      }
    }
  }

  const PngOptions& options_;
  int columns_;
  int rows_;
  int width_;
  ByteSink* sink_;
  ColourTable* colours_ = nullptr;
  z_stream stream_;
  bool stream_open_ = false;
  bool numbered_ = false;
  std::unique_ptr<unsigned char[]> out_;
  std::uint32_t sequence_ = 0;
};

void UseColours(const ScreenGrid& grid, int rows, bool ice, const GlyphInk& ink,
                ColourTable* colours) {
  for (const Cell& cell : grid.cells) {
    Rgb foreground, background;
    ShownColours(grid, cell, ice, &foreground, &background);
    if (ink.lit[cell.glyph]) colours->Use(foreground);
    if (ink.unlit[cell.glyph]) colours->Use(background);
  }
  if (grid.rows < rows || grid.cells.empty()) colours->Use(kPadding);
}

}  // namespace

int WritePng(const ScreenGrid& final_grid, const std::vector<PngFrame>& frames,
             const PngOptions& options, ByteSink* sink) {
  // An empty screen is one black cell: an image has at least one pixel.
  int columns = std::max(final_grid.columns, 1), rows = std::max(final_grid.rows, 1);
  for (const PngFrame& frame : frames) {
    columns = std::max(columns, frame.grid->columns);
    rows = std::max(rows, frame.grid->rows);
  }
  const GlyphInk ink(options.cell_width);
  ColourTable colours;
  UseColours(final_grid, rows, options.ice, ink, &colours);
  for (const PngFrame& frame : frames) {
    UseColours(*frame.grid, rows, options.ice, ink, &colours);
    if (frame.grid->columns < columns) colours.Use(kPadding);
  }
  if (final_grid.columns < columns) colours.Use(kPadding);
  colours.Settle();

  PngWriter writer(options, columns, rows, sink);
  int status = writer.Start(&colours, frames);
  if (status == 0) status = writer.DefaultImage(final_grid);
  for (std::size_t at = 0; status == 0 && at < frames.size(); ++at) {
    status = writer.Frame(frames[at]);
  }
  if (status == 0) status = writer.End();
  return status;
}

#endif  // VORN_HAVE_ZLIB

}  // namespace vorn
