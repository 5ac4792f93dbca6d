// The terminal of the live view on POSIX systems: the screen goes to standard
// output, keys come from /dev/tty (so that a file on standard input leaves the
// keyboard free), one at a time without echo. Ctrl-C, a hang-up or a kill, and
// Ctrl-Z put the terminal back as it was before the program goes or stops; fg
// takes the view up again.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "text/os_file_posix.h"
#include "view/terminal_view.h"

namespace vorn {
namespace {

// The state the signal handlers read: set up before they are installed.
int tty = -1;
struct termios saved_mode;
struct termios key_mode;
volatile sig_atomic_t in_key_mode = 0;
volatile sig_atomic_t view_shown = 0;
// Set after fg and after a resize: the view is drawn again.
volatile sig_atomic_t continued = 0;
bool alternate = false;
// The bytes that leave the view, and those that take it up again after fg: made
// beforehand, since a handler may only write.
// Room for the status line's row drawn again: 255 cells of a glyph and a colour.
char leave_bytes[16384];
std::size_t leave_size = 0;
char enter_bytes[32];
std::size_t enter_size = 0;

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
struct sigaction previous_actions[4];
struct sigaction previous_stop;
struct sigaction previous_resize;

void WriteRaw(const char* data, std::size_t size) {
  (void)WriteFully(STDOUT_FILENO, data, size);
}

void MakeLeaveBytes(std::string_view tidy) {
  // Colours off, the cursor shown; the screen tidied, or out of the alternate
  // screen.
  std::size_t size = 0;
  const auto add = [&](std::string_view text) {
    if (text.size() > sizeof leave_bytes - size) return;
    std::memcpy(leave_bytes + size, text.data(), text.size());
    size += text.size();
  };
  add("\x1b[0m\x1b[?25h");
  add(alternate ? std::string_view("\x1b[?1049l") : tidy);
  leave_size = size;
}

// Async-signal-safe: also runs in the handlers.
void LeaveView() {
  if (view_shown) {
    view_shown = 0;
    WriteRaw(leave_bytes, leave_size);
  }
  if (in_key_mode) {
    in_key_mode = 0;
    ::tcsetattr(tty, TCSANOW, &saved_mode);
  }
}

void EnterView() {
  if (tty >= 0) {
    struct termios now;
    // The shell may have changed the mode while the job was stopped.
    if (::tcgetattr(tty, &now) == 0) saved_mode = now;
    key_mode = saved_mode;
    key_mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    key_mode.c_cc[VMIN] = 1;
    key_mode.c_cc[VTIME] = 0;
    // Flagged first: a stop that comes between the change and the flag would leave
    // the terminal in key mode while the job is stopped.
    in_key_mode = 1;
    if (::tcsetattr(tty, TCSANOW, &key_mode) != 0) in_key_mode = 0;
  }
  view_shown = 1;
  WriteRaw(enter_bytes, enter_size);
}

void OnEnd(int signal_number) {
  LeaveView();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void OnStop(int signal_number) {
  const int saved_errno = errno;
  LeaveView();
  StopUntilContinued(signal_number, OnStop);
  EnterView();
  continued = 1;
  errno = saved_errno;
}

void OnResize(int) { continued = 1; }

void Catch(int signal_number, void (*handler)(int),
           struct sigaction* previous) {
  ::sigaction(signal_number, nullptr, previous);
  // A background job or nohup keeps ignoring what it was started ignoring.
  if (previous->sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// The scroll key that an escape sequence names (ESC [ A, ESC O A, ESC [ 5 ~ ...),
// from the bytes after its ESC; any other sequence, or ESC alone, is a plain key.
int ScrollKeyOf(std::string_view rest) {
  if (rest.size() < 2 || (rest[0] != '[' && rest[0] != 'O')) return 0x1b;
  const char last = rest.back();
  const std::string_view middle = rest.substr(1, rest.size() - 2);
  switch (last) {
    case 'A': return Terminal::kUp;
    case 'B': return Terminal::kDown;
    case 'H': return Terminal::kHome;
    case 'F': return Terminal::kEnd;
    case '~':
      if (middle == "5") return Terminal::kPageUp;
      if (middle == "6") return Terminal::kPageDown;
      if (middle == "1" || middle == "7") return Terminal::kHome;
      if (middle == "4" || middle == "8") return Terminal::kEnd;
      break;
    default:
      break;
  }
  return 0x1b;
}

class PosixTerminal : public Terminal {
 public:
  ~PosixTerminal() override { Restore(); }

  void Write(std::string_view bytes) override {
    WriteRaw(bytes.data(), bytes.size());
  }

  bool has_keys() const override { return tty >= 0; }

  int WaitKey(int timeout_ms) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (continued) {
        continued = 0;
        return kRedraw;
      }
      int left = -1;
      if (timeout_ms >= 0) {
        left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end -
                                                                  Clock::now())
                .count());
        if (left < 0) return kNoKey;
      }
      struct pollfd wanted = {tty, POLLIN, 0};
      // Without a terminal to read, the time only passes.
      const int ready = ::poll(&wanted, tty >= 0 ? 1 : 0, left);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return kQuit;
      }
      if (ready == 0) return kNoKey;
      unsigned char key = 0;
      const ssize_t got = ::read(tty, &key, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return kQuit;
      // The rest of an arrow or function key's sequence is the same key press:
      // the terminal sends it at once.
      std::string rest;
      for (;;) {
        struct pollfd more = {tty, POLLIN, 0};
        if (::poll(&more, 1, key == 0x1b && rest.empty() ? 20 : 0) <= 0) break;
        char bytes[64];
        const ssize_t count = ::read(tty, bytes, sizeof bytes);
        if (count <= 0) break;
        rest.append(bytes, static_cast<std::size_t>(count));
      }
      if (key == 3)
        return kQuit;  // Ctrl-C, where the terminal sends it as a key
      if (key == 0x1b) return ScrollKeyOf(rest);
      return key;
    }
  }

