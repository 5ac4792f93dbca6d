// One conversion of the programs through the smallest buffers there are: every file is
// read in chunks of one byte and written through a writer buffer of 17 bytes, so that
// every line and code crosses a buffer end. The suites compare its output with the
// programs' own, which use the full-size buffers.
//
//   vorn_small_buffers vorndec|vorncom|vorncom/a IN OUT
//
// Includes are read from the current folder as the compiler reads them. The console
// text goes to standard output. Exits 1 when a file cannot be read or written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "compiler/compile_driver.h"
#include "decompiler/line_decoder.h"
#include "shell/console_out.h"
#include "text/line_file.h"

namespace {

constexpr std::size_t kReadChunk = 1;
constexpr std::size_t kWriterBuffer = 17;

bool ReadWholeFile(const std::string& name, std::string* data) {
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  data->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Include files from disk, read whole first and then served a byte at a time.
class SmallIncludes : public vorn::IncludeFiles {
 public:
  vorn::TextReader* Open(const std::string& name) override {
    std::string data;
    if (name.empty() || !ReadWholeFile(name, &data)) return nullptr;
    file_.Open(std::make_unique<vorn::MemorySource>(std::move(data), kReadChunk));
    return &file_;
  }
  int Close() override { return file_.Close(); }

 private:
  vorn::TextReader file_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: vorn_small_buffers vorndec|vorncom|vorncom/a IN OUT\n";
    return 2;
  }
  const std::string mode = argv[1];
  std::string input;
  if (!ReadWholeFile(argv[2], &input)) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 1;
  }
  vorn::TextReader reader(std::make_unique<vorn::MemorySource>(std::move(input), kReadChunk));
  std::string output;
  vorn::TextWriter writer(std::make_unique<vorn::StringSink>(&output), kWriterBuffer);
  vorn::CapturedConsole console;
  if (mode == "vorndec") {
    vorn::DecompileFile(reader, writer, console);
  } else if (mode == "vorncom" || mode == "vorncom/a") {
    SmallIncludes includes;
    vorn::CompilerState state;
    state.AnsiEnabled = mode == "vorncom/a";
    state.OutputFile = &writer;
    state.console = &console;
    state.includes = &includes;
    vorn::CompileFile(state, reader);
  } else {
    std::cerr << "unknown conversion " << mode << "\n";
    return 2;
  }
  if (writer.Close() != 0) return 1;
  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  file.write(output.data(), static_cast<std::streamsize>(output.size()));
  file.close();
  if (!file) {
    std::cerr << "cannot write " << argv[3] << "\n";
    return 1;
  }
  std::cout << console.text();
  return 0;
}
