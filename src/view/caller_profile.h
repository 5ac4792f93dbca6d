// The caller data that the host puts in place of the ^F and ^K codes: four built-in
// callers, a file of KEYWORD=value lines, and single overrides.
#ifndef VORN_VIEW_CALLER_PROFILE_H_
#define VORN_VIEW_CALLER_PROFILE_H_

#include <string>
#include <string_view>

#include "vocab/keyword_table.h"

namespace vorn {

constexpr KeywordId kFirstHostCode = 10;
constexpr KeywordId kLastHostCode = 67;
constexpr int kHostCodeCount = kLastHostCode - kFirstHostCode + 1;

// What a field holds and how wide the host shows it.
struct ProfileField {
  KeywordId id;
  const char* meaning;
  int width;      // characters; the `wide` caller fills each field to it
  bool setting;   // Yes or No
  bool caller;    // the caller's own data (a first-time caller has none yet)
  const char* typical;
  const char* wide;
  const char* first_time;
};

// Every field, in keyword order (^F A first, ^K 2 last).
extern const ProfileField kProfileFields[kHostCodeCount];

// The field of a host-code keyword, or nullptr.
const ProfileField* FieldOf(KeywordId id);

class CallerProfile {
 public:
  // A built-in caller: "typical", "wide", "new" or "labels"; false for another name.
  static bool BuiltIn(std::string_view name, CallerProfile* profile);

  // Sets a field from a UTF-8 keyword and value, as in a caller file; on failure
  // *error says why (without the place).
  bool Set(std::string_view keyword, std::string_view utf8_value, std::string* error);
  // Reads KEYWORD=value lines (blank lines and lines starting with # are skipped) over
  // the typical caller; *error names the file and line of a failure.
  bool ReadFile(const std::string& name, std::string_view contents, std::string* error);

  // The CP437 text shown for a host code.
  std::string_view Value(KeywordId id) const { return values_[id - kFirstHostCode]; }
  // The caller's screen length and whether more prompts are on for the caller.
  int screen_length() const { return screen_length_; }
  bool more_prompts() const { return more_prompts_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string values_[kHostCodeCount];
  int screen_length_ = 24;
  bool more_prompts_ = true;
};

}  // namespace vorn

#endif  // VORN_VIEW_CALLER_PROFILE_H_
