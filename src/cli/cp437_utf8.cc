/*
 * Converts source text between CP437 bytes and UTF-8 as it streams through a sink or a source.
 * Writing looks bytes up in one shared table and gathers the text until Flush passes it on, while
 * a CR is held back until the next byte shows whether it belongs to a line end. Close must follow
 * the last Write, or the held CR and the gathered text are lost. Reading decodes from a raw
 * buffer, refuses malformed UTF-8 and maps each character through Cp437ByteOf; the first bad
 * character ends the reading for good.
 */
#include "cli/cp437_utf8.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "text/cp437.h"

namespace vorn {
namespace {

constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;
constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr unsigned char kTab = 9;

// The UTF-8 forms of every byte, built once.
const std::array<std::string, 256>& EncodedBytes() {
  // The first call fills the table, and C++ runs this initialization once even when several
  // threads arrive together.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      // ESC, 27, becomes 0x2400 + 27 = U+241B. CR gets a picture here too, U+240D, so the sink
      // must catch a CR LF pair before it looks a CR up.
      if (byte < 32 && byte != kTab && byte != kLf) {
        AppendUtf8(kControlPictures + byte, &t[b]);
      } else {
        AppendUtf8(byte < 32 ? byte : Cp437ToUnicode(byte), &t[b]);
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

// Characters can share a byte: ESC itself and U+241B both give 27.
int Cp437ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  if (c >= kControlPictures && c < kControlPictures + 32) {
    return static_cast<int>(c - kControlPictures);
  }
  if (c == kDeletePicture) return 127;
  std::uint8_t glyph = 0;
  return UnicodeToCp437(c, &glyph) ? glyph : -1;
}

void AppendUtf8Of(unsigned char byte, std::string* out) { *out += EncodedBytes()[byte]; }

int Utf8EncodingSink::Write(const char* data, std::size_t size) {
  const auto& table = EncodedBytes();
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(data[i]);
    // A CR held from the byte before, perhaps from an earlier Write, is settled first. In CR CR LF
    // the second CR sends the first out as U+240D and is held in turn; the LF then makes it a line
    // end.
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
  // Cleared after a failure too, so that Close does not write the same block again.
  encoded_.clear();
  return error;
}

int Utf8EncodingSink::Close() {
  if (pending_cr_) {
    pending_cr_ = false;
    encoded_ += EncodedBytes()[static_cast<unsigned char>(kCr)];
  }
  // The inner sink is closed even when this flush fails, and the earlier error is the one
  // returned.
  const int error = Flush();
  const int close_error = sink_->Close();
  return error != 0 ? error : close_error;
}

int Utf8DecodingSource::Fail(const std::string& text) {
  // Kept, so that each later Read returns the same error at once.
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
      // At most 3 bytes are left here, the start of one character. Moving them to the front joins
      // them with the bytes read next.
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
      // C0 and C1 could only begin overlong forms, and F5 upward only values past U+10FFFF.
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
      // Reached only at the end of the source, since the refill above waits for a whole character.
      if (left < length) {
        return Fail("invalid UTF-8 (a character cut off at the end)");
      }
      for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
          return Fail("invalid UTF-8 (byte " + ByteHex(p[0]) + ")");
        }
        // E2 96 91 starts as 2, becomes 0x96 and then 0x2591, which is byte B0.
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
    // U+240A also gives byte 10 but ends no line, because the count below tests the character and
    // not the byte.
    buffer[out++] = static_cast<char>(byte);
    // Lines as an editor counts them, every LF ending one, for the messages.
    if (c == static_cast<char32_t>(kLf)) ++line_;
  }
  *count = out;
  return 0;
}

}  // namespace vorn
