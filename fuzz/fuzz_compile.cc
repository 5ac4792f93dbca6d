// The compiler against what its input allows. The first byte picks a check:
//   whole runs: the progress dots, at least one output line per main line and no more
//     than the includes can add, no code cut off (with code bytes kept out of the
//     sources), no escape sequence at all without ANSI output; the same output and
//     console with warnings looked for, each warning at a line of a file, as text;
//   a translator that refuses every token: every line comes out as it went in;
//   the round trip: a compiled file without the forms that the rules change comes back
//     byte for byte from decompiling it and compiling the result with ANSI output;
//   staged colour merging: merging after every appended part, from the resume point,
//     equals one merge of the whole line and re-merging from the start each time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/colour_merge.h"
#include "compiler/colour_merge_plain.h"
#include "compiler/compile_driver.h"
#include "diag/diagnostics.h"
#include "decompiler/line_decoder.h"
#include "fuzz_support.h"
#include "parse/line_parser.h"
#include "shell/console_out.h"
#include "text/line_file.h"

namespace {

using vorn_fuzz::ByteCursor;
using vorn_fuzz::SplitTextLines;

constexpr char kEsc = 27;
constexpr std::string_view kNotFound = "  Include file not found.\n";

// Include files served from memory, under the names "a", "b" and "c", and standard
// input for the empty name, which is read on from where the last include left it.
// Records what a run could have added, and that includes never nest.
class MemoryIncludes : public vorn::IncludeFiles {
 public:
  MemoryIncludes(std::map<std::string, std::string> files, std::string standard_input,
                 std::size_t chunk)
      : files_(std::move(files)), standard_input_(standard_input), chunk_(chunk),
        stdin_reader_(std::make_unique<vorn::MemorySource>(std::move(standard_input),
                                                           chunk)) {}

  vorn::TextReader* Open(const std::string& name) override {
    FUZZ_CHECK(open_ == nullptr);
    if (name.empty()) {
      // The first include reads standard input to its end; later ones find nothing.
      if (!stdin_read_) include_lines += SplitTextLines(standard_input_).size();
      stdin_read_ = true;
      open_ = &stdin_reader_;
      return open_;
    }
    const auto file = files_.find(name);
    if (file == files_.end()) {
      ++failed_opens;
      return nullptr;
    }
    include_lines += SplitTextLines(file->second).size();
    file_reader_.Open(std::make_unique<vorn::MemorySource>(file->second, chunk_));
    open_ = &file_reader_;
    return open_;
  }

  int Close() override {
    FUZZ_CHECK(open_ != nullptr);
    vorn::TextReader* const open = open_;
    open_ = nullptr;
    return open == &stdin_reader_ ? 0 : open->Close();
  }

  std::size_t include_lines = 0;
  std::size_t failed_opens = 0;

