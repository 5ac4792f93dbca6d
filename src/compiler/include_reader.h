// [INCLUDE name]: compiles another source file at the place of the directive.
#ifndef VORN_COMPILER_INCLUDE_READER_H_
#define VORN_COMPILER_INCLUDE_READER_H_

#include <memory>
#include <string>

#include "compiler/compile_driver.h"
#include "text/line_file.h"
#include "text/os_file.h"

namespace vorn {

// Opens state.IncludeName; on failure writes "  Include file not found." and
// returns nullptr.
TextReader* OpenIncludeFile(CompilerState& state);

// Compiles every line of the pending include file into the output. Lines stay lines
// of their own when the directive ends its main line; otherwise they are joined into
// it. Clears IncludePending on every path.
void CompileIncludeFile(CompilerState& state);

// Include files on disk, and standard input for the empty name. A name that cannot be
// opened as written is looked up once more as a DOS name (see LookUpDosName). The
// output file being written is never opened as an include, under any name: reading
// one's own growing output cannot end.
class FileIncludes : public IncludeFiles {
 public:
  explicit FileIncludes(const FileIdentity& output) : output_(output) {}
  TextReader* Open(const std::string& name) override;
  IncludeFailure LastFailure() const override { return failure_; }
  int Close() override;

 private:
  FileIdentity output_;
  IncludeFailure failure_;
  TextReader file_;
  TextReader* open_ = nullptr;
};

}  // namespace vorn

#endif  // VORN_COMPILER_INCLUDE_READER_H_
