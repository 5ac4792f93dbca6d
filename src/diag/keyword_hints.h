// Which keyword a bracketed word that names none was probably meant to be.
#ifndef VORN_DIAG_KEYWORD_HINTS_H_
#define VORN_DIAG_KEYWORD_HINTS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {

// Insertions, deletions and replacements that turn `a` into `b`; counting stops past
// `limit`, and any larger distance is given as limit + 1.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit);

// Whether a word holds a letter and no lower-case letter: "USRNAME" and "TIME2" are
// written in capitals, "Quit", "x" and "1" are not.
bool WrittenInCapitals(std::string_view word);

// The keyword names nearest to `word` (compared in upper case) that are within one
// edit of it for names of up to 5 letters, within two for longer names; empty when
// `word` is itself a keyword or none is that close. Words of one or two characters are
// menu keys ("[P]revious" is one edit from UP) and are never near a keyword.
std::vector<std::string> NearKeywordNames(std::string_view word);

// Whether `word`, in upper case, is a keyword name.
bool IsKeywordName(std::string_view word);

}  // namespace vorn

#endif  // VORN_DIAG_KEYWORD_HINTS_H_
