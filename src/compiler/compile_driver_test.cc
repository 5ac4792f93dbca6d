#include "compiler/compile_driver.h"

#include <map>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "shell/console_out.h"
#include "text/line_file.h"

namespace vorn {
namespace {

#define ESC "\x1b"

class MapIncludes : public IncludeFiles {
 public:
  MapIncludes(std::map<std::string, std::string> files, std::size_t chunk)
      : files_(std::move(files)), chunk_(chunk) {}
  TextReader* Open(const std::string& name) override {
    const auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    file_.Open(std::make_unique<MemorySource>(found->second, chunk_));
    return &file_;
  }
  int Close() override { return 0; }

 private:
  std::map<std::string, std::string> files_;
  std::size_t chunk_;
  TextReader file_;
};

struct CompileRun {
  std::string output;
  std::string console;
};

CompileRun Compile(const std::string& source, bool ansi, std::size_t writer_size,
            std::size_t reader_chunk, const std::map<std::string, std::string>& files = {}) {
  CompileRun run;
  TextWriter output(std::make_unique<StringSink>(&run.output), writer_size);
  CapturedConsole console;
  MapIncludes includes(files, reader_chunk);
  CompilerState state;
  state.AnsiEnabled = ansi;
  state.OutputFile = &output;
  state.console = &console;
  state.includes = &includes;
  TextReader input(std::make_unique<MemorySource>(source, reader_chunk));
  EXPECT_TRUE(CompileFile(state, input));
  EXPECT_EQ(0, output.Close());
  run.console = console.text();
  return run;
}

std::string Repeat(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Writer buffers that every line crosses, and the programs' own.
constexpr std::size_t kWriterSizes[] = {1, 2, 3, 17, 64, TextWriter::kBufferSize};
constexpr std::size_t kReaderChunks[] = {1, TextReader::kBufferSize};

TEST(CompileFile, LinesAcrossTheWriterBufferEnd) {
  // Enough lines of 9 bytes to leave the writer's buffer part filled when a long line
  // starts, so that the long line starts in the buffer and grows past its end.
  const std::string short_lines = Repeat("[PAUSE]x\r\n", 1000);
  const std::string short_out = Repeat("\x01x\r\n", 1000);
  const std::size_t n = TextWriter::kBufferSize / 5 + 1000;
  const struct {
    const char* name;
    std::string source;
    bool ansi;
    std::string output;
  } kCases[] = {
      {"dense codes", Repeat("abcd[PAUSE]", n) + "\r\n", false,
       Repeat("abcd\x01", n) + "\r\n"},
      {"after short lines", short_lines + Repeat("abcd[PAUSE]", n) + "\r\nend",
       false, short_out + Repeat("abcd\x01", n) + "\r\nend\r\n"},
      {"plain text", short_lines + std::string(TextWriter::kBufferSize + 7, 'p'), false,
       short_out + std::string(TextWriter::kBufferSize + 7, 'p') + "\r\n"},
      {"merged colours", short_lines + Repeat("[HIGH][RED]x", n), true,
       short_out + Repeat(ESC "[1;31mx", n) + "\r\n"},
      {"screen keywords dropped", Repeat("[HIGH][RED]x", n), false,
       std::string(n, 'x') + "\r\n"},
      {"joined include", "<[INCLUDE long]>\r\nz", true,
       "<" + Repeat("ab\x06" "A" ESC "[1;31m", 2 * n) + ">\r\nz\r\n"},
  };
  const std::map<std::string, std::string> files = {
      {"long", Repeat("ab[USERNAME][HIGH][RED]", n) + "\r\n" +
                   Repeat("ab[USERNAME][HIGH][RED]", n)}};
  for (const auto& c : kCases) {
    for (const std::size_t writer_size : kWriterSizes) {
      for (const std::size_t chunk : kReaderChunks) {
        SCOPED_TRACE(std::string(c.name) + ", writer buffer " + std::to_string(writer_size) +
                     ", reader chunks " + std::to_string(chunk));
        const CompileRun run = Compile(c.source, c.ansi, writer_size, chunk, files);
        EXPECT_EQ(c.output.size(), run.output.size());
        EXPECT_TRUE(c.output == run.output);
      }
    }
  }
}

}  // namespace
}  // namespace vorn
