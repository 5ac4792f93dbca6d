// The bodies of the line decoder's templates: the keyword texts by id, and the writer
// that puts each event's source text into the output, inlined into the line loop.
// Included by line_decoder.h only.
#ifndef VORN_DECOMPILER_SOURCE_WRITER_H_
#define VORN_DECOMPILER_SOURCE_WRITER_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "decompiler/line_decoder.h"
#include "parse/line_events.h"
#include "parse/line_parser.h"
#include "text/fast_bytes.h"
#include "vocab/keyword_table.h"

namespace vorn {

namespace internal {

// The keyword texts by id, "[NAME]", and empty for id 0; and the opening of a keyword
// with numbers, "[NAME(".
struct KeywordTexts {
  std::array<PaddedText, kLastKeyword + 1> plain;
  std::array<PaddedText, kLastKeyword + 1> open;
  PaddedText comma;
  PaddedText close;
};
extern const KeywordTexts kKeywordTexts;

// The source text of each event, into any output. kReserves false: the caller makes
// the room, as LinesWriter does for a stretch of events at a time.
template <typename Out, bool kReserves = true>
class SourceWriter {
 public:
  SourceWriter(Out& out, const char* line_end, bool keep_unknown_codes)
      : out_(out), line_end_(line_end), keep_unknown_codes_(keep_unknown_codes) {}

  VORN_ALWAYS_INLINE void OnText(std::string_view run) {
    if (run.size() <= kPaddedSize &&
        static_cast<std::size_t>(line_end_ - run.data()) >= kPaddedSize) {
      // Most runs are short: one fixed-size copy.
      if (kReserves) out_.Reserve(kPaddedSize);
      out_.PutPadded(run.data(), run.size());
    } else {
      out_.Append(run.data(), run.size());
    }
  }
  VORN_ALWAYS_INLINE void OnControl(const ControlEvent& event) { PutKeyword(event.keyword); }
  // A ^F or ^K whose letter has no row adds nothing, or its own two bytes.
  VORN_ALWAYS_INLINE void OnHostCode(const HostCodeEvent& event) {
    if (event.keyword == 0 && keep_unknown_codes_) {
      OnText(event.bytes);
    } else {
      PutKeyword(event.keyword);
    }
  }
  VORN_ALWAYS_INLINE void OnScreen(const ScreenEvent& event) {
    const KeywordTexts& texts = kKeywordTexts;
    if (kReserves) out_.Reserve(kMaxCodeText);
    if (event.numbers[0].empty()) {
      // A keyword per colour number.
      for (int i = 0; i < event.count; ++i) {
        const PaddedText& text = texts.plain[static_cast<std::size_t>(event.keywords[i])];
        out_.PutPadded(text.text, text.size);
      }
      return;
    }
    Put(texts.open[static_cast<std::size_t>(event.keywords[0])]);
    PutNumber(event.numbers[0]);
    if (!event.numbers[1].empty()) {
      Put(texts.comma);
      PutNumber(event.numbers[1]);
    }
    Put(texts.close);
  }
  // A sequence outside the vocabulary is kept as its own bytes.
  VORN_ALWAYS_INLINE void OnForeign(const ForeignEvent& event) { OnText(event.bytes); }

 private:
  VORN_ALWAYS_INLINE void Put(const PaddedText& text) { out_.PutPadded(text.text, text.size); }
  VORN_ALWAYS_INLINE void PutKeyword(KeywordId id) {
    if (kReserves) out_.Reserve(kPaddedSize);
    Put(kKeywordTexts.plain[static_cast<std::size_t>(id)]);
  }
  // A recognised number has at most three digits: copied into a block of its own,
  // since the line may end right behind it.
  VORN_ALWAYS_INLINE void PutNumber(std::string_view number) {
    char block[kPaddedSize] = {};
    for (std::size_t i = 0; i < number.size() && i < kMaxNumberDigits; ++i) {
      block[i] = number[i];
    }
    out_.PutPadded(block, number.size());
  }

