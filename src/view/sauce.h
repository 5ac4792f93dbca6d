// The SAUCE record that art tools append to a display file, after its Ctrl-Z: title,
// author, group, the width the art is drawn for, and flags.
#ifndef VORN_VIEW_SAUCE_H_
#define VORN_VIEW_SAUCE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

constexpr std::size_t kSauceRecordSize = 128;
constexpr std::size_t kSauceCommentSize = 64;
// The most a record and its comment block take: 255 comment lines and "COMNT".
constexpr std::size_t kSauceMaxTail = kSauceRecordSize + 5 + 255 * kSauceCommentSize;

struct SauceRecord {
  bool present = false;
  // CP437 texts, trailing blanks and NULs cut.
  std::string title;
  std::string author;
  std::string group;
  std::string date;  // CCYYMMDD as written
  std::uint32_t file_size = 0;
  std::uint8_t data_type = 0;
  std::uint8_t file_type = 0;
  std::uint16_t info[4] = {};
  std::uint8_t comment_count = 0;
  std::uint8_t flags = 0;
  std::string font;
  std::vector<std::string> comments;
  // Where the record (or its comment block) starts in the file.
  std::uint64_t offset = 0;
  // Why the record cannot be trusted; empty when its fields fit the file. Also set
  // without a record (`present` false) where one is in the file's last bytes but
  // not at its very end.
  std::string problem;

  // The width of character art, 0 when the record gives none.
  int width() const;
  bool ice_colours() const { return (flags & 1) != 0; }
};

// Reads the record from `tail`, the last bytes of a file of `file_size` bytes (at
// most kSauceMaxTail of them are looked at).
SauceRecord ReadSauce(std::string_view tail, std::uint64_t file_size);

}  // namespace vorn

#endif  // VORN_VIEW_SAUCE_H_