  void Size(int* width, int* height) override {
    struct winsize size;
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
      *width = size.ws_col;
      *height = size.ws_row;
    }
  }

  void SetExitBytes(std::string_view bytes) override {
    if (bytes == tidy_) return;
    tidy_.assign(bytes);
    // The handlers must not see the bytes half made.
    sigset_t all, before;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &before);
    MakeLeaveBytes(tidy_);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
  }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    LeaveView();
    for (std::size_t i = 0; i < 4; ++i)
      ::sigaction(kSignals[i], &previous_actions[i], nullptr);
    ::sigaction(SIGTSTP, &previous_stop, nullptr);
    ::sigaction(SIGWINCH, &previous_resize, nullptr);
    if (tty >= 0) ::close(tty);
    tty = -1;
  }

 private:
  std::string tidy_;
  bool restored_ = false;
};

}  // namespace

bool OpenTerminal(bool alternate_screen, std::unique_ptr<Terminal>* terminal,
                  std::string* why) {
  (void)why;
  alternate = alternate_screen;
  tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0 && ::tcgetattr(tty, &saved_mode) != 0) {
    ::close(tty);
    tty = -1;
  }
  const char* const enter =
      alternate_screen ? "\x1b[?1049h\x1b[?25l" : "\x1b[?25l";
  enter_size = std::strlen(enter);
  std::memcpy(enter_bytes, enter, enter_size);
  MakeLeaveBytes("");
  for (std::size_t i = 0; i < 4; ++i)
    Catch(kSignals[i], OnEnd, &previous_actions[i]);
  Catch(SIGTSTP, OnStop, &previous_stop);
  Catch(SIGWINCH, OnResize, &previous_resize);
  EnterView();
  *terminal = std::make_unique<PosixTerminal>();
  return true;
}

}  // namespace vorn