 private:
  std::map<std::string, std::string> files_;
  std::string standard_input_;
  std::size_t chunk_;
  vorn::TextReader stdin_reader_;
  vorn::TextReader file_reader_;
  vorn::TextReader* open_ = nullptr;
  bool stdin_read_ = false;
};

struct RunResult {
  std::string out;
  std::string console;
};

RunResult Compile(const std::string& source, bool ansi, std::size_t chunk,
                  vorn::IncludeFiles& includes,
                  bool (*translate)(vorn::CompilerState&, std::string_view,
                                    std::string&) = nullptr,
                  vorn::Diagnostics* diagnostics = nullptr,
                  std::size_t writer_size = vorn::TextWriter::kBufferSize,
                  vorn::LineEndRule rule = vorn::LineEndRule::kCr,
                  bool remember_reviews = true, bool line_at_a_time = false,
                  bool merge_at_write = true) {
  RunResult result;
  vorn::TextReader input(std::make_unique<vorn::MemorySource>(source, chunk));
  vorn::TextWriter output(std::make_unique<vorn::StringSink>(&result.out), writer_size);
  vorn::CapturedConsole console;
  vorn::CompilerState state;
  state.AnsiEnabled = ansi;
  state.OutputFile = &output;
  state.console = &console;
  state.includes = &includes;
  if (translate != nullptr) state.translate = translate;
  state.diagnostics = diagnostics;
  state.line_ends = rule;
  state.remember_reviews = remember_reviews;
  state.line_at_a_time = line_at_a_time;
  state.merge_at_write = merge_at_write;
  state.source_name = "main";
  FUZZ_CHECK(!vorn::CompileFile(state, input).failed());
  FUZZ_CHECK(output.Close() == 0);
  result.console = console.text();
  return result;
}

std::string Decompile(const std::string& compiled,
                      const vorn::DecompileSettings& settings = {}) {
  std::string out;
  vorn::TextReader input(std::make_unique<vorn::MemorySource>(compiled));
  vorn::TextWriter output(std::make_unique<vorn::StringSink>(&out));
  vorn::CapturedConsole console;
  FUZZ_CHECK(!vorn::DecompileFile(input, output, console, settings).failed());
  FUZZ_CHECK(output.Close() == 0);
  return out;
}

std::string ProgressText(std::size_t dots) {
  return "  Parsing the input file" + std::string(dots, '.') + "Done!\n\n";
}

bool IsCodeByte(unsigned char byte) {
  return (byte >= 1 && byte <= 7) || byte == 11 || byte == 12 || byte == 23 ||
         byte == 24 || byte == 27;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// In a line whose every code byte came from a keyword: each escape sequence is whole
// (ESC "[", parameters, a final letter) and each ^F or ^K has its character.
void CheckCodesWhole(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == kEsc) {
      std::size_t k = i + 1;
      FUZZ_CHECK(k < line.size() && line[k] == '[');
      ++k;
      while (k < line.size() && (IsDigit(line[k]) || line[k] == ';')) ++k;
      FUZZ_CHECK(k < line.size() && IsLetter(line[k]));
    } else if (line[i] == 6 || line[i] == 11) {
      FUZZ_CHECK(i + 1 < line.size());
      const char c = line[i + 1];
      FUZZ_CHECK((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '2'));
    }
  }
}

// The usual translator behind another name, so that the scanner takes it for a test's.
bool FullReading(vorn::CompilerState& state, std::string_view token, std::string& code) {
  return vorn::TranslateToken(state, token, code);
}

