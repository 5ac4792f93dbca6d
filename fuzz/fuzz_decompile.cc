// The decompiler's whole-file conversion against what its input allows: the progress
// dots, one CR LF output line per input line, the Ctrl-Z tail copied unchanged, and
// lines of plain bytes unchanged. Each line's events are read by the usual and the
// plain path of the parser, which must agree and cover the line's bytes in order; the
// whole-buffer reading (by the decompiler's own loop and through the parser's events)
// and the line loop must write the same, by every rule.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decompiler/line_decoder.h"
#include "fuzz_support.h"
#include "parse/line_parser.h"
#include "shell/console_out.h"
#include "text/line_file.h"

namespace {

using vorn_fuzz::ByteCursor;

// The most text one code can give: a bracketed name of up to 8 characters, and for an
// escape sequence four colour keywords (a GOTOXY gives at most 11 characters besides
// the number texts, which are bytes of the line themselves).
constexpr std::size_t kMaxCodeKeyword = 10;
constexpr std::size_t kMaxEscapeKeywords = 4 * kMaxCodeKeyword;

bool IsCodeStart(unsigned char byte) {
  switch (byte) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
    case 11: case 12: case 23: case 24: case 27:
      return true;
    default:
      return false;
  }
}

// Every event with all its fields, in one text, and the bytes the events cover.
struct Recorder {
  std::string events;
  std::string covered;

  void Add(std::string_view bytes) { covered += bytes; }
  void Field(std::string_view text) {
    events += std::to_string(text.size());
    events += ':';
    events += text;
  }
  void OnText(std::string_view run) {
    events += 'T';
    Field(run);
    Add(run);
  }
  void OnControl(const vorn::ControlEvent& e) {
    events += 'C' + std::to_string(e.keyword) + "," + std::to_string(e.byte);
    FUZZ_CHECK(e.bytes.size() == 1 && static_cast<unsigned char>(e.bytes[0]) == e.byte);
    Add(e.bytes);
  }
  void OnHostCode(const vorn::HostCodeEvent& e) {
    events += 'H' + std::to_string(e.keyword) + "," + std::to_string(e.lead) + "," +
              std::to_string(e.letter);
    FUZZ_CHECK(e.bytes.size() == 2);
    Add(e.bytes);
  }
  void OnScreen(const vorn::ScreenEvent& e) {
    events += 'S' + std::to_string(e.count);
    for (const vorn::KeywordId id : e.keywords) events += "," + std::to_string(id);
    Field(e.numbers[0]);
    Field(e.numbers[1]);
    Field(e.bytes);
    FUZZ_CHECK(e.count >= 1 && e.count <= vorn::ScreenEvent::kMaxKeywords);
    Add(e.bytes);
  }
  void OnForeign(const vorn::ForeignEvent& e) {
    events += 'F' + std::to_string(static_cast<int>(e.kind)) + "," +
              std::to_string(e.private_marker) + "," + std::to_string(e.final_byte);
    Field(e.parameters);
    Field(e.intermediates);
    Field(e.bytes);
    FUZZ_CHECK(!e.bytes.empty() && static_cast<unsigned char>(e.bytes[0]) == vorn::kEsc);
    Add(e.bytes);
  }
};