  Out& out_;
  const char* line_end_;
  bool keep_unknown_codes_;
};

// The same for a text of whole lines, with `line_end(out, ended)` at each line end.
// The room is made once for a stretch of events (Ready), not for each one: that took
// a twentieth of the decompiler's instructions.
template <typename Out, typename LineEnd>
class LinesWriter : public SourceWriter<Out, false> {
 public:
  LinesWriter(Out& out, const char* text_end, bool keep_unknown_codes, LineEnd& line_end)
      : SourceWriter<Out, false>(out, text_end, keep_unknown_codes),
        out_(out),
        keep_unknown_codes_(keep_unknown_codes),
        line_end_(line_end) {}

  // How many of the next `rest` bytes (at least one) the events may come from before
  // the room is looked at again. An event that does not reserve writes at most
  // kPaddedSize bytes a byte of its sequence, and one that starts in the stretch and
  // ends past it at most kMaxCodeText and a block's padding; longer texts are written
  // with a check of their own (Append), and one that reaches past the stretch ends it.
  static constexpr std::size_t kStretchSlack = 2 * kMaxCodeText;
  static constexpr std::size_t kStretchRoom = 4096;
  VORN_ALWAYS_INLINE std::size_t Ready(std::size_t rest) {
    if (out_.Room() < kStretchSlack + kPaddedSize) out_.Reserve(kStretchRoom);
    const std::size_t stretch = (out_.Room() - kStretchSlack) / kPaddedSize;
    return stretch < rest ? stretch : rest;
  }

  // A ^F or ^K last on its line adds nothing, or itself.
  void OnLoneCode(std::string_view byte) {
    if (keep_unknown_codes_) out_.Append(byte.data(), byte.size());
  }
  VORN_ALWAYS_INLINE bool OnLineEnd(bool ended) { return line_end_(out_, ended); }
  // The plain path's event is written by a writer of its own, which alone is handed
  // out of the loop: had this one been, its members (where the output is, where the
  // text ends) would be read from memory around every event.
  VORN_ALWAYS_INLINE std::size_t ParsePlainEscape(std::string_view text, std::size_t pos) {
    SourceWriter<Out> writer(out_, text.data() + text.size(), keep_unknown_codes_);
    return ParseEscapePlain(text, pos, writer);
  }

 private:
  Out& out_;
  bool keep_unknown_codes_;
  LineEnd& line_end_;
};

// Whether the last byte of a line is a ^F or ^K that starts a code, which the parser
// gives no event: its events do not reach the line's end.
bool EndsInLoneHostCode(std::string_view line);

// A keyword text at `next`, which has room for all of its padded bytes.
VORN_ALWAYS_INLINE void PutText(const PaddedText& text, char*& next) {
  std::memcpy(next, text.text, kPaddedSize);
  next += text.size;
}

// ReadUsualEscape's findings written straight at `next` as keyword texts, which the
// room is made for: no event is built and walked.
struct KeywordTextSink {
  const unsigned char* s;  // the ESC, with 32 bytes readable
  char* start;             // where the sequence's text goes
  char* next;

  KeywordTextSink(const char* escape, char* out)
      : s(reinterpret_cast<const unsigned char*>(escape)), start(out), next(out) {}

  VORN_ALWAYS_INLINE void Put(const PaddedText& text) { PutText(text, next); }
  // A number's (at most three) digits, from the sequence itself.
  VORN_ALWAYS_INLINE void PutDigits(unsigned from, unsigned size) {
    std::memcpy(next, s + 2 + from, 4);
    next += size;
  }
  VORN_ALWAYS_INLINE std::size_t Keyword(unsigned keyword, unsigned length) {
    Put(kKeywordTexts.plain[keyword]);
    return length;
  }
  VORN_ALWAYS_INLINE void Colour(unsigned keyword) { Put(kKeywordTexts.plain[keyword]); }
  VORN_ALWAYS_INLINE std::size_t Colours(unsigned length) { return length; }
  VORN_ALWAYS_INLINE void Restart() { next = start; }
  VORN_ALWAYS_INLINE std::size_t Numbers(unsigned keyword, const NumberPlaces& places,
                                         unsigned length) {
    Put(kKeywordTexts.open[keyword]);
    PutDigits(0, places.first_size);
    if (places.second_size != 0) {
      Put(kKeywordTexts.comma);
      PutDigits(places.second_start, places.second_size);
    }
    Put(kKeywordTexts.close);
    return length;
  }
  // A list whose colours were written in part is written again as its bytes.
  VORN_ALWAYS_INLINE std::size_t Foreign(unsigned end) {
    next = start;
    return parse_internal::ParseForeignNumbers(s + 2, reinterpret_cast<const char*>(s), end,
                                               *this);
  }
  // A foreign sequence is kept as its bytes; this one has at most 14.
  VORN_ALWAYS_INLINE void OnForeign(const ForeignEvent& event) {
    std::memcpy(next, s, kPaddedSize);
    next += event.bytes.size();
  }
};

// The decompiler's own loop over a text of whole lines: what ParseLines and LinesWriter
// write, with the usual pieces (plain runs, host codes, control bytes and the usual
// sequences) written in the loop through a local output pointer, the sequences'
// keyword texts straight from the table, and every other piece by the events. With the
// output position in a register instead of the line builder's memory, and no event
// built and walked for the usual pieces, it took a tenth off the decompiler's
// instructions.
template <typename Out, typename LineEnd>
class LinesLoop {
 public:
  // The usual pieces read up to this many bytes from their start; the last ones of the
  // text are left to ParseLines, which never reads past it.
  static constexpr std::size_t kTail = 32;