void CheckWholeRun(const std::vector<std::string>& sections, bool ansi, bool clean,
                   std::size_t chunk, std::size_t writer_size) {
  const std::string& main_file = sections[0];
  std::map<std::string, std::string> files;
  const char* const kNames[] = {"a", "b", "c"};
  for (std::size_t i = 0; i < 3 && i + 2 < sections.size(); ++i) {
    files[kNames[i]] = sections[i + 2];
  }
  const std::string standard_input = sections.size() > 1 ? sections[1] : "";
  MemoryIncludes includes(files, standard_input, chunk);
  const RunResult run = Compile(main_file, ansi, chunk, includes);
  if (writer_size != vorn::TextWriter::kBufferSize) {
    // Through a writer buffer of a few bytes, and whole reads: the same bytes.
    MemoryIncludes again(files, standard_input, vorn::TextReader::kBufferSize);
    const RunResult small = Compile(main_file, ansi, vorn::TextReader::kBufferSize, again,
                                    nullptr, nullptr, writer_size);
    FUZZ_CHECK(small.out == run.out);
    FUZZ_CHECK(small.console == run.console);
  }

  // Looking for warnings changes nothing the run writes.
  {
    MemoryIncludes again(files, standard_input, chunk);
    vorn::WarningList list;
    vorn::Diagnostics diagnostics(list, 1 + chunk % 64);
    const RunResult reviewed = Compile(main_file, ansi, chunk, again, nullptr, &diagnostics);
    FUZZ_CHECK(reviewed.out == run.out);
    FUZZ_CHECK(reviewed.console == run.console);
    FUZZ_CHECK(list.warnings().size() + diagnostics.not_shown() == diagnostics.reported());
    for (const vorn::Warning& warning : list.warnings()) {
      FUZZ_CHECK(warning.line >= 1 && !warning.file.empty() && !warning.text.empty());
      for (const char c : vorn::FormatWarning(warning)) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
      }
    }
    // Every token reviewed in full, not looked up in the reviews so far: the same.
    MemoryIncludes full_includes(files, standard_input, chunk);
    vorn::WarningList full_list;
    vorn::Diagnostics full(full_list, 1 + chunk % 64);
    Compile(main_file, ansi, chunk, full_includes, nullptr, &full,
            vorn::TextWriter::kBufferSize, vorn::LineEndRule::kCr, false);
    FUZZ_CHECK(full.reported() == diagnostics.reported());
    FUZZ_CHECK(full_list.warnings().size() == list.warnings().size());
    for (std::size_t i = 0; i < list.warnings().size(); ++i) {
      FUZZ_CHECK(vorn::FormatWarning(full_list.warnings()[i]) ==
                 vorn::FormatWarning(list.warnings()[i]));
    }
    // Every piece through the general rule and every token through the full reading
    // (any translator but the usual one): the same bytes and warnings as the inlined
    // loop of the usual pieces.
    MemoryIncludes general_includes(files, standard_input, chunk);
    vorn::WarningList general_list;
    vorn::Diagnostics general(general_list, 1 + chunk % 64);
    const RunResult general_run =
        Compile(main_file, ansi, chunk, general_includes, FullReading, &general);
    FUZZ_CHECK(general_run.out == run.out);
    // A line at a time instead of the buffer's whole lines: the same.
    MemoryIncludes single_includes(files, standard_input, chunk);
    vorn::WarningList single_list;
    vorn::Diagnostics single(single_list, 1 + chunk % 64);
    const RunResult single_run =
        Compile(main_file, ansi, chunk, single_includes, nullptr, &single,
                vorn::TextWriter::kBufferSize, vorn::LineEndRule::kCr, true, true);
    FUZZ_CHECK(single_run.out == run.out);
    FUZZ_CHECK(single_run.console == run.console);
    // The colours merged by a pass over each written line instead of as they are
    // written: the same.
    MemoryIncludes after_includes(files, standard_input, chunk);
    const RunResult after_run =
        Compile(main_file, ansi, chunk, after_includes, nullptr, nullptr,
                vorn::TextWriter::kBufferSize, vorn::LineEndRule::kCr, true, false, false);
    FUZZ_CHECK(after_run.out == run.out);
    FUZZ_CHECK(single.reported() == diagnostics.reported());
    FUZZ_CHECK(single_list.warnings().size() == list.warnings().size());
    for (std::size_t i = 0; i < list.warnings().size(); ++i) {
      FUZZ_CHECK(vorn::FormatWarning(single_list.warnings()[i]) ==
                 vorn::FormatWarning(list.warnings()[i]));
    }
    FUZZ_CHECK(general.reported() == diagnostics.reported());
    FUZZ_CHECK(general_list.warnings().size() == list.warnings().size());
    for (std::size_t i = 0; i < list.warnings().size(); ++i) {
      FUZZ_CHECK(vorn::FormatWarning(general_list.warnings()[i]) ==
                 vorn::FormatWarning(list.warnings()[i]));
    }
  }

  // The messages end their console line; the dots around them count as usual.
  std::string console = run.console;
  std::size_t messages = 0;
  for (std::size_t at; (at = console.find(kNotFound)) != std::string::npos; ++messages) {
    console.erase(at, kNotFound.size());
  }
  FUZZ_CHECK(messages == includes.failed_opens);
  const std::size_t main_lines = SplitTextLines(main_file).size();
  FUZZ_CHECK(console == ProgressText(main_lines / 5 + includes.include_lines));

  // The main file's Ctrl-Z and what follows it come last, unchanged.
  const std::string_view tail = vorn_fuzz::TailOf(main_file);
  FUZZ_CHECK(run.out.size() >= tail.size() &&
             run.out.compare(run.out.size() - tail.size(), tail.size(), tail) == 0);
  const std::vector<std::string> out_lines =
      vorn_fuzz::SplitCrLfLines(std::string_view(run.out).substr(0, run.out.size() - tail.size()));
  FUZZ_CHECK(out_lines.size() >= main_lines);
  FUZZ_CHECK(out_lines.size() <= main_lines + includes.include_lines);
  if (clean) {
    for (const std::string& line : out_lines) {
      if (!ansi) FUZZ_CHECK(line.find(kEsc) == std::string::npos);
      CheckCodesWhole(line);
    }
  }

  // By the rule of CR LF only, the tail still comes last; and where no file has a bare CR
  // and the main file's last line has its line end, the bytes are the classic ones.
  MemoryIncludes by_cr_lf(files, standard_input, chunk);
  const RunResult kept = Compile(main_file, ansi, chunk, by_cr_lf, nullptr, nullptr,
                                 writer_size, vorn::LineEndRule::kCrLf);
  FUZZ_CHECK(kept.out.size() >= tail.size() &&
             kept.out.compare(kept.out.size() - tail.size(), tail.size(), tail) == 0);
  const auto crs_in_line_ends = [](std::string_view text) {
    text = text.substr(0, text.find('\x1a'));
    for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
         cr = text.find('\r', cr + 1)) {
      if (cr + 1 == text.size() || text[cr + 1] != '\n') return false;
    }
    return true;
  };
  bool classic_bytes = crs_in_line_ends(standard_input);
  for (const auto& file : files) classic_bytes = classic_bytes && crs_in_line_ends(file.second);
  const std::string_view main_text = std::string_view(main_file).substr(0, main_file.find('\x1a'));
  classic_bytes = classic_bytes && crs_in_line_ends(main_text) &&
                  (main_text.empty() ||
                   (main_text.size() >= 2 && main_text.substr(main_text.size() - 2) == "\r\n"));
  if (classic_bytes) FUZZ_CHECK(kept.out == run.out);
}

