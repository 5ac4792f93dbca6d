/*
 * Keeps a one-line progress bar on standard error, redrawn in place. Update stores the counts and,
 * at a limited pace, writes the line that Render builds from its arguments alone. Print and Clear
 * wipe a bar that is on the screen before anything else appears there. The flag drawn_ says
 * whether one is, and the interrupt setting is switched along with it.
 */
#include "cli/batch_progress.h"

#include <cstdio>

#include "text/output_files.h"

namespace vorn {
namespace {

constexpr auto kFirstDraw = std::chrono::milliseconds(250);
constexpr auto kRedraw = std::chrono::milliseconds(100);

// Just under 1 MiB still counts in KiB, so 1048575 bytes give "1024 KiB"; 2621440 give "2.5 MiB".
std::string Size(double bytes) {
  char text[32];
  if (bytes < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.0f KiB", bytes / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / (1024 * 1024));
  }
  return text;
}

}  // namespace

BatchProgress::BatchProgress(bool shown, std::string label, std::size_t files,
                             std::uint64_t bytes)
    : shown_(shown), label_(std::move(label)), files_(files), bytes_(bytes),
      start_(Clock::now()), last_draw_(start_) {}

std::string BatchProgress::Render(const std::string& label, std::size_t files_done,
                                  std::size_t files, std::uint64_t bytes_done,
                                  std::uint64_t bytes, double seconds, int columns) {
  char counts[160];
  const double rate = seconds > 0 ? static_cast<double>(bytes_done) / seconds : 0;
  // The total is unknown when the inputs are pipes.
  const std::string total =
      bytes == 0 ? std::string() : "/" + Size(static_cast<double>(bytes < bytes_done ? bytes_done : bytes));
  std::snprintf(counts, sizeof counts, " %zu/%zu files  %s%s  %s/s", files_done, files,
                Size(static_cast<double>(bytes_done)).c_str(), total.c_str(),
                Size(rate).c_str());
  std::string line = label + " [";
  const int fixed = static_cast<int>(line.size() + 1 + std::string(counts).size());
  // The last column stays free, so the line cannot wrap. With 80 columns and 48 fixed characters
  // the bar gets 31; half done fills 15 of them.
  const int width = columns - 1 - fixed;
  if (width >= 10) {
    // Bytes measure a few large files best, the count many small ones.
    double done = files == 0 ? 1 : static_cast<double>(files_done) / files;
    if (bytes > 0) done = static_cast<double>(bytes_done) / bytes;
    // More bytes than announced would make width - filled negative, and so a huge string length.
    if (done > 1) done = 1;
    const int filled = static_cast<int>(done * width);
    line += std::string(filled, '#') + std::string(width - filled, '.');
    line += "]";
  } else {
    line = label;
  }
  line += counts;
  if (static_cast<int>(line.size()) > columns - 1) line.resize(columns > 1 ? columns - 1 : 0);
  return line;
}

void BatchProgress::Update(std::size_t files_done, std::uint64_t bytes_done) {
  files_done_ = files_done;
  bytes_done_ = bytes_done;
  if (!shown_) return;
  const Clock::time_point now = Clock::now();
  // Once Print has wiped the bar, drawn_ is false and the next update need not wait out kRedraw.
  if (now - start_ < kFirstDraw || (drawn_ && now - last_draw_ < kRedraw)) return;
  // The final update draws nothing; a bar already shown stays until Print or Clear.
  if (files_done >= files_) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  // Before the bar appears: a Ctrl-C from then on must find it cleared and unechoed.
  if (!drawn_) SetInterruptClearsLine(true);
  // The erase after the text removes what a longer earlier line left behind.
  WriteStandardError("\r" + Render(label_, files_done, files_, bytes_done, bytes_, seconds,
                                   StandardErrorColumns()) +
                     "\033[K");
  drawn_ = true;
}

void BatchProgress::Print(const std::string& text) {
  if (text.empty()) return;
  if (drawn_) {
    WriteStandardError("\r\033[K" + text);
    drawn_ = false;
    SetInterruptClearsLine(false);
    // Drawn again with the next update.
    last_draw_ = start_;
  } else {
    WriteStandardError(text);
  }
}

void BatchProgress::Clear() {
  if (!drawn_) return;
  WriteStandardError("\r\033[K");
  drawn_ = false;
  SetInterruptClearsLine(false);
}

}  // namespace vorn
