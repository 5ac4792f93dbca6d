// Strings (DCS, OSC, APC, PM, SOS) and "ANSI music": consumed through their end and
// never drawn. A string may run over line ends (its CR LF is part of it); a music
// string ends at 0x0E, or at the first byte that music does not allow, which is then
// the terminal's again.
#include <algorithm>
#include <cstring>

#include "view/screen_model.h"

namespace vorn {
namespace {

constexpr unsigned char kMusicEnd = 0x0E;
constexpr std::size_t kMaxOscBody = 65536;
// Enough of a string to tell what kind it is.
constexpr std::size_t kKindPrefix = 64;

bool MusicAllows(unsigned char c) {
  return c != 0 && std::strchr("aAbBcCdDeEfFgGlLmMnNoOpPsStT0123456789.-+#<> ", c) != nullptr;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The family of a string a picture cannot show, from its introducer and first bytes.
UnseenFamily FamilyOf(char introducer, std::string_view body) {
  if (introducer == 'P') {  // DCS
    if (StartsWith(body, "CTerm:Font:")) return UnseenFamily::kFonts;
    const std::size_t command = body.find_first_not_of("0123456789;");
    if (command == std::string_view::npos) return UnseenFamily::kStrings;
    const std::string_view rest = body.substr(command);
    if (StartsWith(rest, "q")) return UnseenFamily::kPixels;  // sixel
    if (StartsWith(rest, "$q")) return UnseenFamily::kReports;
    if (StartsWith(rest, "!z")) return UnseenFamily::kSettings;  // a macro
    return UnseenFamily::kStrings;
  }
  if (introducer == '_' && StartsWith(body, "SyncTERM:")) {  // APC
    const std::string_view command = body.substr(9);
    if (StartsWith(command, "P;") || StartsWith(command, "C;Draw") ||
        StartsWith(command, "C;Load")) {
      return UnseenFamily::kPixels;
    }
    if (StartsWith(command, "C;SetFont")) return UnseenFamily::kFonts;
    if (StartsWith(command, "VER") || StartsWith(command, "Q;") ||
        StartsWith(command, "C;L")) {
      return UnseenFamily::kReports;
    }
    return UnseenFamily::kSettings;  // the file cache
  }
  return UnseenFamily::kStrings;
}

bool IsPalette(std::string_view body) {
  return StartsWith(body, "4;") || body == "104" || StartsWith(body, "104;");
}

}  // namespace

void ScreenModel::OnString(const ForeignEvent& event) {
  const char introducer = event.bytes.size() > 1 ? event.bytes[1] : 0;
  const std::string_view bytes = event.bytes;
  const bool ended = bytes.size() > 2 && (bytes.back() == '\a' ||
                                          (bytes.back() == '\\' && bytes[bytes.size() - 2] == '\x1b'));
  const std::string_view body = event.parameters;
  if (introducer != ']' || !IsPalette(body)) Count(FamilyOf(introducer, body));
  if (ended) {
    if (introducer == ']') OnOsc(body);
    return;
  }
  // The line ended inside the string: it goes on until its terminator.
  eating_ = Eating::kString;
  string_kind_ = introducer;
  string_body_.assign(body.substr(0, introducer == ']' ? kMaxOscBody : kKindPrefix));
}

bool ScreenModel::Consumes(const ForeignEvent* event, std::string_view bytes) {
  if (eating_ == Eating::kNothing) return false;
  if (eating_ == Eating::kMusic) {
    // An escape sequence or a line end is no music: the string ends before it.
    EndMusic(false);
    return false;
  }
  const bool osc = string_kind_ == ']';
  auto keep = [&](std::string_view more) {
    if (osc && string_body_.size() < kMaxOscBody) {
      string_body_.append(more.substr(0, kMaxOscBody - string_body_.size()));
    }
  };
  if (event == nullptr) {
    keep(bytes);
    return true;
  }
  // ESC \ ends the string; a string of the parser's that ends also ends this one, since
  // the parser's ends at the same terminator.
  bytes = event->bytes;
  const bool terminator =
      (event->kind == ForeignKind::kEscape && event->final_byte == '\\' &&
       event->intermediates.empty()) ||
      (event->kind == ForeignKind::kString && bytes.size() > 2 &&
       (bytes.back() == '\a' || (bytes.back() == '\\' && bytes[bytes.size() - 2] == '\x1b')));
  if (!terminator) {
    keep(bytes);
    return true;
  }
  if (event->kind == ForeignKind::kString) keep(bytes.substr(0, bytes.size() - 2));
  eating_ = Eating::kNothing;
  if (osc) OnOsc(string_body_);
  string_body_.clear();
  return true;
}

std::size_t ScreenModel::ConsumeText(std::string_view run) {
  if (eating_ == Eating::kMusic) {
    for (std::size_t i = 0; i < run.size(); ++i) {
      const auto c = static_cast<unsigned char>(run[i]);
      if (c == kMusicEnd) {
        EndMusic(true);
        return i + 1;
      }
      if (!MusicAllows(c)) {
        EndMusic(false);
        return i;
      }
      if (music_kept_ && music_.back().text.size() < MusicString::kMaxMusicText) {
        music_.back().text += static_cast<char>(c);
      }
    }
    return run.size();
  }
  const std::size_t bell = run.find('\a');
  const std::string_view body = run.substr(0, bell);
  if (string_kind_ == ']' && string_body_.size() < kMaxOscBody) {
    string_body_.append(body.substr(0, kMaxOscBody - string_body_.size()));
  }
  if (bell == std::string_view::npos) return run.size();
  eating_ = Eating::kNothing;
  if (string_kind_ == ']') OnOsc(string_body_);
  string_body_.clear();
  return bell + 1;
}

void ScreenModel::Bell() {
  if (eating_ == Eating::kMusic) {
    EndMusic(false);
  } else if (eating_ == Eating::kString) {
    ConsumeText("\a");
  }
}

void ScreenModel::StartMusic() {
  eating_ = Eating::kMusic;
  Count(UnseenFamily::kSound);
  music_kept_ = music_.size() < kMaxMusicKept;
  if (music_kept_) music_.push_back(MusicString{line_, std::string(), false});
}

void ScreenModel::EndMusic(bool ended) {
  eating_ = Eating::kNothing;
  if (music_kept_) music_.back().ended = ended;
  music_kept_ = false;
}

}  // namespace vorn
