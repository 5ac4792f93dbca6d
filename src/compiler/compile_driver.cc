#include "compiler/compile_driver.h"

#include "compiler/bracket_scanner.h"
#include "compiler/colour_merge.h"
#include "compiler/include_reader.h"
#include "shell/io_check.h"

namespace vorn {

void WriteOutputLine(CompilerState& state, IoSite site) {
  IoCheck(state.OutputFile->WriteLine(state.OutputLine), site);
  state.OutputLine.clear();
  state.merge_resume = 0;
}

bool CompileFile(CompilerState& state, TextReader& InputFile) {
  ConsoleOut& console = *state.console;
  console.Write("  Parsing the input file", site::kConsoleWrite);
  std::size_t line_count = 0;
  BracketMap brackets;
  for (;;) {
    bool at_end = false;
    IoCheck(InputFile.AtEnd(&at_end), site::kCompilerAtEnd);
    if (at_end) break;
    ++line_count;
    state.SourceRest.Clear();
    state.OutputLine.clear();
    state.merge_resume = 0;
    state.IncludePending = false;
    IoCheck(InputFile.ReadLine(&state.SourceRest.text), site::kCompilerRead);
    SourceText& rest = state.SourceRest;
    brackets.Build(rest.text);
    StringOut out(state.OutputLine);
    do {
      TakePieceOf(state, rest.text, rest.pos, brackets, out);
      if (state.IncludePending) CompileIncludeFile(state);
    } while (!rest.empty());
    // A merge over text without ESC changes nothing, so the merge itself is the test.
    if (state.AnsiEnabled) MergeColourSequences(state.OutputLine, state.merge_resume);
    if (line_count % kCompilerProgressPeriod == 0) console.Write(".", site::kConsoleWrite);
    WriteOutputLine(state, site::kCompilerWrite);
  }
  console.Write("Done!", site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  console.LineEnd(site::kConsoleWrite);
  return true;
}

}  // namespace vorn
