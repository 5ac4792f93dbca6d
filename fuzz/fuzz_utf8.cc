// The UTF-8 form of sources against its promise: any bytes, written in any pieces, come
// back unchanged when read in any pieces; and any input either fails to read or reads
// as bytes whose UTF-8 form reads back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "cli/cp437_utf8.h"
#include "fuzz_support.h"
#include "text/line_file.h"

namespace {

std::string Encode(const std::string& bytes, std::size_t piece) {
  std::string out;
  vorn::Utf8EncodingSink sink(std::make_unique<vorn::StringSink>(&out));
  for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
    FUZZ_CHECK(sink.Write(bytes.data() + pos, std::min(piece, bytes.size() - pos)) == 0);
  }
  FUZZ_CHECK(sink.Close() == 0);
  return out;
}

// The bytes read from `utf8` through reads of `chunk` bytes and buffers of `room`;
// false when the reading fails.
bool Decode(const std::string& utf8, std::size_t chunk, std::size_t room, std::string* bytes) {
  vorn::Utf8DecodingSource source(std::make_unique<vorn::MemorySource>(utf8, chunk));
  std::string buffer(room, '\0');
  for (;;) {
    std::size_t count = 0;
    const int error = source.Read(&buffer[0], room, &count);
    if (error != 0) {
      FUZZ_CHECK(error == vorn::kErrorNoCp437Form);
      FUZZ_CHECK(source.error_line() >= 1);
      FUZZ_CHECK(!source.error_text().empty());
      return false;
    }
    if (count == 0) return true;
    FUZZ_CHECK(count <= room);
    bytes->append(buffer.data(), count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::size_t chunk = 1 + data[1] % 16;
  const std::size_t room = 1 + data[2] % 16;
  const std::string input(reinterpret_cast<const char*>(data + 3), size - 3);

  std::string back;
  FUZZ_CHECK(Decode(Encode(input, piece), chunk, room, &back));
  FUZZ_CHECK(back == input);

  std::string read;
  if (Decode(input, chunk, room, &read)) {
    std::string again;
    FUZZ_CHECK(Decode(Encode(read, piece), chunk, room, &again));
    FUZZ_CHECK(again == read);
  }
  return 0;
}
