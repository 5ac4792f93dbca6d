// The terminal of the live view on Windows: the console's virtual-terminal mode
// takes the same sequences as a POSIX terminal, and keys come from the
// console's input (CONIN$, so that a file on standard input leaves the keyboard
// free). Ctrl-C puts the console's modes back before the run ends.
#include <windows.h>

#include <chrono>
#include <string>

#include "view/terminal_view.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// The value is the console API's own, for SDK headers that do not define the flag.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace vorn {
namespace {

HANDLE output = INVALID_HANDLE_VALUE;
HANDLE input = INVALID_HANDLE_VALUE;
DWORD saved_output_mode = 0;
DWORD saved_input_mode = 0;
bool alternate = false;
// 1 while the view's sequences are in force. LeaveView swaps it to 0, so when the main thread and
// the control thread both get there, only the first one tidies up.
volatile LONG view_shown = 0;
// What tidies the screen on the way out; the control thread reads it on Ctrl-C.
SRWLOCK tidy_lock = SRWLOCK_INIT;
std::string tidy_bytes;

void WriteRaw(const char* data, std::size_t size) {
  while (size > 0) {
    // WriteFile may take fewer bytes than offered, so the loop goes on from where it stopped. A
    // failure, or a write that puts nothing, ends it quietly instead of spinning.
    DWORD put = 0;
    if (!WriteFile(output, data, static_cast<DWORD>(size), &put, nullptr) ||
        put == 0)
      return;
    data += put;
    size -= put;
  }
}

// Also runs on the console's control thread, on Ctrl-C.
void LeaveView() {
  if (InterlockedExchange(&view_shown, 0) == 0) return;
  std::string bytes = "\x1b[0m\x1b[?25h";
  if (alternate) {
    bytes += "\x1b[?1049l";
  } else {
    // SetExitBytes may be assigning the string on another thread while this runs on the control
    // thread.
    AcquireSRWLockShared(&tidy_lock);
    bytes += tidy_bytes;
    ReleaseSRWLockShared(&tidy_lock);
  }
  WriteRaw(bytes.data(), bytes.size());
  // The bytes go out first: with the saved mode back, the console may no longer read them as
  // sequences.
  SetConsoleMode(output, saved_output_mode);
  if (input != INVALID_HANDLE_VALUE) SetConsoleMode(input, saved_input_mode);
}

BOOL WINAPI OnControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    LeaveView();
    ExitProcess(STATUS_CONTROL_C_EXIT);
  }
  // For the other events, such as closing the window, the screen is tidied and FALSE passes the
  // event on to the next handler.
  LeaveView();
  return FALSE;
}

class ConsoleTerminal : public Terminal {
 public:
  ~ConsoleTerminal() override { Restore(); }

  void Write(std::string_view bytes) override {
    WriteRaw(bytes.data(), bytes.size());
  }

  bool has_keys() const override { return input != INVALID_HANDLE_VALUE; }

