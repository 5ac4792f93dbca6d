#include "compiler/compile_driver.h"

#include <cstring>

#include "compiler/bracket_scanner.h"
#include "compiler/colour_merge.h"
#include "compiler/include_reader.h"
#include "compiler/source_review.h"
#include "text/io_site.h"

namespace vorn {
namespace {

// The first ESC of `bytes` at or after `from`, or its size.
std::size_t EscapeFrom(std::string_view bytes, std::size_t from) {
  if (from >= bytes.size()) return bytes.size();
  const void* const hit = std::memchr(bytes.data() + from, kEsc, bytes.size() - from);
  return hit == nullptr ? bytes.size()
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
}

// Takes the pieces of a main-file line, as the loop in CompileFile does, with the
// colours merged as they are written (see MergeAtWrite). Returns whether it stopped at
// an include; `piece` is where the last piece started. In a function of its own: beside
// the loop without the merge, in the registers of the conversion loop, it cost plain
// vorncom 0.3 instructions per input byte.
VORN_NOINLINE bool TakeMergedPieces(CompilerState& state, std::string_view line,
                                    std::size_t& pos, std::size_t& piece,
                                    const BracketMap& brackets, LineBuilder& out,
                                    MergeAtWrite& merge) {
  const bool usual = state.translate == TranslateToken;
  merge.Start();
  while (pos < line.size()) {
    if (usual) {
      TakeUsualPieces(state, line, pos, brackets, out, &merge);
      if (pos >= line.size()) break;
    }
    piece = pos;
    TakePieceOf(state, line, pos, brackets, out, &merge);
    if (state.IncludePending) return true;
  }
  return false;
}

}  // namespace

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
  // The buffer's whole lines, taken from here one by one (see TextReader::ReadWholeLines);
  // `next` is where the next one starts, `stop` where a Ctrl-Z ends the text.
  std::string_view lines;
  std::size_t next = 0, stop = 0;
  bool in_lines = false;
  const auto leave_lines = [&InputFile, &lines, &next, &in_lines] {
    if (next < lines.size()) InputFile.GiveBack(lines.size() - next);
    in_lines = false;
  };
  const LineEndRule rule = state.line_ends;
  // A line whose source holds no ESC has its colours merged as they are written; the
  // buffer's next ESC tells which lines hold one, at one search a buffer for most sources.
  const bool merge_at_write = state.AnsiEnabled && state.merge_at_write;
  MergeAtWrite merge;
  std::size_t escape_at = 0;
  for (;;) {
    std::string_view line;
    bool ended = true;
    std::size_t end_feeds = 0;  // the LFs of the line's end, for lines the reader does not count
    bool mapped = false;        // whether `brackets` holds the line already
    bool escape_in_line = false;
    if (in_lines && next < stop) {
      // Reading whole lines of the buffer instead of a line at a time saves the compiler
      // a call to AtEnd and ReadLineView and a search for Ctrl-Z a line, about 1
      // instruction per input byte of its benchmark.
      const char* const bytes = lines.data();
      const std::size_t size = lines.size();
      std::size_t end, after;  // where the line end starts, and the byte after it
      if (rule == LineEndRule::kCr) {
        // The line end is found as the line is mapped.
        end = next + brackets.BuildToCr(bytes + next, size - next);
        mapped = true;
        after = end + 1;
        if (after < size && bytes[after] == kLf) ++after, end_feeds = 1;
      } else {
        std::size_t lf;
        end = next + brackets.BuildToLf(bytes + next, size - next,
                                        rule == LineEndRule::kCrLfOrLf, &lf);
        mapped = true;
        after = next + lf + 1;
        end_feeds = 1;
      }
      if (stop < end) {
        // A Ctrl-Z cuts the line short, and the text ends with it.
        line = std::string_view(bytes + next, stop - next);
        ended = false;
        end_feeds = 0;
        next = stop;
        mapped = false;
      } else {
        line = std::string_view(bytes + next, end - next);
        next = after;
      }
      if (merge_at_write) {
        escape_in_line = escape_at < static_cast<std::size_t>(line.data() + line.size() - bytes);
        if (escape_in_line) escape_at = EscapeFrom(lines, next);
      }
    } else {
      if (in_lines) leave_lines();
      bool at_end = false;
      VORN_RETURN_IF_FAILED(InputFile.AtEnd(&at_end), site::kCompilerAtEnd);
      if (at_end) break;
      if (!state.line_at_a_time) {
        VORN_RETURN_IF_FAILED(InputFile.ReadWholeLines(&lines), site::kCompilerRead);
        if (!lines.empty()) {
          const void* const ctrl_z = std::memchr(lines.data(), kCtrlZ, lines.size());
          stop = ctrl_z == nullptr ? lines.size()
                                   : static_cast<std::size_t>(
                                         static_cast<const char*>(ctrl_z) - lines.data());
          next = 0;
          in_lines = true;
          if (merge_at_write) escape_at = EscapeFrom(lines, 0);
          continue;
        }
      }
      // No line end is buffered: the line goes on past the buffer, or ends the input.
      // The line is read in place: the reader is left alone until the line is done.
      VORN_RETURN_IF_FAILED(InputFile.ReadLineView(&line, &spill), site::kCompilerRead);
      ended = InputFile.LineEnded();
      escape_in_line = merge_at_write && std::memchr(line.data(), kEsc, line.size()) != nullptr;
    }
    // Counted from where the source starts, past what a dialogue read before it.
    if (LineCount == 0) editor_lines.Start(InputFile);
    ++LineCount;
    state.SourceRest.Clear();
    state.OutputLine.clear();
    state.merge_resume = 0;
    state.IncludePending = false;
    // Only the last line can lack a line end; its output line ends as it does.
    const bool line_end = ends_every_line || ended;
    if (!mapped) brackets.Build(line);
    if (state.diagnostics != nullptr) {
      state.where_line = editor_lines.LineStart(InputFile);
      editor_lines.PassedFeeds(brackets.line_feeds() + end_feeds);
      WarnAt(state, line, 0);
      if (LineCount == 1) ReviewFirstLine(state, line, ended);
    }
    out.Start();
    std::size_t pos = 0;
    bool included = false;
    std::size_t piece = 0;
    const bool merging = merge_at_write && !escape_in_line;
    if (merging) {
      included = TakeMergedPieces(state, line, pos, piece, brackets, out, merge);
    } else {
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
    }
    if (included) {
      // The reader is left where a line at a time would leave it: an include of standard
      // input may read on from there.
      if (in_lines) leave_lines();
      // The include compiles into OutputLine, and the rest of the line follows it there;
      // SourceRest keeps that rest meanwhile.
      SourceText& rest = state.SourceRest;
      rest.text.assign(line.data(), line.size());
      rest.pos = pos;
      state.OutputLine.assign(out.data(), out.size());
      if (merging) state.merge_resume = merge.Resume(out.size());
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
    if (merging) {
      out.Shrink(merge.Finish(out.data(), out.size()));
    } else if (state.AnsiEnabled) {
      out.Shrink(MergeWholeLine(out.data(), out.size()));
    }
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
