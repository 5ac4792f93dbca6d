// The per-line work of both programs, without files or console: bytes of input
// converted per second.
#include <benchmark/benchmark.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "compiler/bracket_scanner.h"
#include "compiler/colour_merge.h"
#include "compiler/compile_driver.h"
#include "decompiler/line_decoder.h"

namespace {

// Fixed sample lines are copied into strings before timing starts, then run through decoding,
// compiling with and without ANSI output, or reading and writing. The two directions have separate
// samples, and each rate counts input bytes, not the bytes produced. Scratch strings and the
// compiler state are reused between lines, so whatever one line leaves in them has to be reset
// before the next. In the samples, a literal ends right after a hex escape when a hex digit
// follows: "\x06A" would be the single byte 0x6A, not 0x06 and 'A'.
#define ESC "\x1b"

// Lines like those of colour-heavy display art: text, box characters, host codes, SGR
// and cursor sequences.
const char* const kCompiledLines[] = {
    ESC "[0;1;33;44m\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb" ESC "[0m  Welcome, \x06" "A"
        ", to the board!" ESC "[K",
    ESC "[10;20H" ESC "[1m" ESC "[31mMessages: \x0b" "C" ESC "[37m of \x0b" "E" ESC
        "[5;1H" ESC "[2J\x01",
    "Time left today: \x0b" "O min  " ESC "[32m\xdb\xdb\xdb\xb2\xb2\xb1\xb1\xb0" ESC
        "[0m  Calls: \x0b" "A" ESC "[s" ESC "[u" ESC "[3A",
    ESC "[1;37;40m \xb3 " ESC "[36m[F]" ESC "[37m iles    " ESC "[36m[M]" ESC
        "[37m essages    " ESC "[36m[G]" ESC "[37m oodbye " ESC "[1;37;40m\xb3" ESC "[C",
    "Plain text lines are common too: the sysop's notes, news and bulletins, "
    "written without any code at all in them.",
};

// The same five lines as in kCompiledLines, in source form. Keywords appear in upper, lower and
// mixed case, and [F], [M] and [G] are bracketed text that stays text.
const char* const kSourceLines[] = {
    "[RESET][HIGH][YELLOW][BLUEBK]\xc9\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbb[RESET]  "
    "Welcome, [USERNAME], to the board![CLREOL]",
    "[GOTOXY(10,20)][HIGH][RED]Messages: [ACTMESS][WHITE] of [HIGHMESS][GOTOXY(5,1)]"
    "[CLRSCN][PAUSE]",
    "Time left today: [MINREM] min  [GREEN]\xdb\xdb\xdb\xb2\xb2\xb1\xb1\xb0[RESET]  "
    "Calls: [CALLS][SAVECSR][RESTCSR][UP(3)]",
    "[HIGH][WHITE][BLACKBK] \xb3 [CYAN][F][WHITE] iles    [cyan][M][white] essages    "
    "[Cyan][G][White] oodbye [high][white][blackbk]\xb3[RIGHT]",
    "Plain text lines are common too: the sysop's notes, news and bulletins, "
    "written without any code at all in them.",
};

std::size_t TotalSize(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size();
  return size;
}

// Taking the array by reference keeps its length N, which std::end needs; a plain pointer would
// lose it.
template <std::size_t N>
std::vector<std::string> Lines(const char* const (&samples)[N]) {
  return std::vector<std::string>(std::begin(samples), std::end(samples));
}

void BM_DecodeCompiledLine(benchmark::State& bench) {
  const std::vector<std::string> lines = Lines(kCompiledLines);
  std::string DecodedLine;
  std::size_t written = 0;
  for (auto _ : bench) {
    for (const std::string& line : lines) {
      // Emptied for each line so that the size added below belongs to this line alone.
      DecodedLine.clear();
      vorn::StringOutput out(DecodedLine);
      vorn::DecodeLineTo(line, out);
      written += DecodedLine.size();
    }
  }
  benchmark::DoNotOptimize(written);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * TotalSize(lines)));
}
BENCHMARK(BM_DecodeCompiledLine);

class NullSink : public vorn::ByteSink {
 public:
  int Write(const char*, std::size_t size) override {
    written += size;
    return 0;
  }
  std::size_t written = 0;
};

void CompileLines(benchmark::State& bench, bool ansi) {
  const std::vector<std::string> lines = Lines(kSourceLines);
  vorn::CompilerState state;
  state.AnsiEnabled = ansi;
  for (auto _ : bench) {
    for (const std::string& line : lines) {
      // All per-line state is reset here. merge_resume is a position in OutputLine, so a value
      // kept from a longer line could lie past the end of the next one.
      state.SourceRest.Clear();
      state.OutputLine.clear();
      state.merge_resume = 0;
      state.SourceRest.text = line;
      do {
        vorn::TakeNextPiece(state, state.SourceRest);
      } while (!state.SourceRest.empty());
      // One merge over the finished line. Each join saves two bytes: ESC[1m ESC[31m, 9 bytes
      // without the space, becomes ESC[1;31m, 7 bytes.
      if (state.AnsiEnabled) vorn::MergeColourSequences(state.OutputLine, state.merge_resume);
      benchmark::DoNotOptimize(state.OutputLine.data());
    }
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * TotalSize(lines)));
}

void BM_CompileLineAnsi(benchmark::State& bench) { CompileLines(bench, true); }
void BM_CompileLinePlain(benchmark::State& bench) { CompileLines(bench, false); }
BENCHMARK(BM_CompileLineAnsi);
BENCHMARK(BM_CompileLinePlain);

// The text layer on its own: lines read from memory and written to a sink that
// counts them.
void BM_ReadWriteLines(benchmark::State& bench) {
  std::string file;
  for (int copy = 0; copy < 2000; ++copy) {
    // The parentheses make the line end go onto file after the sample. 2000 copies of five samples
    // give 10,000 lines.
    for (const char* line : kCompiledLines) (file += line) += "\r\n";
  }
  std::string line;
  for (auto _ : bench) {
    vorn::TextReader reader(std::make_unique<vorn::MemorySource>(file));
    auto sink = std::make_unique<NullSink>();
    vorn::TextWriter writer(std::move(sink));
    bool at_end = false;
    // Stops at the end of the text or at the first nonzero result.
    while (reader.AtEnd(&at_end) == 0 && !at_end) {
      reader.ReadLine(&line);
      writer.WriteLine(line);
    }
    // Closed inside the timed loop, so that finishing the output is part of the measured work.
    writer.Close();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * file.size()));
}
BENCHMARK(BM_ReadWriteLines);

}  // namespace
