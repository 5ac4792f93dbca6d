#include "text/line_file.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

using Lines = std::vector<std::string>;

// Every line a reader delivers until it reports the end, reading `data` in chunks.
Lines ReadAllLines(const std::string& data, std::size_t chunk,
                   LineEndRule rule = LineEndRule::kCr) {
  TextReader reader(std::make_unique<MemorySource>(data, chunk));
  reader.SetLineEndRule(rule);
  Lines lines;
  for (;;) {
    bool at_end = false;
    EXPECT_EQ(0, reader.AtEnd(&at_end));
    if (at_end) break;
    std::string line;
    EXPECT_EQ(0, reader.ReadLine(&line));
    lines.push_back(line);
  }
  return lines;
}

// The same through ReadLineView, each line marked "$" when it ended at a line end.
Lines ViewAllLines(const std::string& data, std::size_t chunk, LineEndRule rule) {
  TextReader reader(std::make_unique<MemorySource>(data, chunk));
  reader.SetLineEndRule(rule);
  Lines lines;
  std::string spill;
  for (;;) {
    bool at_end = false;
    EXPECT_EQ(0, reader.AtEnd(&at_end));
    if (at_end) break;
    std::string_view line;
    EXPECT_EQ(0, reader.ReadLineView(&line, &spill));
    lines.push_back(std::string(line) + (reader.LineEnded() ? "$" : ""));
  }
  return lines;
}

// Chunk sizes that put a buffer boundary at every position of short inputs.
constexpr std::size_t kChunks[] = {1, 2, 3, 5, TextReader::kBufferSize};

TEST(TextReader, LineEndsAndFileEnd) {
  const struct {
    std::string data;
    Lines lines;
  } kCases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\r\r\n", {"a", ""}},
      // A bare LF is an ordinary byte.
      {"a\nb\r\n", {"a\nb"}},
      {"\n", {"\n"}},
      {"a\r\n\n", {"a", "\n"}},
      {"a\n\rb", {"a\n", "b"}},
      // The last line needs no line end.
      {"ab", {"ab"}},
      {"a\r\nb", {"a", "b"}},
      // Ctrl-Z ends the file; nothing after it is read.
      {"\x1a", {}},
      {"\x1a" "a\r\n", {}},
      {"a\x1a" "b\r\nc\r\n", {"a"}},
      {"a\r\n\x1a" "b", {"a"}},
      {"a\r\n\x1a\n", {"a"}},
      {"a\r\x1a\n", {"a"}},
      // An LF right after a Ctrl-Z is not taken for the end of a line before it.
      {"a\x1a\nb", {"a"}},
      // Every other byte value is text.
      {std::string("\0\x01\x7f\xff", 4) + "\r\n", {std::string("\0\x01\x7f\xff", 4)}},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : kChunks) {
      SCOPED_TRACE(testing::PrintToString(c.data) + " in chunks of " +
                   std::to_string(chunk));
      EXPECT_EQ(c.lines, ReadAllLines(c.data, chunk));
    }
  }
}

TEST(TextReader, CrLfRuleEndsLinesOnlyAtCrLf) {
  // Each line as read, "$" after one that ended at a line end.
  const struct {
    std::string data;
    Lines by_cr_lf;
    Lines by_cr;
  } kCases[] = {
      {"", {}, {}},
      {"a\r\nb\r\n", {"a$", "b$"}, {"a$", "b$"}},
      // A bare CR is a byte of its line.
      {"a\rb\r\n", {"a\rb$"}, {"a$", "b$"}},
      {"abcdef\rXY\r\n", {"abcdef\rXY$"}, {"abcdef$", "XY$"}},
      {"a\r", {"a\r"}, {"a$"}},
      {"\r", {"\r"}, {"$"}},
      {"\r\r", {"\r\r"}, {"$", "$"}},
      {"a\r\r\n", {"a\r$"}, {"a$", "$"}},
      {"a\r\r\r\nb", {"a\r\r$", "b"}, {"a$", "$", "$", "b"}},
      {"\r\n", {"$"}, {"$"}},
      {"\r\n\r\n", {"$", "$"}, {"$", "$"}},
      // A bare LF is a byte too, also right after a line end.
      {"a\nb\r\n", {"a\nb$"}, {"a\nb$"}},
      {"a\r\n\n", {"a$", "\n"}, {"a$", "\n"}},
      {"\n\r\n", {"\n$"}, {"\n$"}},
      {"a\n\rb", {"a\n\rb"}, {"a\n$", "b"}},
      {"a\r\n\rb", {"a$", "\rb"}, {"a$", "$", "b"}},
      // The last line needs no line end, and keeps it apart from one that has it.
      {"ab", {"ab"}, {"ab"}},
      {"a\r\nb", {"a$", "b"}, {"a$", "b"}},
      // Ctrl-Z ends the file, also right after a bare CR.
      {"\x1a", {}, {}},
      {"a\r\n\x1a" "b", {"a$"}, {"a$"}},
      {"a\x1a\r\n", {"a"}, {"a"}},
      {"a\r\x1a\n", {"a\r"}, {"a$"}},
      {"a\rb\x1a" "c\r\n", {"a\rb"}, {"a$", "b"}},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : kChunks) {
      SCOPED_TRACE(testing::PrintToString(c.data) + " in chunks of " +
                   std::to_string(chunk));
      EXPECT_EQ(c.by_cr_lf, ViewAllLines(c.data, chunk, LineEndRule::kCrLf));
      EXPECT_EQ(c.by_cr, ViewAllLines(c.data, chunk, LineEndRule::kCr));
      Lines plain = c.by_cr_lf;
      for (std::string& line : plain) {
        if (!line.empty() && line.back() == '$') line.pop_back();
      }
      EXPECT_EQ(plain, ReadAllLines(c.data, chunk, LineEndRule::kCrLf));
    }
  }
}