  // A sequence that ReadUsualEscape does not take, read by the events.
  VORN_NOINLINE static std::size_t PlainEscape(std::string_view text, std::size_t pos,
                                               LineEndRule rule, Out& out,
                                               bool keep_unknown_codes, LineEnd& line_end) {
    LinesWriter<Out, LineEnd> writer(out, text.data() + text.size(), keep_unknown_codes,
                                     line_end);
    return parse_internal::ParseEscapeInLines(text, pos, rule, writer);
  }

  static std::size_t Decode(std::string_view text, LineEndRule rule, Out& out,
                            bool keep_unknown_codes, LineEnd& line_end) {
    using namespace parse_internal;
    const ParseTables& tables = Tables();
    const KeywordTexts& texts = kKeywordTexts;
    const std::array<bool, 256>& stops =
        rule == LineEndRule::kCrLfOrLf ? tables.stops_at_cr_or_lf : tables.stops_at_cr;
    const char* const data = text.data();
    const std::size_t length = text.size();
    std::size_t pos = 0;
    std::size_t line_start = 0;
    while (length - pos > kTail) {
      if (out.Room() < kStretchSlack + kPaddedSize) out.Reserve(kStretchRoom);
      const std::size_t stretch = (out.Room() - kStretchSlack) / kPaddedSize;
      const std::size_t stretch_end = std::min(pos + stretch, length - kTail);
      char* next = out.Next();
      while (pos < stretch_end) {
        unsigned char b = static_cast<unsigned char>(data[pos]);
        if (!stops[b]) {
          // A run ends at a byte of the table, or goes on in the next stretch; a piece
          // that starts past the stretch's end waits for the next one too.
          if (!PlainRun(data, stops, stretch_end, next, &pos) || pos >= stretch_end) continue;
          b = static_cast<unsigned char>(data[pos]);
        }
        const char* const here = data + pos;
        if (b == kEsc) {
          KeywordTextSink sink(here, next);
          const std::size_t size = ReadUsualEscape(sink.s, sink);
          if (size != 0) {
            next = sink.next;
            pos += size;
            continue;
          }
          out.MovedTo(next);
          pos = PlainEscape(text, pos, rule, out, keep_unknown_codes, line_end);
          next = out.Next();
          continue;
        }
        if (b == kControlF || b == kControlK) {
          // No byte above Ctrl-Z ends a line, and the text goes on past this one.
          if (static_cast<unsigned char>(here[1]) <= static_cast<unsigned char>(kCtrlZ) &&
              LineEndsAt(data, pos + 1, length, rule)) {
            // A ^F or ^K last on its line adds nothing, or itself.
            if (keep_unknown_codes) *next++ = static_cast<char>(b);
            ++pos;
            continue;
          }
          const unsigned char letter = static_cast<unsigned char>(here[1]);
          const KeywordId keyword =
              (b == kControlF ? tables.after_control_f : tables.after_control_k)[letter];
          // A ^F or ^K whose letter has no row adds nothing, or its own two bytes.
          if (keyword == 0 && keep_unknown_codes) {
            std::memcpy(next, here, kPaddedSize);
            next += 2;
          } else {
            PutText(texts.plain[static_cast<std::size_t>(keyword)], next);
          }
          pos += 2;
          continue;
        }
        if (tables.starts_code[b]) {
          PutText(texts.plain[tables.single_byte[b]], next);
          ++pos;
          continue;
        }
        out.MovedTo(next);
        if (b == static_cast<unsigned char>(kCtrlZ)) {
          if (pos != line_start) line_end(out, false);
          return pos;
        }
        const std::size_t end_size = LineEndSize(data, pos, length, rule);
        if (end_size == 0) {
          // A CR that ends no line by this rule is a byte of its line.
          next = out.Next();
          PlainRun(data, stops, stretch_end, next, &pos);
          continue;
        }
        pos += end_size;
        line_start = pos;
        if (!line_end(out, true)) return pos;
        next = out.Next();
      }
      out.MovedTo(next);
    }
    // The text's last bytes, by the events.
    LinesWriter<Out, LineEnd> writer(out, data + length, keep_unknown_codes, line_end);
    return pos + ParseLines(text.substr(pos), rule, writer, pos != line_start);
  }

