#include "cli/source_bytes_review.h"

#include <algorithm>

#include "text/fast_bytes.h"

namespace vorn {
namespace {

constexpr std::size_t kSauceRecordSize = 128;
constexpr std::size_t kSauceCommentSize = 64;
constexpr std::size_t kSauceCommentCountAt = 104;
// The most that is kept after the Ctrl-Z: a record with 255 comment lines and far more
// padding than any tool writes.
constexpr std::size_t kRestKept = 1 << 20;

bool IsPadding(char c) { return c == kCtrlZ || c == '\0'; }

// What --utf8 writes for CP437's drawing characters and control bytes: control
// pictures, box drawing, blocks and shades.
bool IsPicture(std::uint32_t code) {
  return (code >= 0x2400 && code <= 0x243F) || (code >= 0x2500 && code <= 0x259F);
}

}  // namespace

int SourceBytesReview::Read(char* buffer, std::size_t capacity, std::size_t* count) {
  const int error = source_->Read(buffer, capacity, count);
  if (error == 0) Look(buffer, *count);
  return error;
}

void SourceBytesReview::Look(const char* data, std::size_t size) {
  std::size_t i = 0;
#ifdef VORN_HAS_SSE2
  // A block of 16 bytes without a Ctrl-Z gives the UTF-8 reading nothing to look at
  // when the reading has failed already, or when it is between characters and the
  // block is ASCII: then only its LFs are counted. This took the review from 13
  // instructions per byte to about 1 on a CP437 source.
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const __m128i lf = _mm_set1_epi8('\n');
  for (; !plain_ && !after_end_ && i + 16 <= size; i += 16) {
    if (!utf8_valid_) {
      // Once the UTF-8 reading has failed (a CP437 source), only a Ctrl-Z and the LFs
      // matter: 64 bytes a step, each test on the four blocks or-ed together, and the
      // 16-byte steps for the block with the Ctrl-Z and the last bytes. This takes
      // the review from 1.5 instructions per byte to about 0.4 on vorn compile's
      // benchmark.
      std::size_t lines = 0;
      for (; i + 64 <= size; i += 64) {
        const __m128i* const from = reinterpret_cast<const __m128i*>(data + i);
        const __m128i b0 = _mm_loadu_si128(from), b1 = _mm_loadu_si128(from + 1);
        const __m128i b2 = _mm_loadu_si128(from + 2), b3 = _mm_loadu_si128(from + 3);
        const __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(b0, ctrl_z), _mm_cmpeq_epi8(b1, ctrl_z)),
            _mm_or_si128(_mm_cmpeq_epi8(b2, ctrl_z), _mm_cmpeq_epi8(b3, ctrl_z)));
        if (_mm_movemask_epi8(ends) != 0) break;
        const __m128i l0 = _mm_cmpeq_epi8(b0, lf), l1 = _mm_cmpeq_epi8(b1, lf);
        const __m128i l2 = _mm_cmpeq_epi8(b2, lf), l3 = _mm_cmpeq_epi8(b3, lf);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(l0, l1), _mm_or_si128(l2, l3))) == 0) {
          continue;
        }
        lines += PopCount64(
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(l0))) |
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(l1))) << 16 |
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(l2))) << 32 |
            static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(l3))) << 48);
      }
      line_ += lines;
      if (i + 16 > size) break;
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, ctrl_z)) != 0) break;
    if (utf8_valid_ && (utf8_needed_ > 0 || _mm_movemask_epi8(bytes) != 0)) {
      LookAtEach(data + i, 16);
      continue;
    }
    for (unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
         lfs != 0; lfs &= lfs - 1) {
      ++line_;
    }
  }
#endif
  LookAtEach(data + i, size - i);
}

void SourceBytesReview::LookAtEach(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (after_end_) {
      // The rest is kept as it is; past the bound only its size is.
      const std::size_t take = std::min(size - i, kRestKept - std::min(rest_.size(), kRestKept));
      rest_.append(data + i, take);
      rest_size_ += size - i;
      return;
    }
    if (c == kCtrlZ) {
      after_end_ = true;
      end_line_ = line_;
      continue;
    }
    if (c == '\n') ++line_;
    LookAtText(static_cast<unsigned char>(c));
  }
}

