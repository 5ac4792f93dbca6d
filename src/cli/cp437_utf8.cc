#include "cli/cp437_utf8.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace vorn {
namespace {

// The PC glyphs of bytes 1 to 31, then 127 to 255.
constexpr char32_t kLowGlyphs[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kHighGlyphs[129] = {
    0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;
constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr unsigned char kTab = 9;

// Non-ASCII characters to their bytes; the control pictures are handled by range.
const std::unordered_map<char32_t, unsigned char>& GlyphBytes() {
  static const std::unordered_map<char32_t, unsigned char> map = [] {
    std::unordered_map<char32_t, unsigned char> m;
    for (int b = 1; b < 32; ++b) m[kLowGlyphs[b]] = static_cast<unsigned char>(b);
    for (int b = 127; b < 256; ++b) m[kHighGlyphs[b - 127]] = static_cast<unsigned char>(b);
    m[kDeletePicture] = 127;
    return m;
  }();
  return map;
}

void AppendCodePoint(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The UTF-8 forms of every byte, built once.
const std::array<std::string, 256>& EncodedBytes() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      if (byte < 32 && byte != kTab && byte != kLf) {
        AppendCodePoint(kControlPictures + byte, &t[b]);
      } else {
        AppendCodePoint(byte < 32 ? byte : Cp437Glyph(byte), &t[b]);
      }
    }
    return t;
  }();
  return table;
}

// The length of a UTF-8 sequence by its first byte; 1 for a byte that starts none, which
// the decoder then refuses.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string ByteHex(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(byte));
  return text;
}

std::string Hex(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

}  // namespace

char32_t Cp437Glyph(unsigned char byte) {
  if (byte < 32) return kLowGlyphs[byte];
  if (byte < 127) return byte;
  return kHighGlyphs[byte - 127];
}

int Cp437ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= kControlPictures && c < kControlPictures + 32) {
    return static_cast<int>(c - kControlPictures);
  }
  const auto& map = GlyphBytes();
  const auto found = map.find(c);
  return found == map.end() ? -1 : found->second;
}

void AppendUtf8Of(unsigned char byte, std::string* out) { *out += EncodedBytes()[byte]; }

int Utf8EncodingSink::Write(const char* data, std::size_t size) {
  const auto& table = EncodedBytes();
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    if (pending_cr_) {
      pending_cr_ = false;
      // CR LF is a line end and stays one; a CR alone shows as its picture.
      if (byte == kLf) {
        encoded_ += "\r\n";
        continue;
      }
      encoded_ += table[static_cast<unsigned char>(kCr)];
    }
    if (byte == static_cast<unsigned char>(kCr)) {
      pending_cr_ = true;
      continue;
    }
    encoded_ += table[byte];
  }
  return encoded_.size() >= 64 * 1024 ? Flush() : 0;
}

int Utf8EncodingSink::Flush() {
  if (encoded_.empty()) return 0;
  const int error = sink_->Write(encoded_.data(), encoded_.size());
  encoded_.clear();
  return error;
}

int Utf8EncodingSink::Close() {
  if (pending_cr_) {
    pending_cr_ = false;
    encoded_ += EncodedBytes()[static_cast<unsigned char>(kCr)];
  }
  const int error = Flush();
  const int close_error = sink_->Close();
  return error != 0 ? error : close_error;
}

int Utf8DecodingSource::Fail(const std::string& text) {
  failed_ = kErrorNoCp437Form;
  error_line_ = line_;
  error_text_ = text;
  return failed_;
}

int Utf8DecodingSource::Read(char* buffer, std::size_t capacity, std::size_t* count) {
  constexpr std::size_t kRawSize = 64 * 1024;
  *count = 0;
  if (failed_ != 0) return failed_;
  if (raw_ == nullptr) raw_.reset(new char[kRawSize]);
  std::size_t out = 0;
  while (out < capacity) {
    // Fetch more when the next character is not all there; what is decoded already is
    // handed out first, so that a pipe is never waited on needlessly.
    const std::size_t have = raw_end_ - raw_pos_;
    if (!source_done_ &&
        (have == 0 || have < SequenceLength(static_cast<unsigned char>(raw_[raw_pos_])))) {
      if (out > 0) break;
      std::memmove(raw_.get(), raw_.get() + raw_pos_, have);
      raw_end_ = have;
      raw_pos_ = 0;
      std::size_t got = 0;
      const int error = source_->Read(raw_.get() + raw_end_, kRawSize - raw_end_, &got);
      if (error != 0) return error;
      if (got == 0) source_done_ = true;
      raw_end_ += got;
      continue;
    }
    if (have == 0) break;
    const auto* p = reinterpret_cast<const unsigned char*>(raw_.get() + raw_pos_);
    const std::size_t left = raw_end_ - raw_pos_;
    char32_t c;
    std::size_t length;
    if (p[0] < 0x80) {
      c = p[0];
      length = 1;
    } else {
      if (p[0] >= 0xC2 && p[0] <= 0xDF) {
        length = 2;
        c = p[0] & 0x1F;
      } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        length = 3;
        c = p[0] & 0x0F;
      } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        length = 4;
        c = p[0] & 0x07;
      } else {
        return Fail("invalid UTF-8 (byte " + ByteHex(p[0]) + ")");
      }
      if (left < length) {
        return Fail("invalid UTF-8 (a character cut off at the end)");
      }
      for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
          return Fail("invalid UTF-8 (byte " + ByteHex(p[0]) + ")");
        }
        c = (c << 6) | (p[i] & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are no characters.
      const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
      if (overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
        return Fail("invalid UTF-8 (byte " + ByteHex(p[0]) + ")");
      }
    }
    raw_pos_ += length;
    const bool first = at_start_;
    at_start_ = false;
    if (first && c == kByteOrderMark) continue;
    const int byte = Cp437ByteOf(c);
    if (byte < 0) {
      std::string shown(reinterpret_cast<const char*>(p), length);
      return Fail(Hex(c) + " '" + shown + "' has no CP437 form");
    }
    buffer[out++] = static_cast<char>(byte);
    // Lines as an editor counts them, for the messages.
    if (c == static_cast<char32_t>(kLf)) {
      if (!after_cr_) ++line_;
      after_cr_ = false;
    } else {
      after_cr_ = c == static_cast<char32_t>(kCr);
      if (after_cr_) ++line_;
    }
  }
  *count = out;
  return 0;
}

}  // namespace vorn
