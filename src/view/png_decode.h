// A plain second reading of the PNG images that png_image.cc writes, for its unit tests
// and its fuzz target: every chunk's length and CRC, the chunk order, the APNG sequence
// numbers, and the pixels of the default image and of each frame as RGB. It reads what
// the encoder may write (8-bit RGB, 4- and 8-bit palettes, any filter), nothing more.
#ifndef VORN_VIEW_PNG_DECODE_H_
#define VORN_VIEW_PNG_DECODE_H_

#ifdef VORN_HAVE_ZLIB

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorn {

// DecodePng appends to palette, texts and frames without emptying them first, so pass a fresh
// object for each image. After a failure it holds whatever was read before the fault.
struct DecodedPng {
  struct Frame {
    std::uint32_t delay_numerator = 0;
    // Both halves of the delay are kept as stored; a zero denominator is passed on unchanged.
    std::uint32_t delay_denominator = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
  };
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  std::vector<std::uint32_t> palette;
  std::vector<std::pair<std::string, std::string>> texts;  // iTXt keyword and text
  std::vector<std::uint32_t> pixels;  // the default image
  bool animated = false;
  // The announced number of frames, compared with frames.size() once the whole file is read.
  std::uint32_t frame_count = 0;  // from acTL
  std::uint32_t plays = 0;
  std::vector<Frame> frames;
};

namespace png_decode_internal {

inline std::uint32_t Get32(std::string_view bytes, std::size_t at) {
  // The bytes pass through unsigned char because a plain char may be signed, and a value such as
  // 0x89 would spread its sign over the higher bits. Widening before the shift keeps the top byte
  // out of the sign bit of an int.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<unsigned char>(bytes[at + 3]);
}

// Returns whichever neighbour is closest to left + up - up_left. For 10, 20 and 15 the estimate is
// 15, so up_left is chosen. Ties go to left, then up; the PNG format fixes that order, and another
// one would decode different pixels. The arithmetic needs int, as the estimate can run from -255
// to 510.
inline int Paeth(int left, int up, int up_left) {
  const int estimate = left + up - up_left;
  const int to_left = std::abs(estimate - left), to_up = std::abs(estimate - up),
            to_up_left = std::abs(estimate - up_left);
  if (to_left <= to_up && to_left <= to_up_left) return left;
  return to_up <= to_up_left ? up : up_left;
}

// Inflates and unfilters one image's data into RGB pixels.
inline bool Pixels(const std::string& compressed, const DecodedPng& png,
                   std::vector<std::uint32_t>* pixels, std::string* error) {
  const int bits = png.colour_type == 2 ? 24 : png.bit_depth;
  // Rows end on a whole byte: five 4-bit pixels take 20 bits, hence 3 bytes.
  const std::size_t line = (static_cast<std::size_t>(png.width) * bits + 7) / 8;
  // Filters work on bytes, reaching back one whole pixel: 3 bytes for RGB, 1 for an 8-bit palette.
  // With 4-bit pixels the distance is still one byte.
  const std::size_t pixel_bytes = bits >= 8 ? bits / 8 : 1;
  // The extra byte in each row holds its filter number.
  std::string raw((line + 1) * png.height, '\0');
  z_stream stream{};
  // The comma form used for errors here stores the message, then returns false.
  if (inflateInit(&stream) != Z_OK) return *error = "inflateInit", false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = reinterpret_cast<Bytef*>(&raw[0]);
  stream.avail_out = static_cast<uInt>(raw.size());
  const int result = inflate(&stream, Z_FINISH);
  // The size must match exactly: the stream has ended, the buffer is full and no input is left
  // over. The stream is released before this is acted on, so the failure path does not leak it.
  const bool whole = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
  inflateEnd(&stream);
  if (!whole) return *error = "the image data does not inflate to its size", false;
  // The row above the first one counts as zeros, which is what the up, average and Paeth filters
  // expect there.
  std::vector<unsigned char> previous(line, 0), current(line);
  pixels->clear();
  pixels->reserve(static_cast<std::size_t>(png.width) * png.height);
  for (std::uint32_t y = 0; y < png.height; ++y) {
    const unsigned char* const in =
        reinterpret_cast<const unsigned char*>(raw.data()) + y * (line + 1);
    const int filter = in[0];
    if (filter > 4) return *error = "filter " + std::to_string(filter), false;
    for (std::size_t x = 0; x < line; ++x) {
      // Left comes from bytes already restored in this row, so the loop must run from left to
      // right.
      const int left = x >= pixel_bytes ? current[x - pixel_bytes] : 0;
      const int up = previous[x];
      const int up_left = x >= pixel_bytes ? previous[x - pixel_bytes] : 0;
      const int predictor = filter == 0   ? 0
                            : filter == 1 ? left
                            : filter == 2 ? up
                            : filter == 3 ? (left + up) / 2
                                          : Paeth(left, up, up_left);
      // The sum wraps modulo 256, as the filters require: 200 + 100 gives 44.
      current[x] = static_cast<unsigned char>(in[1 + x] + predictor);
    }
    for (std::uint32_t x = 0; x < png.width; ++x) {
      if (png.colour_type == 2) {
        pixels->push_back(static_cast<std::uint32_t>(current[3 * x]) << 16 |
                          static_cast<std::uint32_t>(current[3 * x + 1]) << 8 |
                          current[3 * x + 2]);
        continue;
      }
      // Two 4-bit pixels share a byte, the left one in the high half: 0x3A holds index 3, then 10.
      const unsigned index = png.bit_depth == 8 ? current[x]
                                                : (current[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
      if (index >= png.palette.size()) return *error = "a pixel outside the palette", false;
      pixels->push_back(png.palette[index]);
    }
    // The restored row becomes the reference for the next. The old buffer needs no clearing,
    // because each byte is written before it is read as a left neighbour.
    previous.swap(current);
  }
  return true;
}

}  // namespace png_decode_internal

// Reads `bytes`; false with the first fault in *error.
inline bool DecodePng(std::string_view bytes, DecodedPng* png, std::string* error) {
  using png_decode_internal::Get32;
  static const char kSignature[] = "\x89PNG\r\n\x1A\n";
  if (bytes.size() < 8 || bytes.substr(0, 8) != std::string_view(kSignature, 8)) {
    return *error = "no PNG signature", false;
  }
  std::string data;  // of the image being read
  bool in_default = false, seen_idat = false, ended = false;
  std::uint32_t sequence = 0;
  DecodedPng::Frame* frame = nullptr;
  // Decodes the collected data into the image it belongs to. The marker is reset first, so a
  // second call does nothing, and a frame pointer still set at the end reveals a frame that got no
  // data.
  const auto finish_image = [&]() -> bool {
    if (in_default) {
      in_default = false;
      return png_decode_internal::Pixels(data, *png, &png->pixels, error);
    }
    if (frame != nullptr) {
      DecodedPng::Frame* const done = frame;
      frame = nullptr;
      return png_decode_internal::Pixels(data, *png, &done->pixels, error);
    }
    return true;
  };
  std::string last_type;
  // Only IEND ends the loop normally; data that runs out earlier fails the length check.
  for (std::size_t at = 8; !ended;) {
    // Twelve bytes are the smallest chunk: length, type and CRC around an empty body.
    if (bytes.size() - at < 12) return *error = "a chunk is cut short", false;
    const std::uint32_t length = Get32(bytes, at);
    // Compared by subtraction, so a huge length cannot overflow a sum and pass.
    if (length > bytes.size() - at - 12) return *error = "a chunk is cut short", false;
    const std::string type(bytes.substr(at + 4, 4));
    const std::string_view body = bytes.substr(at + 8, length);
    // The CRC covers the type and the body but not the length field.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + at + 4),
                            static_cast<uInt>(length + 4));
    if (crc != Get32(bytes, at + 8 + length)) return *error = type + ": bad CRC", false;
    at += 12 + length;
    // last_type is empty only before the first chunk, so this refuses both a file that starts with
    // something else and a second IHDR.
    if (last_type.empty() != (type == "IHDR")) return *error = "IHDR is not first", false;
    // The data of one image is one run of chunks: another chunk ends it.
    if (type != last_type && (last_type == "IDAT" || last_type == "fdAT")) {
      if (!finish_image()) return false;
    }
    last_type = type;
    if (type == "IHDR") {
      if (length != 13) return *error = "IHDR length", false;
      png->width = Get32(body, 0);
      png->height = Get32(body, 4);
      png->bit_depth = static_cast<unsigned char>(body[8]);
      png->colour_type = static_cast<unsigned char>(body[9]);
      if (png->width == 0 || png->height == 0) return *error = "an empty image", false;
      const bool rgb = png->colour_type == 2 && png->bit_depth == 8;
      const bool indexed = png->colour_type == 3 && (png->bit_depth == 4 || png->bit_depth == 8);
      // The last three bytes, for compression, filter method and interlacing, must be 0; Pixels
      // has no code for interlaced rows.
      if ((!rgb && !indexed) || body[10] != 0 || body[11] != 0 || body[12] != 0) {
        return *error = "a form the encoder does not write", false;
      }
    } else if (type == "PLTE") {
      // At most 256 colours of three bytes each.
      if (length % 3 != 0 || length == 0 || length > 768) return *error = "PLTE", false;
      for (std::uint32_t i = 0; i < length; i += 3) {
        png->palette.push_back(Get32(body, i) >> 8 & 0xFFFFFF);
      }
    } else if (type == "acTL") {
      if (seen_idat || length != 8) return *error = "acTL after IDAT", false;
      png->animated = true;
      png->frame_count = Get32(body, 0);
      png->plays = Get32(body, 4);
    } else if (type == "iTXt") {
      const std::size_t end = body.find('\0');
      // The compression flag and method follow the keyword's NUL, so both must be there before the
      // flag is read. For the keyword "Title" the NUL is at 5 and the language tag starts at 8.
      if (end == std::string_view::npos || body.size() < end + 3) return *error = "iTXt", false;
      if (body[end + 1] != 0) return *error = "a compressed iTXt", false;
      const std::size_t language_end = body.find('\0', end + 3);
      // A missing language end is carried on as npos; adding 1 to it would wrap to 0 and restart
      // the search at the keyword.
      const std::size_t translated_end =
          language_end == std::string_view::npos ? language_end : body.find('\0', language_end + 1);
      if (translated_end == std::string_view::npos) return *error = "iTXt", false;
      png->texts.push_back({std::string(body.substr(0, end)),
                            std::string(body.substr(translated_end + 1))});
    } else if (type == "IDAT") {
      if (seen_idat && data.empty()) return *error = "IDAT chunks apart", false;
      if (png->colour_type == 3 && png->palette.empty()) return *error = "no PLTE", false;
      if (!seen_idat) data.clear();
      seen_idat = true;
      in_default = true;
      data.append(body);
    } else if (type == "fcTL") {
      // fcTL and fdAT share one counter starting at 0, so a lost, repeated or swapped chunk of
      // either kind shows up as a wrong number.
      if (length != 26 || Get32(body, 0) != sequence++) return *error = "fcTL sequence", false;
      if (!seen_idat) return *error = "a frame before the default image", false;
      // Frames must match the full image, which lets Pixels use the header's width and height for
      // them.
      if (Get32(body, 4) != png->width || Get32(body, 8) != png->height ||
          Get32(body, 12) != 0 || Get32(body, 16) != 0) {
        return *error = "a frame that does not cover the image", false;
      }
      png->frames.emplace_back();
      // Taken anew after each emplace_back, since growing the vector can move the frames.
      frame = &png->frames.back();
      frame->delay_numerator = Get32(body, 20) >> 16;
      frame->delay_denominator = Get32(body, 20) & 0xFFFF;
      data.clear();
    } else if (type == "fdAT") {
      // The pointer is null when no fcTL has opened a frame, or when another chunk has already
      // ended its data.
      if (frame == nullptr || length < 4 || Get32(body, 0) != sequence++) {
        return *error = "fdAT sequence", false;
      }
      // The first four bytes are the sequence number, not part of the compressed stream.
      data.append(body.substr(4));
    } else if (type == "IEND") {
      ended = true;
      // `at` already points past this chunk's CRC, so it must equal the file size.
      if (at != bytes.size()) return *error = "bytes after IEND", false;
    } else {
      return *error = "a chunk the encoder does not write: " + type, false;
    }
  }
  if (!seen_idat) return *error = "no IDAT", false;
  if (frame != nullptr) return *error = "a frame without data", false;
  if (png->animated && png->frame_count != png->frames.size()) {
    return *error = "acTL counts " + std::to_string(png->frame_count) + " frames, " +
                    std::to_string(png->frames.size()) + " are there",
           false;
  }
  return true;
}

}  // namespace vorn

#endif  // VORN_HAVE_ZLIB

#endif  // VORN_VIEW_PNG_DECODE_H_
