// The progress bar of a long run on a terminal: files done, bytes read, the rate. It
// appears only once a run has lasted a moment, so quick runs print nothing.
#ifndef VORN_CLI_BATCH_PROGRESS_H_
#define VORN_CLI_BATCH_PROGRESS_H_

#include <chrono>
#include <cstdint>
#include <string>

namespace vorn {

class BatchProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // `shown` false: a bar that never draws (not a terminal, or -q).
  BatchProgress(bool shown, std::string label, std::size_t files, std::uint64_t bytes);
  ~BatchProgress() { Clear(); }

  // Redraws when due.
  void Update(std::size_t files_done, std::uint64_t bytes_done);
  // Writes message lines above the bar.
  void Print(const std::string& text);
  // Takes the bar off the screen.
  void Clear();

  // The bar's text for a width of `columns`, for tests.
  static std::string Render(const std::string& label, std::size_t files_done,
                            std::size_t files, std::uint64_t bytes_done, std::uint64_t bytes,
                            double seconds, int columns);

 private:
  bool shown_;
  std::string label_;
  std::size_t files_;
  std::uint64_t bytes_;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  bool drawn_ = false;
  std::size_t files_done_ = 0;
  std::uint64_t bytes_done_ = 0;
};

}  // namespace vorn

#endif  // VORN_CLI_BATCH_PROGRESS_H_
