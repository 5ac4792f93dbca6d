#include "text/line_file.h"

#include <algorithm>
#include <cstring>

namespace vorn {

void TextReader::Open(std::unique_ptr<ByteSource> source) {
  source_ = std::move(source);
  if (!buffer_) buffer_.reset(new char[kBufferSize]);
  pos_ = end_ = 0;
  source_done_ = false;
  pending_lf_ = false;
  bare_lf_ended_ = false;
  line_ended_ = false;
  line_end_feeds_ = 0;
}

int TextReader::Close() {
  if (!source_) return kErrorNotOpen;
  const int error = source_->Close();
  source_.reset();
  return error;
}

int TextReader::Fill() {
  // Unread bytes are never moved or overwritten; once the end is seen, the source is not asked
  // again, which matters for a keyboard.
  if (pos_ < end_ || source_done_) return 0;
  pos_ = end_ = 0;
  std::size_t count = 0;
  const int error = source_->Read(buffer_.get(), kBufferSize, &count);
  if (error != 0) return error;
  if (count == 0) source_done_ = true;
  end_ = count;
  return 0;
}

int TextReader::FillBehind() {
  const std::size_t kept = end_ - pos_;
  std::memmove(buffer_.get(), buffer_.get() + pos_, kept);
  pos_ = 0;
  end_ = kept;
  std::size_t count = 0;
  const int error = source_->Read(buffer_.get() + kept, kBufferSize - kept, &count);
  if (error != 0) return error;
  if (count == 0) source_done_ = true;
  end_ += count;
  return 0;
}

int TextReader::SkipPendingLf() {
  if (bare_lf_ended_) {
    bare_lf_ended_ = false;
    ++line_end_feeds_;
  }
  if (!pending_lf_) return 0;
  if (const int error = Fill()) return error;
  pending_lf_ = false;
  if (pos_ < end_ && buffer_[pos_] == kLf) {
    ++pos_;
    ++line_end_feeds_;
  }
  return 0;
}

int TextReader::AtEnd(bool* at_end) {
  if (!source_) return kErrorNotOpenForReading;
  if (const int error = SkipPendingLf()) return error;
  if (const int error = Fill()) return error;
  *at_end = pos_ == end_ || buffer_[pos_] == kCtrlZ;
  return 0;
}

bool TextReader::TakeLinePart(std::string_view* part) {
  const char* start = buffer_.get() + pos_;
  const std::size_t available = end_ - pos_;
  std::size_t span = available;
  const char* line_end = nullptr;
  if (rule_ == LineEndRule::kCr) {
    line_end = static_cast<const char*>(std::memchr(start, kCr, available));
  } else if (rule_ == LineEndRule::kCrLfOrLf) {
    // The first LF, with the CR right before it if there is one.
    const char* const lf = static_cast<const char*>(std::memchr(start, kLf, available));
    if (lf != nullptr) line_end = lf != start && lf[-1] == kCr ? lf - 1 : lf;
  } else {
    // The first LF with a CR right before it.
    const char* const end = start + available;
    for (const char* from = start;;) {
      const char* const lf = static_cast<const char*>(std::memchr(from, kLf, end - from));
      if (lf == nullptr) break;
      if (lf != start && lf[-1] == kCr) {
        line_end = lf - 1;
        break;
      }
      from = lf + 1;
    }
  }
  if (line_end) span = static_cast<std::size_t>(line_end - start);
  const char* ctrl_z = static_cast<const char*>(std::memchr(start, kCtrlZ, span));
  if (ctrl_z) {
    *part = std::string_view(start, static_cast<std::size_t>(ctrl_z - start));
    pos_ += part->size();
    line_ended_ = false;
    return true;
  }
  if (!line_end && rule_ != LineEndRule::kCr && span != 0 && start[span - 1] == kCr &&
      !source_done_) {
    // The LF that would make this CR a line end may come with the next read.
    --span;
  }
  *part = std::string_view(start, span);
  pos_ += span;
  line_ended_ = line_end != nullptr;
  if (!line_end) return false;
  if (*line_end == kLf) {
    // A bare LF, by kCrLfOrLf: it is the whole line end, counted with the next read as
    // the LF after a CR is.
    ++pos_;
    bare_lf_ended_ = true;
    return true;
  }
  // The CR; an LF after it goes with the next call (by kCrLf it is right there).
  ++pos_;
  pending_lf_ = true;
  return true;
}

int TextReader::GatherLine(std::string* line) {
  for (;;) {
    if (const int error = Fill()) return error;
    if (pos_ == end_) return 0;
    std::string_view part;
    const bool ended = TakeLinePart(&part);
    line->append(part.data(), part.size());
    if (ended) return 0;
    // A CR left at the buffer's end waits for the byte after it.
    if (pos_ < end_) {
      if (const int error = FillBehind()) return error;
    }
  }
}

int TextReader::ReadLine(std::string* line) {
  if (!source_) return kErrorNotOpenForReading;
  line->clear();
  line_ended_ = false;
  if (const int error = SkipPendingLf()) return error;
  return GatherLine(line);
}

int TextReader::ReadLineView(std::string_view* line, std::string* spill) {
  if (!source_) return kErrorNotOpenForReading;
  line_ended_ = false;
  if (const int error = SkipPendingLf()) return error;
  if (const int error = Fill()) return error;
  if (TakeLinePart(line)) return 0;
  // The line goes on past the buffer, or the input ends here.
  spill->assign(line->data(), line->size());
  const int error = GatherLine(spill);
  *line = *spill;
  return error;
}

int TextReader::ReadWholeLines(std::string_view* lines) {
  if (!source_) return kErrorNotOpenForReading;
  *lines = {};
  line_ended_ = false;
  if (const int error = SkipPendingLf()) return error;
  if (const int error = Fill()) return error;
  const char* const start = buffer_.get() + pos_;
  std::size_t size = 0;
  if (rule_ == LineEndRule::kCr) {
    size = EndOfLastByte(start, end_ - pos_, kCr);
    pending_lf_ = size != 0;
  } else {
    // The last LF; by kCrLf the last one with a CR right before it.
    size = EndOfLastByte(start, end_ - pos_, kLf);
    while (rule_ == LineEndRule::kCrLf && size != 0 && (size < 2 || start[size - 2] != kCr)) {
      size = EndOfLastByte(start, size - 1, kLf);
    }
  }
  *lines = std::string_view(start, size);
  pos_ += size;
  line_ended_ = size != 0;
  return 0;
}

void TextReader::GiveBack(std::size_t count) {
  assert(count <= pos_);
  pos_ -= count;
  pending_lf_ = false;
  line_ended_ = false;
}

int TextReader::ReadByte(int* byte) {
  if (!source_) return kErrorNotOpenForReading;
  if (const int error = SkipPendingLf()) return error;
  if (const int error = Fill()) return error;
  if (pos_ == end_) {
    *byte = kEndOfInput;
    return 0;
  }
  *byte = static_cast<unsigned char>(buffer_[pos_++]);
  return 0;
}

int TextReader::ReadRaw(std::string_view* piece) {
  if (!source_) return kErrorNotOpenForReading;
  if (const int error = SkipPendingLf()) return error;
  if (const int error = Fill()) return error;
  *piece = std::string_view(buffer_.get() + pos_, end_ - pos_);
  // Marks the bytes as delivered but leaves them in place, so the view holds until the next Fill.
  pos_ = end_;
  return 0;
}

int TextReader::ReadKeyboardLine(std::string* line, bool* got_any) {
  if (!source_) return kErrorNotOpenForReading;
  line->clear();
  *got_any = false;
  if (const int error = SkipPendingLf()) return error;
  for (;;) {
    if (const int error = Fill()) return error;
    if (pos_ == end_) return 0;
    *got_any = true;
    const char byte = buffer_[pos_++];
    // An LF that completes an earlier CR is already gone here, so this one ends a line of its own.
    // Ctrl-Z gets no special treatment.
    if (byte == kLf) return 0;
    if (byte == kCr) {
      pending_lf_ = true;
      return 0;
    }
    line->push_back(byte);
  }
}

void TextWriter::Open(std::unique_ptr<ByteSink> sink) {
  sink_ = std::move(sink);
  if (!buffer_) buffer_.reset(new char[buffer_size_]);
  used_ = 0;
}

int TextWriter::Append(const char* data, std::size_t size) {
  // Flushing first keeps the bytes in order. With a buffer of 8 and 5 used, 4 more bytes cause a
  // flush and are then buffered; 9 would go straight to the sink after it.
  if (size > buffer_size_ - used_) {
    if (const int error = Flush()) return error;
    if (size >= buffer_size_) return sink_->Write(data, size);
  }
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
  return 0;
}

int TextWriter::WriteLine(std::string_view line) {
  if (!sink_) return kErrorNotOpenForWriting;
  static constexpr char kLineEnd[] = {kCr, kLf};
  if (const int error = Append(line.data(), line.size())) return error;
  return Append(kLineEnd, sizeof kLineEnd);
}

int TextWriter::Write(std::string_view bytes) {
  if (!sink_) return kErrorNotOpenForWriting;
  return Append(bytes.data(), bytes.size());
}

int TextWriter::Flush() {
  if (!sink_) return kErrorNotOpenForWriting;
  if (used_ == 0) return 0;
  const std::size_t size = used_;
  // Reset before the write, so a failed write drops these bytes instead of sending them again, and
  // the space is free either way.
  used_ = 0;
  return sink_->Write(buffer_.get(), size);
}

int TextWriter::Close() {
  if (!sink_) return kErrorNotOpen;
  // A failed flush does not keep the sink from being closed and released.
  const int flush_error = Flush();
  const int close_error = sink_->Close();
  sink_.reset();
  return flush_error != 0 ? flush_error : close_error;
}

char* TextWriter::SpareRoom(std::size_t size, const char* from, std::size_t keep,
                           std::size_t* capacity) {
  if (spare_size_ < size) {
    std::size_t grown = spare_size_ < 4096 ? 4096 : spare_size_;
    while (grown < size) grown *= 2;
    std::unique_ptr<char[]> bigger(new char[grown]);
    // Must come before spare_ is replaced, as `from` may point into the old room. Sizes double
    // from 4096, so a first request for 5000 gets 8192.
    if (keep != 0) std::memcpy(bigger.get(), from, keep);
    spare_ = std::move(bigger);
    spare_size_ = grown;
  } else if (keep != 0 && from != spare_.get()) {
    // The kept bytes may overlap their new place, hence memmove.
    std::memmove(spare_.get(), from, keep);
  }
  *capacity = spare_size_;
  return spare_.get();
}

LineBuilder LineBuilder::WithRoom(LineBuilder out, std::size_t size) {
  if (out.mode_ == Mode::kWhole) return Grown(out, size);
  // Everything so far goes to the writer, which is emptied when that makes the room.
  out.HandOver();
  TextWriter& writer = *out.writer_;
  // An unopened writer is not flushed; its error turns up when HandOver writes the spare bytes. A
  // failed flush still frees the buffer, so building can go on.
  if (writer.Space() < size && writer.IsOpen()) out.Keep(writer.Flush());
  if (writer.Space() >= size) {
    out.TakeSpace(writer.Tail(), writer.Space(), true);
  } else {
    // A buffer smaller than the room asked for: the bytes go through the spare room.
    std::size_t capacity = 0;
    char* spare = writer.SpareRoom(size, nullptr, 0, &capacity);
    out.TakeSpace(spare, capacity, false);
  }
  return out;
}

LineBuilder LineBuilder::AppendedInParts(LineBuilder out, const char* data, std::size_t size) {
  for (;;) {
    const std::size_t part = std::min(out.room(), size);
    // next_ is null when the writer had no space at the start, so an empty part is not copied.
    if (part != 0) std::memcpy(out.next_, data, part);
    out.next_ += part;
    data += part;
    size -= part;
    if (size == 0) return out;
    // Asking for one byte is enough to get all the space there is: with an empty buffer of 20, 50
    // bytes go in as 20, 20 and 10.
    out = WithRoom(out, 1);
  }
}

// Bytes built at the writer's tail were never counted by Advance, so moving them leaves nothing
// behind in its output. In the spare room the line may start midway: with 4096 bytes, a line at
// 4000 holding 90 has room for 6, and 20 more slide it to the front.
LineBuilder LineBuilder::Grown(LineBuilder out, std::size_t size) {
  const std::size_t kept = static_cast<std::size_t>(out.next_ - out.line_);
  std::size_t capacity = 0;
  char* spare = out.writer_->SpareRoom(kept + size, out.line_, kept, &capacity);
  out.TakeSpace(spare, capacity, false);
  out.next_ = spare + kept;
  return out;
}

LineBuilder LineBuilder::Ended(LineBuilder out) {
  if (out.mode_ == Mode::kInParts) {
    // Two bytes of room are now certain, so EndLine does not come back here.
    out = WithRoom(out, 2);
    out.EndLine();
    return out;
  }
  // A whole line that fits without its line end: both go to the writer as they are.
  static constexpr char kLineEnd[] = {kCr, kLf};
  out.HandOver();
  out.Keep(out.writer_->Write(std::string_view(kLineEnd, sizeof kLineEnd)));
  // The write moved the writer's tail, so the old pointers no longer fit; error_ survives Start.
  out.Start();
  return out;
}

std::size_t CountLineFeeds(std::string_view text) {
  std::size_t count = 0;
  const char* from = text.data();
  const char* const end = from + text.size();
  while (const void* lf = std::memchr(from, kLf, static_cast<std::size_t>(end - from))) {
    ++count;
    from = static_cast<const char*>(lf) + 1;
  }
  return count;
}

int CopyRest(TextReader& reader, TextWriter& writer, bool* failed_read) {
  for (;;) {
    std::string_view piece;
    *failed_read = true;
    if (const int error = reader.ReadRaw(&piece)) return error;
    *failed_read = false;
    if (piece.empty()) return 0;
    if (const int error = writer.Write(piece)) return error;
  }
}

int MemorySource::Read(char* buffer, std::size_t capacity, std::size_t* count) {
  // A chunk smaller than the capacity makes short reads: 5 bytes in chunks of 2 arrive as 2, 2, 1
  // and then 0, the end.
  const std::size_t size = std::min({capacity, chunk_, data_.size() - pos_});
  std::memcpy(buffer, data_.data() + pos_, size);
  pos_ += size;
  *count = size;
  return 0;
}

}  // namespace vorn
