// The bodies of the line decoder's templates: the keyword texts by id, and the writer
// that puts each event's source text into the output, inlined into the line loop.
// Included by line_decoder.h only.
#ifndef VORN_DECOMPILER_SOURCE_WRITER_H_
#define VORN_DECOMPILER_SOURCE_WRITER_H_

#include <array>
#include <cstddef>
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

}  // namespace vorn

#endif  // VORN_DECOMPILER_SOURCE_WRITER_H_