  int WaitKey(int timeout_ms) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      DWORD left = INFINITE;
      if (timeout_ms >= 0) {
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(end -
                                                                  Clock::now())
                .count();
        // The cast cuts toward zero, so a timeout of 0 that is a few microseconds past its end
        // gives 0, not a negative number, and the input is still polled once. Records skipped by a
        // continue come back here and use up the same deadline.
        if (ms < 0) return kNoKey;
        left = static_cast<DWORD>(ms);
      }
      if (input == INVALID_HANDLE_VALUE) {
        // Without a keyboard an endless wait could not end, so it counts as quitting; a timed wait
        // sleeps its time out.
        if (left == INFINITE) return kQuit;
        Sleep(left);
        return kNoKey;
      }
      const DWORD waited = WaitForSingleObject(input, left);
      if (waited == WAIT_TIMEOUT) return kNoKey;
      if (waited != WAIT_OBJECT_0) return kQuit;
      INPUT_RECORD record;
      DWORD count = 0;
      if (!ReadConsoleInputW(input, &record, 1, &count)) return kQuit;
      if (count == 0 || record.EventType != KEY_EVENT ||
          !record.Event.KeyEvent.bKeyDown) {
        continue;
      }
      const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
      // Shift, Ctrl and Alt alone are no key press.
      if (key.wVirtualKeyCode == VK_SHIFT ||
          key.wVirtualKeyCode == VK_CONTROL || key.wVirtualKeyCode == VK_MENU) {
        continue;
      }
      switch (key.wVirtualKeyCode) {
        case VK_UP: return kUp;
        case VK_DOWN: return kDown;
        case VK_PRIOR: return kPageUp;
        case VK_NEXT: return kPageDown;
        case VK_HOME: return kHome;
        case VK_END: return kEnd;
        default: break;
      }
      // q gives 113, while a character past ASCII, such as 233, and a key without a character both
      // give 0.
      const wchar_t character = key.uChar.UnicodeChar;
      if (character == 3) return kQuit;
      return character != 0 && character < 128 ? static_cast<int>(character)
                                               : 0;
    }
  }

  // The window's edges are inclusive, hence the added 1: Left 0 and Right 79 make 80 columns. On
  // failure both values stay as the caller set them.
  void Size(int* width, int* height) override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(output, &info)) {
      *width = info.srWindow.Right - info.srWindow.Left + 1;
      *height = info.srWindow.Bottom - info.srWindow.Top + 1;
    }
  }

  void SetExitBytes(std::string_view bytes) override {
    AcquireSRWLockExclusive(&tidy_lock);
    tidy_bytes.assign(bytes.data(), bytes.size());
    ReleaseSRWLockExclusive(&tidy_lock);
  }

  void Restore() override {
    // The destructor calls this again after an explicit Restore, and the flag makes the second
    // call do nothing. LeaveView has to come before CloseHandle, since it sets the input's mode
    // through that handle.
    if (restored_) return;
    restored_ = true;
    LeaveView();
    SetConsoleCtrlHandler(OnControlEvent, FALSE);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    input = INVALID_HANDLE_VALUE;
  }

 private:
  bool restored_ = false;
};

}  // namespace

bool OpenTerminal(bool alternate_screen, std::unique_ptr<Terminal>* terminal,
                  std::string* why) {
  alternate = alternate_screen;
  output = GetStdHandle(STD_OUTPUT_HANDLE);
  // GetConsoleMode fails when the output is not a console, for example a file. Neither the input
  // nor the control handler is set up yet, so this return leaves nothing of theirs to undo.
  if (!GetConsoleMode(output, &saved_output_mode) ||
      !SetConsoleMode(output, saved_output_mode | ENABLE_PROCESSED_OUTPUT |
                                  ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    *why =
        "this console takes no virtual-terminal sequences (Windows 10 or later "
        "has them); "
        "use --text or --html";
    return false;
  }
  input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  if (input != INVALID_HANDLE_VALUE &&
      GetConsoleMode(input, &saved_input_mode)) {
    // Keys one at a time, without echo; Ctrl-C still comes as the console's
    // event.
    SetConsoleMode(input, ENABLE_PROCESSED_INPUT);
  } else if (input != INVALID_HANDLE_VALUE) {
    // A handle whose mode cannot be read is dropped, so that has_keys is false and LeaveView does
    // not put back a mode that was not saved.
    CloseHandle(input);
    input = INVALID_HANDLE_VALUE;
  }
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
  const char* const enter =
      alternate_screen ? "\x1b[?1049h\x1b[?25l" : "\x1b[?25l";
  WriteRaw(enter, std::char_traits<char>::length(enter));
  // Set once the opening sequence is out; while it is 0, LeaveView does nothing.
  view_shown = 1;
  *terminal = std::make_unique<ConsoleTerminal>();
  return true;
}

}  // namespace vorn
