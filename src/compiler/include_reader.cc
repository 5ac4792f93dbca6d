#include "compiler/include_reader.h"

#include <algorithm>

#include "compiler/bracket_scanner.h"
#include "compiler/colour_merge.h"
#include "compiler/source_review.h"
#include "text/io_site.h"

namespace vorn {

TextReader* FileIncludes::Open(const std::string& name) {
  NameIoFile(IoFile::kInclude, name);
  if (name.empty()) {
    if (standard_input_ == nullptr) failure_ = {"standard input is not read here", {}};
    open_ = standard_input_;
    return open_;
  }
  std::unique_ptr<ByteSource> source;
  FileIdentity identity;
  std::string tried;  // the DOS form of the name, when it was looked for
  if (const int error = OpenFileForReading(name, &source, &identity)) {
    // Sources written on DOS name their includes with backslashes, in any letter case.
    const DosNameLookup dos = LookUpDosName(name);
    if (dos.name != name) tried = dos.name;
    if (dos.result == DosNameLookup::Result::kSeveralEntries) {
      failure_ = {"more than one entry differs from it only in letter case", tried};
      return nullptr;
    }
    if (dos.result != DosNameLookup::Result::kFound) {
      failure_ = {SystemErrorText(error), tried};
      return nullptr;
    }
    if (const int dos_error = OpenFileForReading(dos.name, &source, &identity)) {
      failure_ = {SystemErrorText(dos_error), tried};
      return nullptr;
    }
  }
  if (std::find(outputs_.begin(), outputs_.end(), identity) != outputs_.end()) {
    failure_ = {"it is the output file being written", tried};
    return nullptr;
  }
  file_.Open(console_ != nullptr ? console_->FlushingBeforeReads(std::move(source))
                                  : std::move(source));
  open_ = &file_;
  return open_;
}

int FileIncludes::Close() {
  TextReader* const open = open_;
  open_ = nullptr;
  // Standard input stays open: a later include of it reads on from there.
  if (open == nullptr || open == standard_input_) return 0;
  return open->Close();
}

IoFailure OpenIncludeFile(CompilerState& state, TextReader** opened) {
  TextReader* const file = state.includes->Open(state.IncludeName);
  *opened = file;
  if (file == nullptr) {
    VORN_RETURN_IF_FAILED(state.console->Write("  Include file not found."),
                          site::kConsoleWrite);
    VORN_RETURN_IF_FAILED(state.console->LineEnd(), site::kConsoleWrite);
    if (state.diagnostics != nullptr) {
      const IncludeFailure failure = state.includes->LastFailure();
      Warn(state, WarningKind::kIncludeNotOpened,
           IncludeNotOpenedText(state.IncludeName, failure.tried, failure.reason));
    }
  }
  return {};
}

IoFailure CompileIncludeFile(CompilerState& state) {
  TextReader* IncludeFile = nullptr;
  VORN_RETURN_IF_STEP_FAILED(OpenIncludeFile(state, &IncludeFile));
  if (IncludeFile != nullptr) {
    // Warnings name the file as the directive does; a directive in the include file
    // may change IncludeName meanwhile.
    const std::string name = state.IncludeName;
    const bool standard_input = name.empty();
    const std::string_view main_file = state.where_file;
    const std::size_t main_line = state.where_line;
    const std::string_view main_text = state.where_text;
    const std::size_t main_pos = state.where_pos;
    state.where_file = standard_input ? kStandardInputName : std::string_view(name);
    // A later include of standard input reads on, so its lines count on.
    std::size_t line_number = 0;
    IncludeFile->SetLineEndRule(state.line_ends);
    SourceText& IncludeLine = state.IncludeLine;
    BracketMap brackets;
    bool at_end = false;
    VORN_RETURN_IF_FAILED(IncludeFile->AtEnd(&at_end), site::kIncludeAtEnd);
    // Counted from here, past the line end of what was read before.
    EditorLines editor_lines;
    editor_lines.Start(*IncludeFile, standard_input ? state.standard_input_lines + 1 : 1);
    while (!at_end) {
      IncludeLine.Clear();
      VORN_RETURN_IF_FAILED(IncludeFile->ReadLine(&IncludeLine.text), site::kIncludeRead);
      ++line_number;
      if (state.diagnostics != nullptr) {
        state.where_line = editor_lines.LineStart(*IncludeFile);
        editor_lines.Passed(IncludeLine.text);
        WarnAt(state, IncludeLine.text, 0);
        if (line_number == 1) ReviewFirstLine(state, IncludeLine.text, IncludeFile->LineEnded());
      }
      brackets.Build(IncludeLine.text);
      StringOut out(state.OutputLine);
      do {
        TakePieceOf(state, IncludeLine.text, IncludeLine.pos, brackets, out);
      } while (!IncludeLine.empty());
      if (state.AnsiEnabled) MergeColourSequences(state.OutputLine, state.merge_resume);
      VORN_RETURN_IF_FAILED(state.console->Write("."), site::kConsoleWrite);
      VORN_RETURN_IF_FAILED(IncludeFile->AtEnd(&at_end), site::kIncludeAtEnd);
      // A directive that ends its line keeps the include lines apart; the last one
      // stays in OutputLine as the main line's own output line.
      if (state.SourceRest.empty() && !at_end) {
        VORN_RETURN_IF_STEP_FAILED(WriteOutputLine(state, site::kIncludeWrite));
      }
    }
    if (standard_input) state.standard_input_lines = editor_lines.LineStart(*IncludeFile) - 1;
    VORN_RETURN_IF_FAILED(state.includes->Close(), site::kIncludeClose);
    state.where_file = main_file;
    state.where_line = main_line;
    WarnAt(state, main_text, main_pos);
  }
  // Pending until here: while it is, the include's words that name no keyword vanish.
  state.IncludePending = false;
  return {};
}

}  // namespace vorn
