#include "compiler/compile_driver.h"

#include "compiler/bracket_scanner.h"
#include "compiler/colour_merge.h"
#include "compiler/include_reader.h"
#include "compiler/source_review.h"
#include "text/io_site.h"

namespace vorn {

IoFailure WriteOutputLine(CompilerState& state, IoSite site, bool line_end) {
  VORN_RETURN_IF_FAILED(line_end ? state.OutputFile->WriteLine(state.OutputLine)
                                 : state.OutputFile->Write(state.OutputLine),
                        site);
  state.OutputLine.clear();
  state.merge_resume = 0;
  return {};
}

IoFailure CompileFile(CompilerState& state, TextReader& InputFile) {
  ConsoleOut& console = *state.console;
  VORN_RETURN_IF_FAILED(console.Write("  Parsing the input file"), site::kConsoleWrite);
  std::size_t LineCount = 0;
  BracketMap brackets;
  LineBuilder out(*state.OutputFile, LineBuilder::Mode::kWhole);
  std::string spill;
  state.where_file = state.source_name;
  InputFile.SetLineEndRule(state.line_ends);
  const bool ends_every_line = EndsEveryLine(state.line_ends);
  EditorLines editor_lines;
  for (;;) {
    bool at_end = false;
    VORN_RETURN_IF_FAILED(InputFile.AtEnd(&at_end), site::kCompilerAtEnd);
    if (at_end) break;
    // Counted from where the source starts, past what a dialogue read before it.
    if (LineCount == 0) editor_lines.Start(InputFile);
    ++LineCount;
    state.SourceRest.Clear();
    state.OutputLine.clear();
    state.merge_resume = 0;
    state.IncludePending = false;
    // The line is read in place: the reader is left alone until the line is done.
    std::string_view line;
    VORN_RETURN_IF_FAILED(InputFile.ReadLineView(&line, &spill), site::kCompilerRead);
    // Only the last line can lack a line end; its output line ends as it does.
    const bool line_end = ends_every_line || InputFile.LineEnded();
    brackets.Build(line);
    if (state.diagnostics != nullptr) {
      state.where_line = editor_lines.LineStart(InputFile);
      editor_lines.PassedFeeds(brackets.line_feeds());
      WarnAt(state, line, 0);
      if (LineCount == 1) ReviewFirstLine(state, line, InputFile.LineEnded());
    }
    out.Start();
    std::size_t pos = 0;
    bool included = false;
    std::size_t piece = 0;
    const bool usual = state.translate == TranslateToken;
    while (pos < line.size() && !included) {
      if (usual) {
        TakeUsualPieces(state, line, pos, brackets, out);
        if (pos >= line.size()) break;
      }
      piece = pos;
      TakePieceOf(state, line, pos, brackets, out);
      included = state.IncludePending;
    }
    if (included) {
      // The include compiles into OutputLine, and the rest of the line follows it there;
      // SourceRest keeps that rest meanwhile.
      SourceText& rest = state.SourceRest;
      rest.text.assign(line.data(), line.size());
      rest.pos = pos;
      state.OutputLine.assign(out.data(), out.size());
      StringOut string_out(state.OutputLine);
      // A missing include is told at its directive.
      WarnAt(state, rest.text, piece + state.OpenPos);
      VORN_RETURN_IF_STEP_FAILED(CompileIncludeFile(state));
      while (!rest.empty()) {
        piece = rest.pos;
        TakePieceOf(state, rest.text, rest.pos, brackets, string_out);
        if (state.IncludePending) {
          WarnAt(state, rest.text, piece + state.OpenPos);
          VORN_RETURN_IF_STEP_FAILED(CompileIncludeFile(state));
        }
      }
      // A merge over text without ESC changes nothing, so the merge itself is the test.
      if (state.AnsiEnabled) MergeColourSequences(state.OutputLine, state.merge_resume);
      if (LineCount % kProgressPeriod == 0) {
        VORN_RETURN_IF_FAILED(console.Write("."), site::kConsoleWrite);
      }
      VORN_RETURN_IF_STEP_FAILED(WriteOutputLine(state, site::kCompilerWrite, line_end));
      continue;
    }
    if (state.AnsiEnabled) out.Shrink(MergeWholeLine(out.data(), out.size()));
    if (LineCount % kProgressPeriod == 0) {
      VORN_RETURN_IF_FAILED(console.Write("."), site::kConsoleWrite);
    }
    if (line_end) {
      out.EndLine();
    } else {
      out.Finish();
    }
    VORN_RETURN_IF_FAILED(out.error(), site::kCompilerWrite);
  }
  // A Ctrl-Z that ends the source and what follows it (a SAUCE record) are copied as
  // they are.
  bool failed_read = false;
  VORN_RETURN_IF_FAILED(CopyRest(InputFile, *state.OutputFile, &failed_read),
                        failed_read ? site::kCompilerRead : site::kCompilerWrite);
  VORN_RETURN_IF_FAILED(console.Write("Done!"), site::kConsoleWrite);
  VORN_RETURN_IF_FAILED(console.LineEnd(), site::kConsoleWrite);
  VORN_RETURN_IF_FAILED(console.LineEnd(), site::kConsoleWrite);
  return {};
}

}  // namespace vorn