TEST(TextReader, LfRuleEndsLinesAtEveryLf) {
  // Each line as read, "$" after one that ended at a line end; and where each line
  // starts as an editor counts lines.
  const struct {
    std::string data;
    Lines lines;
    std::vector<std::uint64_t> feeds_before;
  } kCases[] = {
      {"a\nb\n", {"a$", "b$"}, {0, 1}},
      {"a\r\nb\nc", {"a$", "b$", "c"}, {0, 1, 2}},
      {"\n\n", {"$", "$"}, {0, 1}},
      {"a\n\r\nb", {"a$", "$", "b"}, {0, 1, 2}},
      // A bare CR stays a byte of its line.
      {"a\rb\nc\r", {"a\rb$", "c\r"}, {0, 1}},
      {"a\r\r\n", {"a\r$"}, {0}},
      // Ctrl-Z still ends the file.
      {"a\n\x1a" "b\n", {"a$"}, {0}},
      {"a\x1a\n", {"a"}, {0}},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : kChunks) {
      SCOPED_TRACE(testing::PrintToString(c.data) + " in chunks of " +
                   std::to_string(chunk));
      EXPECT_EQ(c.lines, ViewAllLines(c.data, chunk, LineEndRule::kCrLfOrLf));
      TextReader reader(std::make_unique<MemorySource>(c.data, chunk));
      reader.SetLineEndRule(LineEndRule::kCrLfOrLf);
      std::vector<std::uint64_t> feeds;
      for (;;) {
        bool at_end = false;
        ASSERT_EQ(0, reader.AtEnd(&at_end));
        if (at_end) break;
        std::string line;
        ASSERT_EQ(0, reader.ReadLine(&line));
        feeds.push_back(reader.LineEndFeeds());
      }
      EXPECT_EQ(c.feeds_before, feeds);
    }
  }
  // A CR LF split by the end of a buffer load is one line end.
  const std::string first(TextReader::kBufferSize - 1, 'x');
  EXPECT_EQ((Lines{first + "$", "next"}),
            ViewAllLines(first + "\r\nnext", TextReader::kBufferSize, LineEndRule::kCrLfOrLf));
}

TEST(TextReader, CrLfRuleFindsALineEndSplitByTheBufferEnd) {
  // The CR last in the first buffer load, the LF first in the next; and a bare CR there.
  const std::string first(TextReader::kBufferSize - 1, 'x');
  for (const std::size_t chunk : {TextReader::kBufferSize, TextReader::kBufferSize - 1}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ((Lines{first + "$", "next"}),
              ViewAllLines(first + "\r\nnext", chunk, LineEndRule::kCrLf));
    EXPECT_EQ((Lines{first + "\rnext$"}),
              ViewAllLines(first + "\rnext\r\n", chunk, LineEndRule::kCrLf));
    EXPECT_EQ((Lines{first + "\r"}), ViewAllLines(first + "\r", chunk, LineEndRule::kCrLf));
    EXPECT_EQ((Lines{first + "\r"}),
              ViewAllLines(first + "\r\x1a" "tail", chunk, LineEndRule::kCrLf));
  }
}

