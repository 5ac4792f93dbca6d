// The numbers of a control sequence as the screen model's families read them.
#ifndef VORN_VIEW_SCREEN_PARAMS_H_
#define VORN_VIEW_SCREEN_PARAMS_H_

#include <algorithm>
#include <string_view>

namespace vorn {

struct CsiParams {
  static constexpr int kMaxNumbers = 32;
  int numbers[kMaxNumbers];
  int count = 0;       // at least 1: an empty text is one omitted number
  bool omitted = true;  // the parameter text was empty
  unsigned given = 0;   // bit i: number i was written (digits, not only a ';')

  // Number `i`, or `fallback` when it is missing.
  int At(int i, int fallback = 0) const { return i < count ? numbers[i] : fallback; }
  // Number `i` as a count or a position: missing or 0 is 1.
  int Count(int i) const { return At(i) == 0 ? 1 : At(i); }
  bool Given(int i) const { return i < 32 && (given >> i & 1u) != 0; }

  // Reads "1;;31" as 1, 0, 31; false when the text holds a byte other than digits and
  // ';' (sub-parameters, markers). Numbers past the cap are dropped, values past
  // 100000 held there.
  bool Parse(std::string_view text) {
    count = 0;
    given = 0;
    omitted = text.empty();
    int value = 0;
    bool digits = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (i == text.size() || text[i] == ';') {
        if (count < kMaxNumbers) {
          if (digits) given |= 1u << count;
          numbers[count++] = value;
        }
        value = 0;
        digits = false;
      } else if (text[i] >= '0' && text[i] <= '9') {
        value = std::min(value * 10 + (text[i] - '0'), 100000);
        digits = true;
      } else {
        return false;
      }
    }
    return true;
  }
};

// A cursor count of a screen keyword as written: empty or 0 is one step.
inline int KeywordCount(std::string_view digits) {
  int value = 0;
  for (const char c : digits) {
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return value == 0 ? 1 : value;
}

}  // namespace vorn

#endif  // VORN_VIEW_SCREEN_PARAMS_H_
