// Files as the commands for scripts treat them: what a name denotes, and
// outputs that appear whole or not at all. Each output is written to a temporary file in
// the folder of its final place and renamed over it only when complete, so that a
// failure or an interrupt never leaves a half-written or emptied file behind.
#ifndef VORN_TEXT_OUTPUT_FILES_H_
#define VORN_TEXT_OUTPUT_FILES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "text/line_file.h"
#include "text/os_file.h"

namespace vorn {

enum class PathKind { kMissing, kFile, kDirectory, kOther };

// What a name denotes, links followed, with its identity and size; *error is the
// system's reason when it cannot be told (kMissing then).
// *link tells whether the name itself is a symbolic link: when it is not,
// FinalTarget(name) is the name.
PathKind KindOfPath(const std::string& name, FileIdentity* identity = nullptr,
                    int* error = nullptr, std::uint64_t* size = nullptr, bool* link = nullptr);

// Whether standard input (0) or standard output (1) is a regular file, and which: a
// redirection can make it one of the run's inputs.
bool StandardStreamIsFile(int stream, FileIdentity* identity);

// The file that writing to `name` replaces: the final target of a chain of symbolic
// links, or `name` itself.
std::string FinalTarget(const std::string& name);

// Reads the process's file-creation mask and sets up the removal of unfinished
// temporary files on an interrupt or termination signal (the process then ends by that
// signal as before). Call once, before any thread starts.
void PrepareOutputFiles();

// For the threads that write outputs: the interrupt and termination signals go to the
// other threads. The removal of temporary files waits for those being made, so it must
// run on a thread that makes none.
void HoldCleanupSignals();

// For a program that handles the interrupt and termination signals itself (the classic
// programs' console): reads the file-creation mask only. Its handlers, and every way it
// ends early, call RemoveUnfinishedOutputs. Call once, before any output is made.
void PrepareSafeOutputs();

// Removes every temporary file that is not in place yet; none is made afterwards. Safe
// in a signal handler and in a console control handler.
void RemoveUnfinishedOutputs();

// What SafeOutput::Open made: the file being written, and the file it is to replace
// (when one exists), so that neither is read back as an input of the same run.
struct OpenedOutput {
  FileIdentity written;
  bool replaces = false;
  FileIdentity replaced;
};

// One output on its way to its final place.
class SafeOutput {
 public:
  SafeOutput();
  SafeOutput(const SafeOutput&) = delete;
  SafeOutput& operator=(const SafeOutput&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~SafeOutput();

  // Creates the temporary file beside `target` (a final target, see FinalTarget) and
  // returns the sink that writes to it, and in *written its identity. Returns 0 or an
  // error number. `new_file` says the caller just found no file at `target`: the file
  // is then made with a new file's usual mode at once, and Commit has none to copy.
  int Create(const std::string& target, std::unique_ptr<ByteSink>* sink,
             FileIdentity* written = nullptr, bool new_file = false);
  // Opens the output `name` as a plain creation would, but safely where it can: through
  // a temporary file beside its final target (links followed, and kept) when `name` is
  // missing or a regular file; pending() then says that Commit must put it in place.
  // Written directly, emptied at once as before, are what a rename cannot replace: a
  // device or FIFO, a name of the process's own open files (/dev/stdout, /dev/fd/N), a
  // file with several links, and a writable file in a folder that takes no new file or
  // refuses to have it replaced. Where the plain creation fails (a file that may not be
  // written, a folder, a missing folder), this fails with the same error number, and an
  // existing file is left as it was. Returns 0 or an error number.
  int Open(const std::string& name, std::unique_ptr<ByteSink>* sink,
           OpenedOutput* opened = nullptr);
  // A temporary file waits for Commit.
  bool pending() const { return impl_ != nullptr; }
  // Gives the finished temporary file the mode of the file it replaces (a new file the
  // usual mode) and renames it into place. The sink must be closed. Returns 0 or an
  // error number; on failure the temporary file is removed.
  int Commit();
  void Abandon();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether the standard error stream is a terminal, and its width in columns (80 when
// unknown).
bool StandardErrorIsTerminal();
int StandardErrorColumns();
// Writes all of `text` to standard error, unchecked: messages have nowhere else to go.
void WriteStandardError(const std::string& text);
// Standard output as a byte sink for results; Close does not close it.
std::unique_ptr<ByteSink> StandardOutputSink();
// The progress bar's line that an interrupt should clear, or none.
void SetInterruptClearsLine(bool clears);

}  // namespace vorn

#endif  // VORN_TEXT_OUTPUT_FILES_H_