TEST(TextReader, LineFarLongerThanTheBufferIsReadWhole) {
  const std::string long_line(3 * TextReader::kBufferSize + 17, 'x');
  const Lines lines = ReadAllLines(long_line + "\r\nend\r\n", TextReader::kBufferSize);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(long_line, lines[0]);
  EXPECT_EQ("end", lines[1]);
}

TEST(TextReader, CrLfSplitByTheBufferEndIsOneLineEnd) {
  // The CR is the last byte of the first buffer load, the LF the first of the next.
  const std::string first(TextReader::kBufferSize - 1, 'x');
  const Lines lines = ReadAllLines(first + "\r\nnext", TextReader::kBufferSize);
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ(first, lines[0]);
  EXPECT_EQ("next", lines[1]);
}

TEST(TextReader, CtrlZStaysTheEnd) {
  TextReader reader(std::make_unique<MemorySource>("a\x1a" "b", 1));
  std::string line;
  ASSERT_EQ(0, reader.ReadLine(&line));
  EXPECT_EQ("a", line);
  for (int i = 0; i < 2; ++i) {
    bool at_end = false;
    ASSERT_EQ(0, reader.AtEnd(&at_end));
    EXPECT_TRUE(at_end);
  }
}

TEST(TextReader, ClosedOrUnopenedReaderFails) {
  TextReader unopened;
  std::string line;
  bool at_end = false;
  EXPECT_EQ(kErrorNotOpenForReading, unopened.ReadLine(&line));
  EXPECT_EQ(kErrorNotOpenForReading, unopened.AtEnd(&at_end));
  EXPECT_EQ(kErrorNotOpen, unopened.Close());

  TextReader reader(std::make_unique<MemorySource>("a\r\n"));
  EXPECT_EQ(0, reader.Close());
  EXPECT_EQ(kErrorNotOpenForReading, reader.ReadLine(&line));
  EXPECT_EQ(kErrorNotOpen, reader.Close());
}

struct KeyboardLine {
  std::string text;
  bool got_any;
  bool operator==(const KeyboardLine& other) const {
    return text == other.text && got_any == other.got_any;
  }
};

void PrintTo(const KeyboardLine& line, std::ostream* out) {
  *out << testing::PrintToString(line.text) << (line.got_any ? "" : " (nothing left)");
}

// Keyboard lines read until one reports that nothing was left, and that one too.
std::vector<KeyboardLine> ReadKeyboardLines(const std::string& data, std::size_t chunk) {
  TextReader reader(std::make_unique<MemorySource>(data, chunk));
  std::vector<KeyboardLine> lines;
  for (;;) {
    KeyboardLine line{"", false};
    EXPECT_EQ(0, reader.ReadKeyboardLine(&line.text, &line.got_any));
    lines.push_back(line);
    if (!line.got_any || lines.size() > 10) break;
  }
  return lines;
}

TEST(TextReader, KeyboardLines) {
  const KeyboardLine kNothing{"", false};
  const struct {
    std::string data;
    std::vector<KeyboardLine> lines;
  } kCases[] = {
      {"", {kNothing}},
      {"a\nb\rc\r\nd", {{"a", true}, {"b", true}, {"c", true}, {"d", true}, kNothing}},
      {"\n", {{"", true}, kNothing}},
      {"\r\n\r\n", {{"", true}, {"", true}, kNothing}},
      {"\n\r", {{"", true}, {"", true}, kNothing}},
      {"in file.ans\r\n", {{"in file.ans", true}, kNothing}},
  };
  for (const auto& c : kCases) {
    for (const std::size_t chunk : kChunks) {
      SCOPED_TRACE(testing::PrintToString(c.data) + " in chunks of " +
                   std::to_string(chunk));
      EXPECT_EQ(c.lines, ReadKeyboardLines(c.data, chunk));
    }
  }
}

TEST(TextReader, KeysAndLinesShareOneStream) {
  // A dialogue: a name ended by CR LF, a key, then text lines read as a file.
  TextReader reader(std::make_unique<MemorySource>("name\r\nyq\r\nrest\r\n", 1));
  std::string line;
  bool got_any = false;
  ASSERT_EQ(0, reader.ReadKeyboardLine(&line, &got_any));
  EXPECT_EQ("name", line);
  int key = 0;
  ASSERT_EQ(0, reader.ReadByte(&key));
  EXPECT_EQ('y', key);  // the LF of the CR LF is not taken for a key
  ASSERT_EQ(0, reader.ReadByte(&key));
  EXPECT_EQ('q', key);
  ASSERT_EQ(0, reader.ReadByte(&key));
  EXPECT_EQ('\r', key);
  ASSERT_EQ(0, reader.ReadByte(&key));
  EXPECT_EQ('\n', key);
  ASSERT_EQ(0, reader.ReadLine(&line));
  EXPECT_EQ("rest", line);
  ASSERT_EQ(0, reader.ReadByte(&key));
  EXPECT_EQ(TextReader::kEndOfInput, key);
}

