// The parts of the console that are the same on every system.
#include "shell/console.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "shell/console_out.h"
#include "shell/progress_hold.h"
#include "text/os_file.h"

namespace vorn {
namespace {

// PC palette order (black, blue, green, cyan, red, magenta, brown, light grey) is not
// the ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kAnsiColourOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

ProgressHold progress;
// A failed write of held dots that its caller could not report; the next console
// write reports it.
int held_error = 0;

constexpr std::array<char, 1024> kDots = [] {
  std::array<char, 1024> dots{};
  for (char& dot : dots) dot = '.';
  return dots;
}();

int WriteDots(std::size_t count) {
  while (count > 0) {
    const std::size_t size = count < kDots.size() ? count : kDots.size();
    if (const int error = WriteConsoleBytes(std::string_view(kDots.data(), size))) {
      return error;
    }
    count -= size;
  }
  return 0;
}

class SystemConsoleOut : public Console {
 public:
  // The conversions' progress is dots; all else they write goes out at once.
  int Write(std::string_view text) override {
    if (!text.empty() && text.find_first_not_of('.') == std::string_view::npos) {
      return HoldProgressDots(text.size());
    }
    return ConsoleWriteText(text);
  }
  int LineEnd() override { return ConsoleWriteText(kConsoleLineEnd); }
  std::unique_ptr<ByteSource> FlushingBeforeReads(std::unique_ptr<ByteSource> source) override {
    return FlushingProgressBeforeReads(std::move(source));
  }
  void SetForeground(int pc_colour) override { vorn::SetForeground(pc_colour); }
  void SetBackground(int pc_colour) override { vorn::SetBackground(pc_colour); }
  int ReadKey() override { return ReadKeyNoEcho(); }
  bool ReadLine(std::string* line) override { return ReadConsoleLine(line); }
};

class ProgressFlushingSource : public ByteSource {
 public:
  explicit ProgressFlushingSource(std::unique_ptr<ByteSource> source)
      : source_(std::move(source)) {}
  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    // A console failure is no failure of this file.
    WriteHeldProgressReportingLater();
    return source_->Read(buffer, capacity, count);
  }
  int Close() override { return source_->Close(); }

 private:
  std::unique_ptr<ByteSource> source_;
};

}  // namespace

bool EnvironmentAllowsColours() {
  const char* const no_colour = std::getenv("NO_COLOR");
  if (no_colour != nullptr && no_colour[0] != '\0') return false;
  const char* const term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::string SgrForPcColour(int pc_colour, bool background) {
  const int ansi = kAnsiColourOfPc[pc_colour & 7];
  const bool bright = (pc_colour & 8) != 0;
  const int number = (background ? 40 : 30) + (bright ? 60 : 0) + ansi;
  return "\x1b[" + std::to_string(number) + "m";
}

int HoldProgressDots(std::size_t count) {
  if (progress.Add(count, ProgressHold::Clock::now()) || held_error != 0) {
    return WriteHeldProgress();
  }
  return 0;
}

int WriteHeldProgress() {
  if (held_error != 0) return std::exchange(held_error, 0);
  const std::size_t count = progress.Take(ProgressHold::Clock::now());
  return count == 0 ? 0 : WriteDots(count);
}

void WriteHeldProgressReportingLater() {
  if (held_error == 0) held_error = WriteHeldProgress();
}

void WriteHeldProgressUnchecked() { (void)WriteDots(progress.TakeAll()); }

std::unique_ptr<ByteSource> FlushingProgressBeforeReads(std::unique_ptr<ByteSource> source) {
  return std::make_unique<ProgressFlushingSource>(std::move(source));
}

TextReader& StandardInput() {
  static TextReader reader(FlushingProgressBeforeReads(StandardInputSource()));
  return reader;
}

void StandardErrorWarnings::Take(const Warning& warning) {
  WriteErrorLine(FormatWarning(warning));
}

void Console::ErrorLine(std::string_view line) { WriteErrorLine(line); }

Console& SystemConsole() {
  static SystemConsoleOut console;
  return console;
}

}  // namespace vorn