// Parses and decodes one line from a buffer of exactly its size, so that a read past
// the line's end is an out-of-bounds read; checks its events and returns its source.
std::string CheckLine(const std::string& line) {
  std::unique_ptr<char[]> exact(new char[line.size()]);
  line.copy(exact.get(), line.size());
  const std::string_view view(exact.get(), line.size());
  Recorder usual, plain;
  vorn::ParseLine(view, usual);
  vorn::ParseLinePlain(view, plain);
  FUZZ_CHECK(usual.events == plain.events);
  // Only a ^F or ^K that ends the line makes no event.
  if (usual.covered != line) {
    FUZZ_CHECK(usual.covered.size() + 1 == line.size());
    FUZZ_CHECK(line.compare(0, usual.covered.size(), usual.covered) == 0);
    FUZZ_CHECK(line.back() == vorn::kControlF || line.back() == vorn::kControlK);
  }

  const std::string decoded = vorn::DecodeCompiledLine(view);
  bool plain_line = true;
  std::size_t bound = line.size();
  for (const char c : line) {
    const unsigned char byte = static_cast<unsigned char>(c);
    plain_line = plain_line && !IsCodeStart(byte);
    if (byte == vorn::kEsc) {
      bound += kMaxEscapeKeywords;
    } else if (IsCodeStart(byte)) {
      bound += kMaxCodeKeyword;
    }
  }
  if (plain_line) FUZZ_CHECK(decoded == line);
  FUZZ_CHECK(decoded.size() <= bound);
  return decoded;
}

}  // namespace

// Input: a chunk selector, a flag byte (bit 0: turn every code byte into a plain byte;
// bits 1 to 3: the writer's buffer size; bits 4 to 7 all set: the data repeated past
// the programs' own buffer ends, through a 17-byte writer buffer), then the compiled
// file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  ByteCursor cursor(bytes, size);
  const std::size_t chunk = vorn_fuzz::ChunkSize(cursor.Byte());
  const std::uint8_t flags = cursor.Byte();
  const bool plain_only = (flags & 1) != 0;
  const bool stretched = (flags & 0xF0) == 0xF0;
  const std::size_t writer_size =
      stretched ? 17 : vorn_fuzz::WriterSize(static_cast<std::uint8_t>(flags >> 1));
  std::string data(stretched ? vorn_fuzz::Stretched(cursor.Rest(), vorn_fuzz::kStretchedSize)
                             : std::string(cursor.Rest()));
  if (plain_only) {
    for (char& c : data) {
      if (IsCodeStart(static_cast<unsigned char>(c))) c = static_cast<char>(c | 0x80);
    }
  }

  const auto decompile = [&](const vorn::DecompileSettings& settings, std::string* out) {
    vorn::TextReader input(std::make_unique<vorn::MemorySource>(data, chunk));
    vorn::TextWriter output(std::make_unique<vorn::StringSink>(out), writer_size);
    vorn::CapturedConsole console;
    FUZZ_CHECK(!vorn::DecompileFile(input, output, console, settings).failed());
    FUZZ_CHECK(output.Close() == 0);
    return console.text();
  };
  std::string out;
  vorn::CapturedConsole console;
  console.Write(decompile({}, &out));

  // The whole-buffer reading writes what the line loop writes, by every rule.
  for (const vorn::LineEndRule rule : {vorn::LineEndRule::kCr, vorn::LineEndRule::kCrLf,
                                       vorn::LineEndRule::kCrLfOrLf}) {
    vorn::DecompileSettings fast;
    fast.line_ends = rule;
    fast.keep_unknown_codes = rule != vorn::LineEndRule::kCr;
    vorn::DecompileSettings by_events = fast;
    by_events.through_events = true;
    vorn::DecompileSettings by_lines = fast;
    by_lines.line_at_a_time = true;
    std::string fast_out, events_out, lines_out;
    const std::string lines_console = decompile(by_lines, &lines_out);
    FUZZ_CHECK(decompile(fast, &fast_out) == lines_console);
    FUZZ_CHECK(decompile(by_events, &events_out) == lines_console);
    FUZZ_CHECK(fast_out == lines_out);
    FUZZ_CHECK(events_out == lines_out);
  }

  const std::vector<std::string> lines = vorn_fuzz::SplitTextLines(data);
  FUZZ_CHECK(console.text() == "  Parsing the input file." +
                                   std::string(lines.size() / 5, '.') + "Done!\n\n");

  // The lines, each on one output line, then the Ctrl-Z and all after it as they were.
  std::string expected;
  for (const std::string& line : lines) expected += CheckLine(line) + "\r\n";
  expected += vorn_fuzz::TailOf(data);
  FUZZ_CHECK(out == expected);
  return 0;
}