bool RefuseEveryToken(vorn::CompilerState&, std::string_view, std::string&) {
  return false;
}

void CheckRefusingTranslator(const std::string& source, bool ansi, std::size_t chunk) {
  MemoryIncludes no_includes({}, "", chunk);
  const RunResult run = Compile(source, ansi, chunk, no_includes, RefuseEveryToken);
  const std::vector<std::string> lines = SplitTextLines(source);
  FUZZ_CHECK(run.console == ProgressText(lines.size() / 5));
  const std::string_view tail = vorn_fuzz::TailOf(source);
  FUZZ_CHECK(run.out.size() >= tail.size() &&
             run.out.compare(run.out.size() - tail.size(), tail.size(), tail) == 0);
  const std::vector<std::string> out_lines =
      vorn_fuzz::SplitCrLfLines(std::string_view(run.out).substr(0, run.out.size() - tail.size()));
  FUZZ_CHECK(out_lines.size() == lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!ansi || lines[i].find(kEsc) == std::string::npos) {
      FUZZ_CHECK(out_lines[i] == lines[i]);
    } else {
      // Only the merge may touch such a line, two bytes per join.
      FUZZ_CHECK(out_lines[i].size() <= lines[i].size());
      FUZZ_CHECK((lines[i].size() - out_lines[i].size()) % 2 == 0);
    }
  }
}

// Finds, in the events of a compiled line, the forms whose round trip the rules
// change: colour lists of three or four numbers (the merge joins pairs only), colour
// numbers with leading zeros, and ^F or ^K with a lower-case letter or one without a row.
struct ChangedForms {
  bool found = false;
  void OnText(std::string_view) {}
  void OnControl(const vorn::ControlEvent&) {}
  void OnHostCode(const vorn::HostCodeEvent& e) {
    found = found || e.keyword == 0 || (e.letter >= 'a' && e.letter <= 'z');
  }
  void OnScreen(const vorn::ScreenEvent& e) {
    if (e.bytes.back() != 'm') return;
    found = found || e.count > 2;
    // After ESC "[", a number that starts with 0 and has more digits.
    for (std::size_t i = 2; i + 1 < e.bytes.size(); ++i) {
      const bool starts = i == 2 || e.bytes[i - 1] == ';';
      found = found || (starts && e.bytes[i] == '0' && IsDigit(e.bytes[i + 1]));
    }
  }
  void OnForeign(const vorn::ForeignEvent&) {}
};