void SourceBytesReview::LookAtText(unsigned char byte) {
  if (!utf8_valid_) return;
  if (utf8_needed_ > 0) {
    if ((byte & 0xC0) != 0x80) {
      utf8_valid_ = false;
      return;
    }
    code_ = (code_ << 6) | (byte & 0x3F);
    bytes_.push_back(static_cast<char>(byte));
    if (--utf8_needed_ > 0) return;
    if (code_ < lowest_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) {
      utf8_valid_ = false;
      return;
    }
    ++multibyte_;
    if (picture_line_ == 0 && IsPicture(code_)) {
      picture_line_ = line_;
      picture_ = bytes_;
      picture_code_ = code_;
    }
    return;
  }
  if (byte < 0x80) return;
  bytes_.assign(1, static_cast<char>(byte));
  if ((byte & 0xE0) == 0xC0) {
    utf8_needed_ = 1, code_ = byte & 0x1F, lowest_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    utf8_needed_ = 2, code_ = byte & 0x0F, lowest_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    utf8_needed_ = 3, code_ = byte & 0x07, lowest_ = 0x10000;
  } else {
    utf8_valid_ = false;
  }
}

std::vector<Warning> SourceBytesReview::Warnings(const std::string& file, bool utf8) const {
  std::vector<Warning> warnings;
  // Three characters, one of them drawing: a CP437 source is nearly never valid UTF-8
  // with as many, and one that is has no reason to hold these.
  const bool text_valid = utf8_valid_ && utf8_needed_ == 0;
  if (!utf8 && text_valid && multibyte_ >= 3 && picture_line_ != 0) {
    warnings.push_back(
        {file, picture_line_, WarningKind::kUtf8Source, Utf8SourceText(picture_, picture_code_)});
  }
  if (!after_end_ || rest_size_ > rest_.size()) {
    if (after_end_) {
      // More than any record: it cannot all be padding and a record.
      warnings.push_back({file, end_line_, WarningKind::kTextAfterEnd, TextAfterEndText(false)});
    }
    return warnings;
  }
  // The rest is padding, then at most a record (with its comment block) at the very end.
  const std::string& rest = rest_;
  std::size_t tail = 0;
  bool record = false;
  if (rest.size() >= kSauceRecordSize &&
      rest.compare(rest.size() - kSauceRecordSize, 7, "SAUCE00") == 0) {
    record = true;
    tail = kSauceRecordSize;
    const std::size_t comments =
        static_cast<unsigned char>(rest[rest.size() - kSauceRecordSize + kSauceCommentCountAt]);
    const std::size_t block = 5 + comments * kSauceCommentSize;
    if (comments > 0 && rest.size() >= tail + block &&
        rest.compare(rest.size() - tail - block, 5, "COMNT") == 0) {
      tail += block;
    }
  }
  std::size_t first = std::string::npos;
  for (std::size_t i = 0; i + tail < rest.size(); ++i) {
    if (!IsPadding(rest[i])) {
      first = i;
      break;
    }
  }
  if (first == std::string::npos) return warnings;
  // A record that something follows: the line is that of the text after it.
  bool after_record = false;
  if (!record) {
    const std::size_t found = rest.rfind("SAUCE00");
    if (found != std::string::npos && found >= first && found + kSauceRecordSize <= rest.size()) {
      std::size_t next = found + kSauceRecordSize;
      while (next < rest.size() && IsPadding(rest[next])) ++next;
      if (next < rest.size()) {
        after_record = true;
        first = next;
      }
    }
  }
  // The line shown is that of the text itself, not of a line end before it.
  std::size_t shown = first;
  while (shown < rest.size() && (IsPadding(rest[shown]) || rest[shown] == '\r' ||
                                 rest[shown] == '\n')) {
    ++shown;
  }
  if (shown == rest.size()) shown = first;
  const std::size_t line =
      end_line_ + static_cast<std::size_t>(std::count(rest.begin(), rest.begin() + shown, '\n'));
  warnings.push_back({file, line, WarningKind::kTextAfterEnd, TextAfterEndText(after_record)});
  return warnings;
}

std::vector<Warning> SourceBytesReview::Review(const std::string& bytes, const std::string& file,
                                               bool utf8, bool plain) {
  SourceBytesReview review(nullptr);
  review.plain_ = plain;
  review.Look(bytes.data(), bytes.size());
  return review.Warnings(file, utf8);
}

}  // namespace vorn
