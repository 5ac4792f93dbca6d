// [INCLUDE name]: compiles another source file at the place of the directive.
#ifndef VORN_COMPILER_INCLUDE_READER_H_
#define VORN_COMPILER_INCLUDE_READER_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compile_driver.h"
#include "text/line_file.h"
#include "text/os_file.h"

namespace vorn {

// Opens state.IncludeName into *opened; when it cannot be opened, *opened is nullptr
// and "  Include file not found." is written. Returns a failed console write.
IoFailure OpenIncludeFile(CompilerState& state, TextReader** opened);

// Compiles every line of the pending include file into the output. Lines stay lines
// of their own when the directive ends its main line; otherwise they are joined into
// it. Clears IncludePending unless a read or write fails, which it returns.
IoFailure CompileIncludeFile(CompilerState& state);

// Include files on disk, and `standard_input` for the empty name (the reader that the
// keyboard dialogue uses too, so that an include reads on where it stopped; without
// one, the empty name opens nothing). A name
// that cannot be opened as written is looked up once more as a DOS name (see
// LookUpDosName). The output file being written is never opened as an include, under
// any name: reading one's own growing output cannot end; nor is the file that the
// output is to replace. With a `console`, each read of an include file first writes what
// the console holds back.
class FileIncludes : public IncludeFiles {
 public:
  explicit FileIncludes(const FileIdentity& output, TextReader* standard_input = nullptr,
                        ConsoleOut* console = nullptr)
      : FileIncludes(std::vector<FileIdentity>{output}, standard_input, console) {}
  explicit FileIncludes(std::vector<FileIdentity> outputs, TextReader* standard_input = nullptr,
                        ConsoleOut* console = nullptr)
      : outputs_(std::move(outputs)), standard_input_(standard_input), console_(console) {}
  TextReader* Open(const std::string& name) override;
  IncludeFailure LastFailure() const override { return failure_; }
  int Close() override;

 private:
  std::vector<FileIdentity> outputs_;
  TextReader* standard_input_;
  ConsoleOut* console_;
  IncludeFailure failure_;
  TextReader file_;
  TextReader* open_ = nullptr;
};

}  // namespace vorn

#endif  // VORN_COMPILER_INCLUDE_READER_H_