 private:
  static constexpr std::size_t kStretchSlack = LinesWriter<Out, LineEnd>::kStretchSlack;
  static constexpr std::size_t kStretchRoom = LinesWriter<Out, LineEnd>::kStretchRoom;

  // The plain run from data[*pos] on (its first byte is one of it whatever it is),
  // copied to next 16 bytes at a time as it is scanned, which saves finding its end
  // first. Every block starts before stretch_end: the stretch's room and the text's
  // tail leave room and readable bytes for it. True when the run ends at a byte of
  // `stops` (*pos is then that byte's place); false when it goes on past the stretch
  // (*pos is then the next block's start).
  VORN_ALWAYS_INLINE static bool PlainRun(const char* data, const std::array<bool, 256>& stops,
                                          std::size_t stretch_end, char*& next,
                                          std::size_t* pos) {
    const std::size_t start = *pos;
    std::size_t block = start;
    unsigned low = CopyBlockFlaggingLow(data + block, next) & ~1u;
    for (;;) {
      for (; low != 0; low &= low - 1) {
        const std::size_t stop = block + LowestBit(low);
        if (stops[static_cast<unsigned char>(data[stop])]) {
          next += stop - start;
          *pos = stop;
          return true;
        }
      }
      block += 16;
      if (block >= stretch_end) {
        next += block - start;
        *pos = block;
        return false;
      }
      low = CopyBlockFlaggingLow(data + block, next + (block - start));
    }
  }
};

}  // namespace internal

template <typename Out>
void DecodeLineTo(std::string_view CompiledLine, Out& output, bool keep_unknown_codes) {
  // The loop works on a copy of the output that nothing else can see, so that the
  // bytes it writes cannot touch it and its state stays in registers.
  Out out = output;
  internal::SourceWriter<Out> writer(out, CompiledLine.data() + CompiledLine.size(),
                                     keep_unknown_codes);
  ParseLine(CompiledLine, writer);
  if (keep_unknown_codes && !CompiledLine.empty()) {
    const char last = CompiledLine.back();
    if ((last == kControlF || last == kControlK) && internal::EndsInLoneHostCode(CompiledLine)) {
      out.Append(&CompiledLine.back(), 1);
    }
  }
  output = out;
}

template <typename Out, typename LineEnd>
std::size_t DecodeLinesTo(std::string_view lines, LineEndRule rule, Out& output,
                          bool keep_unknown_codes, LineEnd& line_end) {
  Out out = output;
  internal::LinesWriter<Out, LineEnd> writer(out, lines.data() + lines.size(),
                                             keep_unknown_codes, line_end);
  const std::size_t stop = ParseLines(lines, rule, writer);
  output = out;
  return stop;
}

template <typename Out, typename LineEnd>
std::size_t DecodeLinesDirectTo(std::string_view lines, LineEndRule rule, Out& output,
                                bool keep_unknown_codes, LineEnd& line_end) {
  Out out = output;
  const std::size_t stop =
      internal::LinesLoop<Out, LineEnd>::Decode(lines, rule, out, keep_unknown_codes, line_end);
  output = out;
  return stop;
}

}  // namespace vorn

#endif  // VORN_DECOMPILER_SOURCE_WRITER_H_
