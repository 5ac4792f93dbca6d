// The decompiler's whole-file conversion against what its input allows: the progress
// dots, CR LF output lines, where long lines are split and how long a decoded line
// can get; lines of plain bytes come out unchanged, only re-split.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decompiler/line_decoder.h"
#include "fuzz_support.h"
#include "shell/console_out.h"
#include "text/line_file.h"

namespace {

using vorn_fuzz::ByteCursor;

constexpr std::size_t kThreshold = 220;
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

// The most keyword text that the codes of a line can add besides its own bytes.
std::size_t CodeTextBound(std::string_view line) {
  std::size_t bound = 0;
  for (const char c : line) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 27) {
      bound += kMaxEscapeKeywords;
    } else if (IsCodeStart(byte)) {
      bound += kMaxCodeKeyword;
    }
  }
  return bound;
}

// A plain line cut after every 221st character, the rest (maybe empty) last.
std::vector<std::string> Resplit(std::string_view line) {
  std::vector<std::string> pieces;
  while (line.size() > kThreshold) {
    pieces.emplace_back(line.substr(0, kThreshold + 1));
    line.remove_prefix(kThreshold + 1);
  }
  pieces.emplace_back(line);
  return pieces;
}

// Decodes one line from a buffer of exactly its size, so that a read past the line's
// end is an out-of-bounds read.
std::vector<std::string> DecodePieces(const std::string& line) {
  std::unique_ptr<char[]> exact(new char[line.size()]);
  line.copy(exact.get(), line.size());
  std::vector<std::string> pieces;
  std::string decoded;
  vorn::DecodeCompiledLine(std::string_view(exact.get(), line.size()), decoded,
                           [&pieces](const std::string& piece) { pieces.push_back(piece); });
  pieces.push_back(decoded);
  return pieces;
}

void CheckLine(const std::string& line, const std::vector<std::string>& pieces) {
  bool plain = true;
  for (const char c : line) plain = plain && !IsCodeStart(static_cast<unsigned char>(c));
  if (plain) {
    FUZZ_CHECK(pieces == Resplit(line));
    return;
  }
  const std::size_t code_bound = CodeTextBound(line);
  std::size_t total = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& piece = pieces[i];
    total += piece.size();
    // Past the threshold only codes add text, and then one plain character ends it.
    FUZZ_CHECK(piece.size() <= kThreshold + 1 + code_bound);
    const bool split_here = i + 1 < pieces.size();
    if (split_here) {
      FUZZ_CHECK(piece.size() > kThreshold);
      FUZZ_CHECK(!IsCodeStart(static_cast<unsigned char>(piece.back())));
      // Had a plain character carried it past the threshold earlier, the split would
      // have come there: what stands before the last character is a keyword.
      if (piece.size() > kThreshold + 1) FUZZ_CHECK(piece[piece.size() - 2] == ']');
    } else if (piece.size() > kThreshold) {
      FUZZ_CHECK(piece.back() == ']');
    }
  }
  FUZZ_CHECK(total <= line.size() + code_bound);
}

}  // namespace

// Input: a chunk selector, a flag byte (bit 0: turn every code byte into a plain byte),
// then the compiled file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  ByteCursor cursor(bytes, size);
  const std::size_t chunk = vorn_fuzz::ChunkSize(cursor.Byte());
  const bool plain_only = (cursor.Byte() & 1) != 0;
  std::string data(cursor.Rest());
  if (plain_only) {
    for (char& c : data) {
      if (IsCodeStart(static_cast<unsigned char>(c))) c = static_cast<char>(c | 0x80);
    }
  }

  std::string out;
  vorn::TextReader input(std::make_unique<vorn::MemorySource>(data, chunk));
  vorn::TextWriter output(std::make_unique<vorn::StringSink>(&out));
  vorn::CapturedConsole console;
  FUZZ_CHECK(vorn::DecompileFile(input, output, console));
  FUZZ_CHECK(output.Close() == 0);

  const std::vector<std::string> lines = vorn_fuzz::SplitTextLines(data);
  FUZZ_CHECK(console.text() == "  Parsing the input file." +
                                   std::string(lines.size() / 5, '.') + "Done!\n\n");

  const std::vector<std::string> out_lines = vorn_fuzz::SplitCrLfLines(out);
  std::vector<std::string> expected;
  for (const std::string& line : lines) {
    const std::vector<std::string> pieces = DecodePieces(line);
    CheckLine(line, pieces);
    expected.insert(expected.end(), pieces.begin(), pieces.end());
  }
  // Each line is decoded on its own: the file's output is its lines' pieces in order.
  FUZZ_CHECK(out_lines == expected);
  for (const std::string& out_line : out_lines) {
    FUZZ_CHECK(out_line.find(vorn::kCtrlZ) == std::string::npos);
  }
  return 0;
}