std::string WrittenBy(const Lines& lines, std::size_t buffer_size = TextWriter::kBufferSize) {
  std::string out;
  TextWriter writer(std::make_unique<StringSink>(&out), buffer_size);
  for (const std::string& line : lines) EXPECT_EQ(0, writer.WriteLine(line));
  EXPECT_EQ(0, writer.Close());
  return out;
}

// Writer buffers that put a buffer end at every position of short lines.
constexpr std::size_t kWriterSizes[] = {1, 2, 3, 17, 64, TextWriter::kBufferSize};

TEST(TextWriter, EveryLineEndsInCrLf) {
  EXPECT_EQ("", WrittenBy({}));
  EXPECT_EQ("\r\n", WrittenBy({""}));
  EXPECT_EQ("a\r\n\r\nb\r\n", WrittenBy({"a", "", "b"}));
  // Bytes inside a line are written as they are, a bare LF included.
  EXPECT_EQ(std::string("a\nb\0\xff\r\n", 7), WrittenBy({std::string("a\nb\0\xff", 5)}));
}

TEST(TextWriter, LinesPastTheBufferAreWrittenWholeAndInOrder) {
  const std::string long_line(2 * TextWriter::kBufferSize + 3, 'y');
  Lines lines;
  std::string expected;
  for (int i = 0; i < 40000; ++i) {
    lines.push_back("ab");
    expected += "ab\r\n";
  }
  lines.push_back(long_line);
  expected += long_line + "\r\n";
  lines.push_back("z");
  expected += "z\r\n";
  for (const std::size_t size : kWriterSizes) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(expected == WrittenBy(lines, size));
  }
}

TEST(TextWriter, PartsAndBytesBuiltInTheBufferKeepTheirOrder) {
  for (const std::size_t size : kWriterSizes) {
    SCOPED_TRACE(size);
    std::string out;
    TextWriter writer(std::make_unique<StringSink>(&out), size);
    EXPECT_EQ(size, writer.BufferSize());
    ASSERT_EQ(0, writer.Write("ab"));
    ASSERT_EQ(0, writer.WriteLine("cd"));
    ASSERT_LE(writer.Space(), size);
    if (writer.Space() == 0) {
      ASSERT_EQ(0, writer.Flush());
    }
    ASSERT_GE(writer.Space(), 1u);
    *writer.Tail() = 'e';
    writer.Advance(1);
    ASSERT_EQ(0, writer.Write(std::string(70, 'f')));
    ASSERT_EQ(0, writer.WriteLine(""));
    ASSERT_EQ(0, writer.Close());
    EXPECT_EQ("abcd\r\ne" + std::string(70, 'f') + "\r\n", out);
  }
}