// vorn's trip keeps unknown codes: only the other forms change it.
struct ChangedFormsKeepingCodes : ChangedForms {
  void OnHostCode(const vorn::HostCodeEvent& e) {
    found = found || (e.keyword != 0 && e.letter >= 'a' && e.letter <= 'z');
  }
};

// The same through vorn's settings, which keep line ends and unknown codes: a compiled
// file without the forms that change comes back byte for byte, whatever its line ends
// and wherever its ^F and ^K stand.
void CheckRoundTripKeepingBytes(const std::string& compiled) {
  const std::size_t ctrl_z = compiled.find('\x1a');
  std::string_view text = std::string_view(compiled).substr(0, ctrl_z);
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    ChangedFormsKeepingCodes forms;
    vorn::ParseLine(text.substr(0, end), forms);
    if (forms.found) return;
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
  }
  vorn::DecompileSettings keep;
  keep.line_ends = vorn::LineEndRule::kCrLf;
  keep.keep_unknown_codes = true;
  MemoryIncludes no_includes({}, "", 1);
  const RunResult recompiled =
      Compile(Decompile(compiled, keep), true, vorn::TextReader::kBufferSize, no_includes,
              nullptr, nullptr, vorn::TextWriter::kBufferSize, vorn::LineEndRule::kCrLf);
  FUZZ_CHECK(recompiled.out == compiled);
}

// A compiled file without the forms the round trip changes comes back byte for byte
// from decompiling it and compiling the result with ANSI output. Left out besides the
// forms above: close brackets (no plain text can read as a keyword), an "m" right before
// ESC "[" (the merge joins touching colour sequences), and for the classic rules a ^F or
// ^K last on its line and line ends other than CR LF (each line is written with CR LF).
void CheckRoundTrip(std::string compiled) {
  for (char& c : compiled) {
    if (c == ']') c = '}';
  }
  if (compiled.find("m\x1b[") != std::string::npos) return;
  CheckRoundTripKeepingBytes(compiled);
  const std::size_t ctrl_z = compiled.find('\x1a');
  const std::string_view text = std::string_view(compiled).substr(0, ctrl_z);
  if (!text.empty() && (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")) return;
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
       cr = text.find('\r', cr + 1)) {
    if (cr + 1 == text.size() || text[cr + 1] != '\n') return;
  }
  for (const std::string& line : SplitTextLines(compiled)) {
    if (!line.empty() && (line.back() == 6 || line.back() == 11)) return;
    ChangedForms forms;
    vorn::ParseLine(line, forms);
    if (forms.found) return;
  }
  MemoryIncludes no_includes({}, "", 1);
  const RunResult recompiled =
      Compile(Decompile(compiled), true, vorn::TextReader::kBufferSize, no_includes);
  FUZZ_CHECK(recompiled.out == compiled);
}

// Every ESC starts ESC "[", digits and ";", and a final letter, and no "m" stands
// outside such a sequence.
bool HoldsWholeSequencesOnly(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == 'm') return false;
    if (line[i] != kEsc) continue;
    std::size_t k = i + 1;
    if (k >= line.size() || line[k] != '[') return false;
    ++k;
    while (k < line.size() && (IsDigit(line[k]) || line[k] == ';')) ++k;
    if (k >= line.size() || !IsLetter(line[k])) return false;
    i = k;
  }
  return true;
}

