// The console on Windows. Colours go through SetConsoleTextAttribute, whose attribute
// byte is the PC palette itself (foreground | background << 4), so no mapping is
// needed; when standard output is no console (a pipe, a file), or NO_COLOR or
// TERM=dumb asks for none, nothing but the text is written. All console output goes
// through WriteFile on the standard output handle, which never translates line ends.
#include <conio.h>
#include <windows.h>

#include <cstdlib>

#include "shell/console.h"
#include "text/os_file.h"
#include "text/output_files.h"

namespace vorn {
namespace {

bool output_is_console = false;
bool colours_wanted = false;
bool input_is_console = false;
// Standard error shows in the console window of standard output.
bool error_shares_console = false;
// The console's last byte was no line end: a row of progress dots is open.
bool console_line_open = false;
WORD original_attributes = 0x07;
WORD current_attributes = 0x07;
volatile LONG colours_changed = 0;
DWORD original_input_mode = 0;

// Asked for on every use, so that the I/O check can write before PrepareConsole ran.
HANDLE OutputHandle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

// Also runs on the console's control thread, on Ctrl-C.
void RestoreColours() {
  if (InterlockedExchange(&colours_changed, 0) != 0) {
    SetConsoleTextAttribute(OutputHandle(), original_attributes);
  }
}

// Ctrl-C and Ctrl-Break end the run here, with the status of a run that Ctrl-C ended,
// as the default handler does on Windows (under wine that one exits with 0). Closing
// the window, logging off and shutting down are left to the default handler.
BOOL WINAPI OnControlEvent(DWORD event) {
  // The output not yet in place goes; a file it was to replace is kept as it was.
  RemoveUnfinishedOutputs();
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    RestoreConsole();
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  WriteHeldProgressUnchecked();
  RestoreColours();
  return FALSE;
}

int WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!WriteFile(OutputHandle(), data, chunk, &put, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    if (put == 0) return kErrorShortWrite;
    data += put;
    size -= put;
  }
  return 0;
}

void SetAttributes(WORD attributes) {
  if (!colours_wanted) return;
  // The held dots are shown in the colours they were made in.
  IoCheck(WriteHeldProgress(), site::kConsoleWrite);
  current_attributes = attributes;
  InterlockedExchange(&colours_changed, 1);
  if (!SetConsoleTextAttribute(OutputHandle(), attributes)) {
    FailIoCheck(static_cast<int>(GetLastError()), site::kConsoleColour);
  }
}

}  // namespace

void PrepareConsole() {
  const HANDLE output = OutputHandle();
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  output_is_console =
      GetConsoleMode(output, &mode) && GetConsoleScreenBufferInfo(output, &info);
  if (output_is_console) {
    original_attributes = info.wAttributes;
    current_attributes = info.wAttributes;
  }
  colours_wanted = output_is_console && EnvironmentAllowsColours();
  input_is_console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
  // A key is read in a console mode of its own; Ctrl-C during that read must not
  // leave the console in it.
  if (input_is_console) original_input_mode = mode;
  error_shares_console =
      output_is_console && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  std::atexit(RestoreConsole);
}

bool ConsoleIsTerminal() { return output_is_console; }

const std::string_view kConsoleLineEnd = "\r\n";

int ConsoleWriteText(std::string_view text) {
  if (const int error = WriteHeldProgress()) return error;
  return WriteConsoleBytes(text);
}

int WriteConsoleBytes(std::string_view text) {
  if (!text.empty()) console_line_open = text.back() != '\n';
  return WriteAll(text.data(), text.size());
}

bool IsClosedPipeError(int error) {
  // Windows says ERROR_NO_DATA for a pipe whose reader closed it; wine says that no
  // process is on the other end.
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
         error == ERROR_PIPE_NOT_CONNECTED;
}

void ConsoleWrite(std::string_view text, IoSite site) { IoCheck(ConsoleWriteText(text), site); }

void ConsoleLineEnd(IoSite site) { ConsoleWrite(kConsoleLineEnd, site); }

void SetForeground(int pc_colour) {
  SetAttributes(static_cast<WORD>((current_attributes & 0xF0) | (pc_colour & 0x0F)));
}

void SetBackground(int pc_colour) {
  SetAttributes(
      static_cast<WORD>((current_attributes & 0x0F) | ((pc_colour & 0x0F) << 4)));
}

int ReadKeyNoEcho() {
  IoCheck(WriteHeldProgress(), site::kConsoleWrite);
  if (!input_is_console) {
    int key = TextReader::kEndOfInput;
    IoCheck(StandardInput().ReadByte(&key), site::kKeyboardKey);
    return key;
  }
  for (;;) {
    const int key = _getch();
    // _getch reads Ctrl-C as a key; end the run as Ctrl-C does everywhere else.
    if (key == 3) {
      RestoreConsole();
      ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    // A function or arrow key comes as a prefix and a second code; neither is a key
    // the questions could accept (the second code of Alt+2 is 'y').
    if (key == 0 || key == 0xE0) {
      _getch();
      continue;
    }
    return key;
  }
}

// A console in its usual mode cooks the line itself (echo, editing, Enter as CR LF),
// so the same reader serves the console and redirected input.
bool ReadConsoleLine(std::string* line) {
  IoCheck(WriteHeldProgress(), site::kConsoleWrite);
  bool got_any = false;
  IoCheck(StandardInput().ReadKeyboardLine(line, &got_any), site::kKeyboardLine);
  return got_any;
}

void RestoreConsole() {
  WriteHeldProgressUnchecked();
  RestoreColours();
  if (input_is_console) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), original_input_mode);
}

void ConsoleWriteUnchecked(std::string_view text) {
  WriteHeldProgressUnchecked();
  (void)WriteConsoleBytes(text);
}

void WriteErrorLine(std::string_view line) {
  WriteHeldProgressReportingLater();
  std::string text;
  if (error_shares_console && console_line_open) {
    text += "\r\n";
    console_line_open = false;
  }
  text.append(line.data(), line.size());
  text += "\r\n";
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  const char* data = text.data();
  DWORD left = static_cast<DWORD>(text.size());
  while (left > 0) {
    DWORD put = 0;
    if (!WriteFile(error, data, left, &put, nullptr) || put == 0) return;
    data += put;
    left -= put;
  }
}

}  // namespace vorn