TEST(TextWriter, ClosedOrUnopenedWriterFails) {
  TextWriter unopened;
  EXPECT_EQ(kErrorNotOpenForWriting, unopened.WriteLine("a"));
  EXPECT_EQ(kErrorNotOpenForWriting, unopened.Write("a"));
  EXPECT_EQ(0u, unopened.Space());
  EXPECT_EQ(kErrorNotOpen, unopened.Close());

  std::string out;
  TextWriter writer(std::make_unique<StringSink>(&out));
  ASSERT_EQ(0, writer.WriteLine("a"));
  ASSERT_EQ(0, writer.Close());
  EXPECT_EQ("a\r\n", out);
  EXPECT_EQ(kErrorNotOpenForWriting, writer.WriteLine("b"));
  EXPECT_EQ(kErrorNotOpen, writer.Close());
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// The builder against a plain string: a seeded script of every call, over writers
// whose buffers every line crosses, in both modes. The writer must get exactly the
// text of the lines ended so far, and the builder's view of the line must match.
TEST(LineBuilder, GivesTheWriterWhatThePlainLinesHold) {
  const std::string source = [] {
    std::string text;
    for (int i = 0; i < 4096; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  }();
  for (const LineBuilder::Mode mode : {LineBuilder::Mode::kInParts, LineBuilder::Mode::kWhole}) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                   std::size_t{17}, std::size_t{64}, std::size_t{200},
                                   TextWriter::kBufferSize}) {
      for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", buffer " +
                     std::to_string(size) + ", seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto below = [&random](std::size_t n) {
          return static_cast<std::size_t>(random() % n);
        };
        std::string out;
        TextWriter writer(std::make_unique<StringSink>(&out), size);
        LineBuilder builder(writer, mode);
        std::string expected;
        std::string line;
        for (int step = 0; step < 300; ++step) {
          // Mostly short texts, sometimes one longer than every buffer but the default.
          const std::size_t length = below(8) == 0 ? below(source.size()) : below(40);
          const char* const text = source.data() + below(source.size() - length);
          switch (below(9)) {
            case 0:
            case 1:
              builder.Append(text, length);
              line.append(text, length);
              break;
            case 2: {
              const std::size_t readable = length + below(40);
              builder.AppendPadded(source.data(), length, readable);
              line.append(source.data(), length);
              break;
            }
            case 3: {
              const std::size_t n = below(LineBuilder::kBlockSize + 1);
              builder.Reserve(3 * LineBuilder::kBlockSize);
              builder.PutPadded(text, n);
              builder.PutPadded(text, n);
              builder.Put(text, n);
              line.append(text, n).append(text, n).append(text, n);
              break;
            }
            case 4:
              builder.EndLine();
              expected += line + "\r\n";
              line.clear();
              break;
            case 5:
              if (mode == LineBuilder::Mode::kWhole) {
                // What the compiler does to a line before it ends it.
                ASSERT_EQ(line, std::string(builder.data(), builder.size()));
                const std::size_t kept = below(line.size() + 1);
                builder.Shrink(kept);
                line.resize(kept);
                if (!line.empty()) builder.data()[0] = line[0] = '#';
              }
              break;
            case 6:
              if (mode == LineBuilder::Mode::kWhole) {
                // The line is dropped; the writer takes a line of its own meanwhile.
                builder.Start();
                line.clear();
                ASSERT_EQ(0, writer.WriteLine("apart"));
                expected += "apart\r\n";
                builder.Start();
              }
              break;
            default:
              break;
          }
          if (mode == LineBuilder::Mode::kWhole) {
            ASSERT_EQ(line.size(), builder.size());
          }
        }
        builder.EndLine();
        expected += line + "\r\n";
        ASSERT_EQ(0, builder.Finish());
        ASSERT_EQ(0, writer.Close());
        EXPECT_TRUE(expected == out) << expected.size() << " bytes expected, " << out.size()
                                     << " written";
      }
    }
  }
}

// A sink that fails from its nth write on.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(int good_writes) : good_writes_(good_writes) {}
  int Write(const char*, std::size_t) override { return good_writes_-- > 0 ? 0 : 28; }

 private:
  int good_writes_;
};

TEST(LineBuilder, KeepsTheFirstFailedWrite) {
  for (const LineBuilder::Mode mode : {LineBuilder::Mode::kInParts, LineBuilder::Mode::kWhole}) {
    TextWriter writer(std::make_unique<FailingSink>(1), 8);
    LineBuilder builder(writer, mode);
    const std::string text(100, 'x');
    builder.Append(text.data(), text.size());
    builder.EndLine();
    builder.Append(text.data(), text.size());
    builder.EndLine();
    EXPECT_EQ(28, builder.error());
    EXPECT_EQ(28, builder.Finish());

    TextWriter unopened;
    LineBuilder apart(unopened, mode);
    apart.Append("a", 1);
    apart.EndLine();
    EXPECT_EQ(kErrorNotOpenForWriting, apart.Finish());
  }
}

#ifndef NDEBUG
// Without NDEBUG (the sanitizer and fuzz builds), a write past the room ends the run
// at once, before a byte lands outside the buffer.
TEST(LineBuilderDeathTest, WritesPastTheRoomAreCaught) {
  const std::string text(64, 'x');
  std::string out;
  TextWriter writer(std::make_unique<StringSink>(&out), 20);
  LineBuilder builder(writer, LineBuilder::Mode::kInParts);
  builder.Reserve(10);
  EXPECT_DEATH(builder.Put(text.data(), 30), "room");
  builder.Reserve(LineBuilder::kBlockSize);
  builder.Put(text.data(), 10);
  EXPECT_DEATH(builder.PutPadded(text.data(), 1), "room");
  TextWriter whole_writer(std::make_unique<StringSink>(&out), 20);
  LineBuilder whole(whole_writer, LineBuilder::Mode::kWhole);
  whole.Append(text.data(), 5);
  EXPECT_DEATH(whole.Shrink(6), "size");
}
#endif

}  // namespace
}  // namespace vorn
