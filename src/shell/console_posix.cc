#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/console.h"
#include "text/os_file_posix.h"
#include "text/output_files.h"

namespace vorn {
namespace {

bool output_is_terminal = false;
bool colours_wanted = false;
bool input_is_terminal = false;
// Standard error shows on the terminal of standard output.
bool error_shares_terminal = false;
// The console's last byte was no line end: a row of progress dots is open.
bool console_line_open = false;
volatile sig_atomic_t colours_changed = 0;
volatile sig_atomic_t terminal_mode_changed = 0;
struct termios saved_mode;
struct termios key_mode;

constexpr char kResetColours[] = "\x1b[0m";

// Only async-signal-safe calls in these three: they also run in the signal handlers.
void RestoreTerminalMode() {
  if (terminal_mode_changed) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    terminal_mode_changed = 0;
  }
}

void RestoreTerminal() {
  RestoreTerminalMode();
  if (colours_changed) {
    colours_changed = 0;
    ssize_t ignored = ::write(STDOUT_FILENO, kResetColours, sizeof kResetColours - 1);
    (void)ignored;
  }
}

// Saves the terminal's mode and reads one key at a time without echo from then on.
void EnterKeyMode() {
  if (::tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
  key_mode = saved_mode;
  key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  key_mode.c_cc[VMIN] = 1;
  key_mode.c_cc[VTIME] = 0;
  terminal_mode_changed = 1;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &key_mode);
}

void OnInterrupt(int signal_number) {
  // The output not yet in place goes; a file it was to replace is kept as it was.
  RemoveUnfinishedOutputs();
  WriteHeldProgressUnchecked();
  RestoreTerminal();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// Ctrl-Z while a key is awaited: give the shell its terminal back, and take key mode
// up again once the job continues.
void OnStop(int signal_number) {
  const int saved_errno = errno;
  const bool in_key_mode = terminal_mode_changed != 0;
  RestoreTerminalMode();
  StopUntilContinued(signal_number, OnStop);
  // The mode to give back next time is the one the shell left, which may have changed
  // meanwhile.
  if (in_key_mode) EnterKeyMode();
  errno = saved_errno;
}

// Installs a handler, unless the signal was ignored when the program started (a
// background job or nohup keeps ignoring it).
void Catch(int signal_number, void (*handler)(int)) {
  struct sigaction previous;
  if (::sigaction(signal_number, nullptr, &previous) == 0 &&
      previous.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

int WriteAll(const char* data, std::size_t size) {
  return WriteFully(STDOUT_FILENO, data, size);
}

void WriteColour(int pc_colour, bool background) {
  if (!colours_wanted) return;
  const std::string sequence = SgrForPcColour(pc_colour, background);
  RestoreTerminalMode();
  IoCheck(WriteHeldProgress(), site::kConsoleWrite);
  colours_changed = 1;
  IoCheck(WriteAll(sequence.data(), sequence.size()), site::kConsoleColour);
}

}  // namespace

void PrepareConsole() {
  output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  colours_wanted = output_is_terminal && EnvironmentAllowsColours();
  input_is_terminal = ::isatty(STDIN_FILENO) == 1;
  struct stat output_info, error_info;
  error_shares_terminal = output_is_terminal && ::isatty(STDERR_FILENO) == 1 &&
                          ::fstat(STDOUT_FILENO, &output_info) == 0 &&
                          ::fstat(STDERR_FILENO, &error_info) == 0 &&
                          output_info.st_rdev == error_info.st_rdev;
  ::signal(SIGPIPE, SIG_IGN);
  for (const int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    Catch(signal_number, OnInterrupt);
  }
  Catch(SIGTSTP, OnStop);
  std::atexit(RestoreConsole);
}

bool ConsoleIsTerminal() { return output_is_terminal; }

const std::string_view kConsoleLineEnd = "\n";

int ConsoleWriteText(std::string_view text) {
  RestoreTerminalMode();
  if (const int error = WriteHeldProgress()) return error;
  return WriteConsoleBytes(text);
}

int WriteConsoleBytes(std::string_view text) {
  if (!text.empty()) console_line_open = text.back() != '\n';
  return WriteAll(text.data(), text.size());
}

bool IsClosedPipeError(int error) { return error == EPIPE; }

void ConsoleWrite(std::string_view text, IoSite site) { IoCheck(ConsoleWriteText(text), site); }

void ConsoleLineEnd(IoSite site) { ConsoleWrite(kConsoleLineEnd, site); }

void SetForeground(int pc_colour) { WriteColour(pc_colour, false); }
void SetBackground(int pc_colour) { WriteColour(pc_colour, true); }

// Key mode stays on from the first key of a question to the next console output, so
// that no key typed between two reads is ever echoed.
int ReadKeyNoEcho() {
  IoCheck(WriteHeldProgress(), site::kConsoleWrite);
  if (input_is_terminal && !terminal_mode_changed) EnterKeyMode();
  int key = TextReader::kEndOfInput;
  const int error = StandardInput().ReadByte(&key);
  if (error != 0) RestoreTerminalMode();
  IoCheck(error, site::kKeyboardKey);
  return key;
}

bool ReadConsoleLine(std::string* line) {
  RestoreTerminalMode();
  IoCheck(WriteHeldProgress(), site::kConsoleWrite);
  bool got_any = false;
  IoCheck(StandardInput().ReadKeyboardLine(line, &got_any), site::kKeyboardLine);
  return got_any;
}

void RestoreConsole() {
  WriteHeldProgressUnchecked();
  RestoreTerminal();
}

void ConsoleWriteUnchecked(std::string_view text) {
  WriteHeldProgressUnchecked();
  (void)WriteConsoleBytes(text);
}

void WriteErrorLine(std::string_view line) {
  WriteHeldProgressReportingLater();
  std::string text;
  if (error_shares_terminal && console_line_open) {
    text += '\n';
    console_line_open = false;
  }
  text.append(line.data(), line.size());
  text += '\n';
  (void)WriteFully(STDERR_FILENO, text.data(), text.size());
}

}  // namespace vorn
