/*
 * Words the warnings and failure lines of a conversion as strings, and decides which warnings go
 * on to a sink. A caller makes a warning's text with one of the text functions and hands it to
 * Report, which counts it and, within the limit, passes a Warning to the sink; FormatWarning later
 * turns that into a line. The texts keep control bytes raw, and FormatWarning puts them in caret
 * form. The I/O failure and switch lines do not go through Diagnostics, so they put the quoted
 * name or word in caret form themselves.
 */
#include "diag/diagnostics.h"

#include <cstdio>

namespace vorn {
namespace {

// "[A]", "[A] or [B]", "[A], [B] or [C]".
std::string Alternatives(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The separator goes before each word but the first. With three words, i = 1 gives ", " and i
    // = 2, the last, gives " or "; with two, i = 1 is already the last.
    if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
    text += words[i];
  }
  return text;
}

// Returns the end of a sentence, or nothing when no word was near, so callers can append it
// without a test of their own.
std::string DidYouMean(const std::vector<std::string>& meant) {
  return meant.empty() ? std::string() : "; did you mean " + Alternatives(meant) + "?";
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Control bytes in caret form (ESC as ^[), so that a line quoting a source shows on a
// terminal as text and never acts on it.
std::string Printable(std::string_view text) {
  std::string printable;
  for (const char c : text) {
    // Where char is signed, a byte from 128 up would be negative and pass the test for below 32;
    // as unsigned it is copied unchanged, which keeps UTF-8 names whole.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      printable += '^';
      // Flipping bit 6 gives the caret letter: ESC is 27, and 27 ^ 64 is 91, "["; DEL is 127, and
      // 127 ^ 64 is 63, "?".
      printable += static_cast<char>(byte ^ 0x40);
    } else {
      printable += c;
    }
  }
  return printable;
}

}  // namespace

std::string FormatWarning(const Warning& warning) {
  return Printable(warning.file) + ":" + std::to_string(warning.line) + ": warning: " +
         Printable(warning.text);
}

void Diagnostics::Report(std::string_view file, std::size_t line, WarningKind kind,
                         std::string text) {
  // The count goes up before the test, so dropped warnings are counted too. With a limit of 2 the
  // third report makes it 3 and returns here, unless its kind is the one passed always.
  if (++reported_ > limit_ && !(pass_always_ && kind == always_kind_)) return;
  Warning warning;
  // The view need not end in a NUL, so its size goes along; the Warning then owns its copy of the
  // name.
  warning.file.assign(file.data(), file.size());
  warning.line = line;
  warning.kind = kind;
  warning.text = std::move(text);
  sink_.Take(warning);
}

std::string Diagnostics::NotShownLine(std::string_view program) const {
  // With a limit of 2, three reports leave a rest of 1 and the singular wording, four the plural.
  const std::size_t rest = not_shown();
  if (rest == 0) return {};
  return std::string(program) + ": " + std::to_string(rest) +
         (rest == 1 ? " more warning not shown" : " more warnings not shown");
}

std::string NearKeywordText(std::string_view written, const std::vector<std::string>& meant,
                            std::string_view why) {
  std::string text = std::string(written) + " is not a keyword and is copied as written";
  if (!why.empty()) text += " (" + std::string(why) + ")";
  return text + DidYouMean(meant);
}

std::string UnpairedBracketText(std::string_view written, char missing,
                                const std::vector<std::string>& meant) {
  // Any character but "]" is worded as a missing opening bracket.
  return Quoted(written) + " has no " + (missing == ']' ? "closing" : "opening") + " '" +
         missing + "' and is copied as written" + DidYouMean(meant);
}

std::string IgnoredPartText(std::string_view written, std::string_view read_as,
                            const std::vector<std::string>& reasons) {
  std::string text = std::string(written) + " is read as " + std::string(read_as);
  // The first reason follows a colon and later ones a semicolon: "X is read as Y: a; b". With no
  // reasons the text ends after what it is read as.
  for (std::size_t i = 0; i < reasons.size(); ++i) text += (i == 0 ? ": " : "; ") + reasons[i];
  return text;
}

std::string DroppedInIncludeText(std::string_view written, std::string_view why,
                                 const std::vector<std::string>& meant) {
  return std::string(written) + " is dropped: " + std::string(why) + DidYouMean(meant);
}

std::string IncludeNotOpenedText(std::string_view name, std::string_view tried,
                                 std::string_view reason) {
  std::string text = "cannot open include file " + Quoted(name);
  if (!tried.empty()) text += " (also tried " + Quoted(tried) + ")";
  return text + ": " + std::string(reason);
}

std::string BareLineFeedsText(std::string_view file) {
  std::string text =
      "the lines end in LF without CR, so the whole file is read as one line; "
      "convert it to CR LF line ends";
  // Standard input has no file to convert, so only a real name gets the example command.
  if (file != kStandardInputName) text += ", for example with: unix2dos " + std::string(file);
  return text;
}

std::string ByteOrderMarkText() {
  return "the file starts with a UTF-8 byte-order mark, which is copied as three "
         "characters; save the file without it";
}

std::string TextAfterEndText(bool after_record) {
  if (after_record) {
    return "text after the SAUCE record is copied as it is, not compiled, and the record "
           "no longer ends the file, so no program finds it; move the text before the "
           "Ctrl-Z";
  }
  return "text after the Ctrl-Z that ends the source is copied as it is, not compiled, "
         "and is no SAUCE record at the end of the file; move it before the Ctrl-Z";
}

std::string Utf8SourceText(std::string_view example, unsigned code) {
  char number[16];
  // At least four hex digits, padded with zeros: 0xE9 becomes U+00E9. Even eight digits with "U+"
  // and the NUL take 11 of the 16 bytes.
  std::snprintf(number, sizeof number, "U+%04X", code);
  return "the source is UTF-8 (" + std::string(number) + " '" + std::string(example) +
         "' is here), but is read as CP437, so each of its characters becomes several; "
         "did you mean --utf8?";
}

std::string IoFailureLine(std::string_view program, IoVerb verb, std::string_view file,
                          std::string_view reason) {
  std::string text = std::string(program) + ": cannot ";
  // Each verb brings its own trailing space, since a quoted name or the stream's name follows
  // directly.
  switch (verb) {
    case IoVerb::kRead: text += "read "; break;
    case IoVerb::kWrite: text += "write "; break;
    case IoVerb::kCreate: text += "create "; break;
    case IoVerb::kClose: text += "close "; break;
  }
  if (!file.empty()) {
    text += Quoted(Printable(file));
  } else {
    text += verb == IoVerb::kRead ? "standard input" : "to standard output";
  }
  return text + ": " + std::string(reason);
}

std::string NotASwitchLine(std::string_view program, std::string_view word,
                           const std::vector<std::string>& switches) {
  std::string names;
  for (std::size_t i = 0; i < switches.size(); ++i) {
    if (i > 0) names += i + 1 == switches.size() ? " and " : ", ";
    names += switches[i];
  }
  // The list reads "/a and /o" for two switches and "/a, /b and /c" for three. With no switches
  // this opening is not used, and the line says there are none.
  const char* are = switches.size() == 1 ? "the switch is " : "the switches are ";
  return std::string(program) + ": warning: " + Quoted(Printable(word)) + " is not a switch (" +
         (switches.empty() ? std::string("there are none") : are + names) + "); ignored";
}

}  // namespace vorn
