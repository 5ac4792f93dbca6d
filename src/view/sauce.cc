/*
 * Decodes the fixed-layout record at the very end of a file's last bytes, and the comment block
 * that may stand before it. ReadSauce checks the marker first, then fills the fields by offset,
 * then tests them against the file. A record that fails a test keeps its fields but carries
 * `problem`, which makes width() give 0. Without a marker in the right place, a search of the tail
 * only explains what was found.
 */
#include "view/sauce.h"

namespace vorn {
namespace {

// Trims from the right only, so blanks at the start or inside a text stay; a field of nothing but
// blanks and NULs becomes empty.
std::string Field(std::string_view record, std::size_t offset, std::size_t size) {
  std::string_view text = record.substr(offset, size);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  return std::string(text);
}

// Goes from the last byte to the first, so bytes 50 00 (hex) give 80. The unsigned cast keeps a
// byte above 7F from being sign-extended over the higher bits.
std::uint32_t Little(std::string_view record, std::size_t offset, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(record[offset + i]);
  }
  return value;
}

constexpr std::uint8_t kCharacterData = 1;
constexpr std::uint8_t kLastDataType = 8;

// A record that is there but not where the file's end says: cut short by a copy
// that stopped early, or followed by bytes that some tool added. Only after an end
// of file (Ctrl-Z), where art tools put it: art whose text reads SAUCE00 has none.
void FindMisplacedRecord(std::string_view tail, SauceRecord* sauce) {
  const std::size_t at = tail.rfind("SAUCE00");
  if (at == std::string_view::npos || tail.substr(0, at).find('\x1a') == std::string_view::npos) {
    return;
  }
  const std::size_t after = tail.size() - at;
  // With 100 bytes left from the marker the record is cut short; with 130 it ends 2 bytes too
  // early. Exactly 128 cannot occur here, since ReadSauce would have accepted that record.
  if (after < kSauceRecordSize) {
    sauce->problem = "is cut short: " + std::to_string(after) + " of its " +
                     std::to_string(kSauceRecordSize) + " bytes are there";
  } else {
    sauce->problem = "ends " + std::to_string(after - kSauceRecordSize) +
                     " bytes before the end of the file, where it belongs";
  }
}

}  // namespace

int SauceRecord::width() const {
  if (!present || !problem.empty() || data_type != kCharacterData) return 0;
  return info[0];
}

SauceRecord ReadSauce(std::string_view tail, std::uint64_t file_size) {
  SauceRecord sauce;
  if (tail.size() > kSauceMaxTail) tail = tail.substr(tail.size() - kSauceMaxTail);
  // The size test must come first: on a shorter tail the subtraction would wrap and substr would
  // throw.
  if (tail.size() < kSauceRecordSize ||
      tail.substr(tail.size() - kSauceRecordSize, 7) != "SAUCE00") {
    FindMisplacedRecord(tail, &sauce);
    return sauce;
  }
  const std::string_view record = tail.substr(tail.size() - kSauceRecordSize);
  sauce.present = true;
  sauce.title = Field(record, 7, 35);
  sauce.author = Field(record, 42, 20);
  sauce.group = Field(record, 62, 20);
  sauce.date = Field(record, 82, 8);
  sauce.file_size = Little(record, 90, 4);
  sauce.data_type = static_cast<std::uint8_t>(record[94]);
  sauce.file_type = static_cast<std::uint8_t>(record[95]);
  for (int i = 0; i < 4; ++i) {
    sauce.info[i] = static_cast<std::uint16_t>(Little(record, 96 + 2 * i, 2));
  }
  sauce.comment_count = static_cast<std::uint8_t>(record[104]);
  sauce.flags = static_cast<std::uint8_t>(record[105]);
  sauce.font = Field(record, 106, 22);
  // Counted from the whole file's size, because `tail` may hold only its last part.
  sauce.offset = file_size - kSauceRecordSize;

  if (sauce.comment_count > 0) {
    // Two comment lines make a block of 5 + 2 * 64 = 133 bytes.
    const std::size_t block = 5 + sauce.comment_count * kSauceCommentSize;
    if (tail.size() < kSauceRecordSize + block) {
      sauce.problem = "it announces " + std::to_string(sauce.comment_count) +
                      " comment lines, more than the file holds before it";
    } else {
      const std::string_view comments =
          tail.substr(tail.size() - kSauceRecordSize - block, block);
      if (comments.substr(0, 5) != "COMNT") {
        sauce.problem = "it announces " + std::to_string(sauce.comment_count) +
                        " comment lines, but no comment block is there";
      } else {
        for (std::size_t i = 0; i < sauce.comment_count; ++i) {
          sauce.comments.push_back(Field(comments, 5 + i * kSauceCommentSize,
                                         kSauceCommentSize));
        }
        // Moves back only once the block's marker is confirmed; otherwise the offset stays at the
        // record itself.
        sauce.offset -= block;
      }
    }
  }
  // The first problem found is kept, so the later checks run only while there is none.
  if (sauce.problem.empty() && sauce.file_size > file_size) {
    sauce.problem = "its file size " + std::to_string(sauce.file_size) +
                    " is larger than the whole file (" + std::to_string(file_size) + ")";
  }
  if (sauce.problem.empty() && sauce.data_type > kLastDataType) {
    sauce.problem = "its data type " + std::to_string(sauce.data_type) + " is unknown";
  }
  return sauce;
}

}  // namespace vorn
