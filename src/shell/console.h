// The console: the only part of the programs that knows terminals exist. Colours are
// the 16 numbers of the PC text palette; on a terminal they become SGR sequences, and
// when standard output is not a terminal, or the user asked for no colour, no colour
// bytes are written at all.
#ifndef VORN_SHELL_CONSOLE_H_
#define VORN_SHELL_CONSOLE_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "shell/io_check.h"
#include "text/line_file.h"

namespace vorn {

// Decides once whether standard output is a terminal, and sets up restoring the
// terminal on every exit, Ctrl-C included. Console writes to a closed pipe fail with
// an error number instead of killing the process.
void PrepareConsole();
bool ConsoleIsTerminal();

// False when the environment asks for text without colours: NO_COLOR set and not
// empty, or TERM=dumb.
bool EnvironmentAllowsColours();

// Console text, written at once: 0 or the error number of the failed write.
int ConsoleWriteText(std::string_view text);
// The platform's console line end.
extern const std::string_view kConsoleLineEnd;
// Console text, written at once; a failure ends the run through the I/O check.
void ConsoleWrite(std::string_view text, IoSite site = site::kConsoleWrite);
// The platform's line end.
void ConsoleLineEnd(IoSite site = site::kConsoleWrite);
void SetForeground(int pc_colour);
void SetBackground(int pc_colour);

// The SGR sequence that shows a PC palette colour as foreground or background.
std::string SgrForPcColour(int pc_colour, bool background);

// One key without echo: a byte, or TextReader::kEndOfInput.
int ReadKeyNoEcho();
// One line with the terminal's own echo and editing; false when standard input had
// no byte left.
bool ReadConsoleLine(std::string* line);

// Standard input as one text reader, shared by the keyboard and by includes that
// read standard input, so that each reads on where the other stopped.
TextReader& StandardInput();

// The progress dots of a conversion, held back and written in larger pieces: once
// 0.1 s has passed since dots were last written, and before any other console text,
// colour, question, warning, runtime error or read of a file, and at the end of the
// process. The bytes are those of one write per dot; only their timing changes.
// Both return 0 or the error number of a failed write, also of one that a read or a
// line on standard error met before and could not report.
int HoldProgressDots(std::size_t count);
int WriteHeldProgress();
// A source whose every read first writes the held dots: a read may wait (a pipe, the
// keyboard), and the dots made so far should not wait with it.
std::unique_ptr<ByteSource> FlushingProgressBeforeReads(std::unique_ptr<ByteSource> source);

// Resets the colours and the terminal mode, after writing any held dots. Safe to call
// twice.
void RestoreConsole();
// For the I/O check's own message: no check, no colour.
void ConsoleWriteUnchecked(std::string_view text);

// For the console's own files. The bytes as they are, without the held dots first;
// returns 0 or an error number. Both are safe in a signal handler.
int WriteConsoleBytes(std::string_view text);
// Whether a write's error number says that the reader of standard output has gone (a
// pipe closed by `head`): the reader took what it wanted, nothing is to be reported.
bool IsClosedPipeError(int error);
void WriteHeldProgressUnchecked();
// Before a line on standard error: the held dots, or their error kept for the next
// console write.
void WriteHeldProgressReportingLater();

// One line on standard error, with the platform's line end, unchecked. When standard
// error shows on the same terminal as standard output and the console's line is open
// (a row of progress dots), the line starts on a new line there; the console's own
// bytes do not change.
void WriteErrorLine(std::string_view line);

}  // namespace vorn

#endif  // VORN_SHELL_CONSOLE_H_