void CheckStagedMerge(ByteCursor& cursor, bool dense) {
  std::vector<std::size_t> cuts(cursor.Byte() % 8);
  for (std::size_t& cut : cuts) cut = cursor.Byte() % 16;
  std::string line(cursor.Rest());
  if (dense) {
    // Mostly the bytes the merge looks at.
    static constexpr char kAlphabet[] = {kEsc, '[', 'm', '1', '3', ';', 'H', 'x'};
    for (char& c : line) c = kAlphabet[static_cast<unsigned char>(c) % 8];
  }
  std::vector<std::string_view> parts;
  std::string_view rest(line);
  for (const std::size_t cut : cuts) {
    const std::size_t size = cut < rest.size() ? cut : rest.size();
    parts.push_back(rest.substr(0, size));
    rest.remove_prefix(size);
  }
  parts.push_back(rest);

  // Merging a merged line again can join more where a stray ESC "[" stands before a
  // joined pair (ESC "[" ESC "[m" ESC "[1m" ESC "[31m"); on lines of whole sequences,
  // as keywords compile to, it changes nothing.
  const bool whole_sequences = HoldsWholeSequencesOnly(line);
  std::string staged;
  std::size_t resume = 0;
  std::string remerged;   // merged from the start after every part
  std::string appended;  // the unmerged text so far
  for (const std::string_view part : parts) {
    staged += part;
    vorn::MergeColourSequences(staged, resume);
    FUZZ_CHECK(resume <= staged.size());
    remerged += part;
    vorn::MergeColourSequences(remerged);
    if (whole_sequences) FUZZ_CHECK(staged == remerged);
    appended += part;
    std::string once_so_far(appended);
    vorn::MergeColourSequences(once_so_far);
    FUZZ_CHECK(staged == once_so_far);
  }
  std::string once(line);
  vorn::MergeColourSequences(once);
  FUZZ_CHECK(staged == once);
  FUZZ_CHECK(once == vorn::PlainColourMerge(line));
  FUZZ_CHECK(once.size() <= line.size() && (line.size() - once.size()) % 2 == 0);
  std::string again(once);
  vorn::MergeColourSequences(again);
  if (whole_sequences) FUZZ_CHECK(again == once);
}

std::vector<std::string> SplitSections(std::string_view data) {
  std::vector<std::string> sections;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = data.find('\0', start);
    sections.emplace_back(data.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) return sections;
    start = nul + 1;
  }
}

}  // namespace

// Input: a flag byte (bit 0: ANSI output; bit 1: code bytes kept out of the sources,
// or for the merge, a dense alphabet; bits 2 to 4: the check; bits 5 to 7: for whole
// runs, the writer's buffer), a chunk selector, then the data. For whole runs the data
// is NUL-separated: the main file, standard input, and the include files a, b and c.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  ByteCursor cursor(bytes, size);
  const std::uint8_t flags = cursor.Byte();
  const bool ansi = (flags & 1) != 0;
  const bool clean = (flags & 2) != 0;
  const std::size_t chunk = vorn_fuzz::ChunkSize(cursor.Byte());
  switch ((flags >> 2) % 5) {
    case 0:
    case 1: {
      std::vector<std::string> sections = SplitSections(cursor.Rest());
      if (clean) {
        for (std::string& section : sections) {
          for (char& c : section) {
            if (IsCodeByte(static_cast<unsigned char>(c))) c = static_cast<char>(c | 0x80);
          }
        }
      }
      // Bits 5 to 7 pick the writer's buffer; the last of them, with bit 2, stretches
      // the main file past the ends of the programs' own buffers.
      const std::uint8_t writer = static_cast<std::uint8_t>(flags >> 5);
      if (writer == 7 && (flags & 4) != 0) {
        sections[0] = vorn_fuzz::Stretched(sections[0], vorn_fuzz::kStretchedSize);
      }
      CheckWholeRun(sections, ansi, clean, chunk, vorn_fuzz::WriterSize(writer));
      break;
    }
    case 2:
      CheckRefusingTranslator(std::string(cursor.Rest()), ansi, chunk);
      break;
    case 3:
      CheckRoundTrip(std::string(cursor.Rest()));
      break;
    case 4:
      CheckStagedMerge(cursor, clean);
      break;
  }
  return 0;
}
