#include "compiler/include_reader.h"

#include "compiler/bracket_scanner.h"
#include "compiler/colour_merge.h"
#include "shell/console.h"
#include "shell/io_check.h"

namespace vorn {

TextReader* FileIncludes::Open(const std::string& name) {
  if (name.empty()) {
    open_ = &StandardInput();
    return open_;
  }
  std::unique_ptr<ByteSource> source;
  FileIdentity identity;
  if (OpenFileForReading(name, &source, &identity) != 0) return nullptr;
  if (identity == output_) return nullptr;
  file_.Open(std::move(source));
  open_ = &file_;
  return open_;
}

int FileIncludes::Close() {
  TextReader* const open = open_;
  open_ = nullptr;
  // Standard input stays open: a later include of it reads on from there.
  if (open == nullptr || open == &StandardInput()) return 0;
  return open->Close();
}

TextReader* OpenIncludeFile(CompilerState& state) {
  TextReader* const file = state.includes->Open(state.IncludeName);
  if (file == nullptr) {
    state.console->Write("  Include file not found.", site::kConsoleWrite);
    state.console->LineEnd(site::kConsoleWrite);
  }
  return file;
}

void CompileIncludeFile(CompilerState& state) {
  TextReader* const IncludeFile = OpenIncludeFile(state);
  if (IncludeFile != nullptr) {
    SourceText& IncludeLine = state.IncludeLine;
    BracketMap brackets;
    bool at_end = false;
    IoCheck(IncludeFile->AtEnd(&at_end), site::kIncludeAtEnd);
    while (!at_end) {
      IncludeLine.Clear();
      IoCheck(IncludeFile->ReadLine(&IncludeLine.text), site::kIncludeRead);
      brackets.Build(IncludeLine.text);
      StringOut out(state.OutputLine);
      do {
        TakePieceOf(state, IncludeLine.text, IncludeLine.pos, brackets, out);
      } while (!IncludeLine.empty());
      if (state.AnsiEnabled) MergeColourSequences(state.OutputLine, state.merge_resume);
      state.console->Write(".", site::kConsoleWrite);
      IoCheck(IncludeFile->AtEnd(&at_end), site::kIncludeAtEnd);
      // A directive that ends its line keeps the include lines apart; the last one
      // stays in OutputLine as the main line's own output line.
      if (state.SourceRest.empty() && !at_end) WriteOutputLine(state, site::kIncludeWrite);
    }
    IoCheck(state.includes->Close(), site::kIncludeClose);
  }
  state.IncludePending = false;
}

}  // namespace vorn
