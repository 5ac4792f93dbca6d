// What vorn compile and check see in a source's bytes as they pass, beyond what the
// compiler reads: text after the Ctrl-Z that ends the source, which is copied raw and
// so loses an edit without a word, and a source in UTF-8 read as CP437. The bytes go
// on unchanged; the review only looks.
#ifndef VORN_CLI_SOURCE_BYTES_REVIEW_H_
#define VORN_CLI_SOURCE_BYTES_REVIEW_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diag/diagnostics.h"
#include "text/line_file.h"

namespace vorn {

class SourceBytesReview : public ByteSource {
 public:
  explicit SourceBytesReview(std::unique_ptr<ByteSource> source)
      : source_(std::move(source)) {}

  int Read(char* buffer, std::size_t capacity, std::size_t* count) override;
  int Close() override { return source_->Close(); }

  // The warnings about the bytes read so far, for the file named `file`; `utf8` says
  // whether the source was read as UTF-8. Lines are counted as an editor counts them:
  // each LF ends one.
  std::vector<Warning> Warnings(const std::string& file, bool utf8) const;

  // The same for a whole file's bytes, for tests; `plain` looks at every byte, without
  // the skip of 16-byte blocks that give the review nothing to see.
  static std::vector<Warning> Review(const std::string& bytes, const std::string& file,
                                     bool utf8, bool plain = false);

 private:
  void Look(const char* data, std::size_t size);
  void LookAtEach(const char* data, std::size_t size);
  void LookAtText(unsigned char byte);

  std::unique_ptr<ByteSource> source_;
  bool plain_ = false;
  std::size_t line_ = 1;
  // After the first Ctrl-Z: its line, and what follows it (the record of a display
  // file is at most some 16 KiB; more is kept only up to a bound).
  bool after_end_ = false;
  std::size_t end_line_ = 0;
  std::string rest_;
  std::uint64_t rest_size_ = 0;
  // The UTF-8 reading of the text before the Ctrl-Z.
  bool utf8_valid_ = true;
  int utf8_needed_ = 0;      // continuation bytes still due
  std::uint32_t code_ = 0;   // the character being read
  std::uint32_t lowest_ = 0; // the least value its length may carry
  std::string bytes_;        // its bytes so far
  std::size_t multibyte_ = 0;
  std::size_t picture_line_ = 0;  // of the first box-drawing or control-picture character
  std::string picture_;
  std::uint32_t picture_code_ = 0;
};

}  // namespace vorn

#endif  // VORN_CLI_SOURCE_BYTES_REVIEW_H_
