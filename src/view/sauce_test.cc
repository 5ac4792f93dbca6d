/*
 * Puts synthetic files together, some art bytes followed by a 128-byte record, and checks what
 * ReadSauce makes of them. Record builds the SAUCE bytes with PutField and PutLittle, and the
 * tests vary its arguments or patch single bytes to get comments, missing records and false
 * claims.
 */
#include "view/sauce.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

// Replaces as many bytes as the text has, so the record keeps its length and the padding after the
// text.
void PutField(std::string* record, std::size_t offset, std::string_view text) {
  record->replace(offset, text.size(), text);
}

void PutLittle(std::string* record, std::size_t offset, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) (*record)[offset + i] = static_cast<char>(value >> (8 * i));
}

// A record of character art (data type 1) for a file of `data_size` bytes before it.
std::string Record(int width, std::uint32_t data_size, int comments = 0, int flags = 0) {
  // Blank padding here and the NULs in the font field below let the tests cover both kinds that
  // the reader trims. The comments argument sets just the count; the block itself is the caller's
  // to add.
  std::string record(kSauceRecordSize, ' ');
  PutField(&record, 0, "SAUCE00");
  PutField(&record, 7, "Menu");
  PutField(&record, 42, "sysop");
  PutField(&record, 62, "Vorn");
  PutField(&record, 82, "20261220");
  PutLittle(&record, 90, data_size, 4);
  record[94] = 1;
  record[95] = 1;
  PutLittle(&record, 96, width, 2);
  PutLittle(&record, 98, 25, 2);
  PutLittle(&record, 100, 0, 2);
  PutLittle(&record, 102, 0, 2);
  record[104] = static_cast<char>(comments);
  record[105] = static_cast<char>(flags);
  record.replace(106, 22, std::string(22, '\0'));
  PutField(&record, 106, "IBM VGA");
  return record;
}

TEST(ReadSauce, Fields) {
  const std::string file = "art\x1a" + Record(132, 3, 0, 1);
  const SauceRecord sauce = ReadSauce(file, file.size());
  ASSERT_TRUE(sauce.present);
  EXPECT_EQ("", sauce.problem);
  EXPECT_EQ("Menu", sauce.title);
  EXPECT_EQ("sysop", sauce.author);
  EXPECT_EQ("Vorn", sauce.group);
  EXPECT_EQ("20261220", sauce.date);
  EXPECT_EQ("IBM VGA", sauce.font);
  EXPECT_EQ(132, sauce.width());
  EXPECT_TRUE(sauce.ice_colours());
  EXPECT_EQ(4u, sauce.offset);
}

TEST(ReadSauce, Comments) {
  std::string comments = "COMNT" + std::string(64, ' ') + std::string(64, ' ');
  comments.replace(5, 5, "first");
  // The second line starts at 5 + 64 = 69.
  comments.replace(69, 6, "second");
  const std::string file = "art\x1a" + comments + Record(80, 3, 2);
  const SauceRecord sauce = ReadSauce(file, file.size());
  EXPECT_EQ("", sauce.problem);
  ASSERT_EQ(2u, sauce.comments.size());
  EXPECT_EQ("first", sauce.comments[0]);
  EXPECT_EQ("second", sauce.comments[1]);
  EXPECT_EQ(4u, sauce.offset);
}

TEST(ReadSauce, NoRecord) {
  // The last file holds a full-length record whose version reads 01, not 00.
  const std::string kFiles[] = {"", "short", std::string(200, 'x'),
                                "x" + Record(80, 1).replace(5, 2, "01")};
  for (const std::string& file : kFiles) {
    EXPECT_FALSE(ReadSauce(file, file.size()).present);
  }
}

TEST(ReadSauce, FieldsThatLie) {
  std::string wrong_type = Record(80, 3);
  wrong_type[94] = 42;
  // In turn: five comments need 325 bytes and 4 are there; the room is there but no COMNT; the
  // size is beyond the file's 132 bytes; the data type is above 8.
  const struct {
    std::string file;
    const char* problem;
  } kCases[] = {
      {"art\x1a" + Record(80, 3, 5), "comment lines, more than the file holds"},
      {std::string(400, 'x') + Record(80, 3, 2), "no comment block"},
      {"art\x1a" + Record(80, 99999), "larger than the whole file"},
      {"art\x1a" + wrong_type, "data type 42 is unknown"},
  };
  for (const auto& c : kCases) {
    const SauceRecord sauce = ReadSauce(c.file, c.file.size());
    EXPECT_TRUE(sauce.present);
    EXPECT_NE(std::string::npos, sauce.problem.find(c.problem)) << sauce.problem;
    // A record that lies sets nothing.
    EXPECT_EQ(0, sauce.width());
  }
  // A file size a little past the record's start is common in real files, and no lie.
  const std::string file = std::string(100, 'x') + "\x1a" + Record(80, 120);
  // The record claims 120 bytes where 101 come before it, still within the file's 229.
  EXPECT_EQ("", ReadSauce(file, file.size()).problem);
}

}  // namespace
}  // namespace vorn
