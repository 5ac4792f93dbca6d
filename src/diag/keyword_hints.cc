/*
 * Finds the keywords that a mistyped word is close to. NearKeywordNames puts the word in upper
 * case, measures it against each keyword name with EditDistance and keeps those at the smallest
 * distance. IsKeywordName answers the exact question by a packed lookup instead of a scan. Only
 * ASCII letters change case, so the locale plays no part.
 */
#include "diag/keyword_hints.h"

#include <algorithm>

#include "vocab/keyword_table.h"
#include "vocab/packed_keywords.h"

namespace vorn {
namespace {

constexpr std::size_t kShortName = 5;
constexpr std::size_t kShortestNearMiss = 3;

std::string Upper(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t longer = std::max(a.size(), b.size());
  const std::size_t shorter = std::min(a.size(), b.size());
  if (longer - shorter > limit) return limit + 1;
  // One row of the usual table at a time; keyword names fit the small one.
  std::size_t small[kKeywordNameCapacity + 8];
  std::vector<std::size_t> large;
  std::size_t* row = small;
  if (b.size() + 1 > sizeof small / sizeof small[0]) {
    large.resize(b.size() + 1);
    row = large.data();
  }
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's value at j - 1, which row[j - 1] has already lost to the new row.
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    // No later row can hold a value below this row's smallest, so the distance cannot come back
    // within the limit.
    if (best > limit) return limit + 1;
  }
  return std::min(row[b.size()], limit + 1);
}

bool WrittenInCapitals(std::string_view word) {
  bool letter = false;
  for (const char c : word) {
    if (c >= 'a' && c <= 'z') return false;
    if (c >= 'A' && c <= 'Z') letter = true;
  }
  return letter;
}

bool IsKeywordName(std::string_view word) {
  // The size test also keeps the copy below inside its fixed array.
  if (word.empty() || word.size() > kKeywordNameCapacity) return false;
  char upper[kKeywordNameCapacity];
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return FindPackedKeyword(PackKeywordName(std::string_view(upper, word.size())),
                           word.size()) != nullptr;
}

std::vector<std::string> NearKeywordNames(std::string_view word) {
  std::vector<std::string> nearest;
  if (word.size() < kShortestNearMiss) return nearest;
  const std::string upper = Upper(word);
  // One more than the largest distance allowed, so the first name that qualifies sets the real
  // best.
  std::size_t best = 3;
  for (KeywordId id = 1; id <= kLastKeyword; ++id) {
    const std::string_view name = KeywordById(id).name;
    const std::size_t allowed = name.size() <= kShortName ? 1 : 2;
    const std::size_t distance = EditDistance(upper, name, allowed);
    if (distance == 0) return {};
    if (distance > allowed || distance > best) continue;
    // A strictly nearer name discards the ones gathered so far; an equal one joins them, in id
    // order.
    if (distance < best) nearest.clear();
    best = distance;
    nearest.emplace_back(name);
  }
  return nearest;
}

}  // namespace vorn
