// The keyword table is the only hand-written copy of the vocabulary. The README's
// table and vocabulary.json (which the test scripts and generators read) are generated
// from it, and the manual pages' lists are checked against it. With the environment
// variable VORN_UPDATE_GENERATED set, the test writes the generated copies instead of
// comparing them (review the difference like code).
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vocab/keyword_table.h"

namespace vorn {
namespace {

std::string SourcePath(const std::string& relative) {
  return std::string(VORN_SOURCE_DIR) + "/" + relative;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

bool Updating() {
  const char* const update = std::getenv("VORN_UPDATE_GENERATED");
  return update != nullptr && *update != '\0';
}

// The source form: "[NAME]", with the argument letters of the keywords that take them.
std::string SourceForm(const KeywordEntry& row) {
  const std::string code = row.code;
  const std::string name = row.name;
  if (row.id == kIncludeKeyword) return "[" + name + " name]";
  if (row.id < kFirstScreenKeyword) return "[" + name + "]";
  if (code.find('\x02') != std::string::npos) return "[" + name + "(a,b)]";
  if (code.find('\x01') != std::string::npos) return "[" + name + "(n)]";
  return "[" + name + "]";
}

// The compiled form as the documents write it: ^A (1), ^F A, ESC[nA.
std::string CompiledForm(const KeywordEntry& row) {
  const std::string code = row.code;
  if (row.id == kIncludeKeyword) return "";
  if (row.id < kFirstScreenKeyword) {
    const char lead = static_cast<char>('A' - 1 + code[0]);
    if (code.size() == 1) return std::string("^") + lead + " (" + std::to_string(code[0]) + ")";
    return std::string("^") + lead + " " + code[1];
  }
  const bool two = code.find('\x02') != std::string::npos;
  std::string text = "ESC";
  for (const char c : code) {
    if (c == '\x01') {
      text += two ? "a" : "n";
    } else if (c == '\x02') {
      text += "b";
    } else {
      text += c;
    }
  }
  return text;
}

std::string ReadmeCell(const KeywordEntry& row) {
  const std::string compiled = row.id == kIncludeKeyword ? "the named file's lines"
                               : row.id < kFirstScreenKeyword ? CompiledForm(row)
                                                              : "`" + CompiledForm(row) + "`";
  return "| `" + SourceForm(row) + "` | " + compiled + " ";
}

// Three columns of 33 keywords each, in id order down each column.
std::string ReadmeTable() {
  std::string table =
      "| Keyword | Compiled form | Keyword | Compiled form | Keyword | Compiled form |\n"
      "|---|---|---|---|---|---|\n";
  constexpr int kRows = (kLastKeyword + 2) / 3;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < 3; ++column) {
      const KeywordId id = column * kRows + row + 1;
      if (id <= kLastKeyword) table += ReadmeCell(KeywordById(id));
    }
    table += "|\n";
  }
  return table;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      json += "\\u00";
      json += kHex[b >> 4];
      json += kHex[b & 15];
    } else if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// One keyword a line: its id, name, the code (control bytes; for a screen keyword the
// sequence after ESC, with \u0001 and \u0002 for the numbers) and SGR number.
std::string VocabularyJson() {
  std::string json =
      "{\"comment\": \"Generated from src/vocab/keyword_table.cc by "
      "vocabulary_copies_test; do not edit.\",\n \"keywords\": [\n";
  for (KeywordId id = 1; id <= kLastKeyword; ++id) {
    const KeywordEntry& row = KeywordById(id);
    const char* const kind = id == kIncludeKeyword       ? "directive"
                             : id < kFirstScreenKeyword ? "control"
                                                        : "screen";
    json += "  {\"id\": " + std::to_string(id) + ", \"name\": " + JsonString(row.name) +
            ", \"kind\": \"" + kind + "\", \"code\": " + JsonString(row.code) +
            ", \"sgr\": " + (row.sgr >= 0 ? std::to_string(row.sgr) : "null") + "}" +
            (id < kLastKeyword ? ",\n" : "\n");
  }
  return json + " ]}\n";
}

TEST(VocabularyCopies, JsonForTheScripts) {
  const std::string path = SourcePath("src/vocab/vocabulary.json");
  if (Updating()) WriteFile(path, VocabularyJson());
  EXPECT_EQ(VocabularyJson(), ReadFile(path))
      << "run the unit tests with VORN_UPDATE_GENERATED=1 to regenerate " << path;
}

TEST(VocabularyCopies, ReadmeTable) {
  const std::string path = SourcePath("README.md");
  std::string readme = ReadFile(path);
  const std::string header = "| Keyword | Compiled form |";
  const std::size_t start = readme.find(header);
  ASSERT_NE(std::string::npos, start) << "the README has no keyword table";
  // The table runs to the first line that is no table row.
  std::size_t end = start;
  while (end < readme.size() && readme[end] == '|') {
    const std::size_t line_end = readme.find('\n', end);
    end = line_end == std::string::npos ? readme.size() : line_end + 1;
  }
  if (Updating()) {
    readme.replace(start, end - start, ReadmeTable());
    WriteFile(path, readme);
    return;
  }
  EXPECT_EQ(ReadmeTable(), readme.substr(start, end - start))
      << "run the unit tests with VORN_UPDATE_GENERATED=1 to regenerate the table";
}

// The entries of a manual page's KEYWORDS section: the keyword as the page shows it
// (font requests and quotes taken out) and the line under it.
std::map<std::string, std::string> ManPageEntries(const std::string& page,
                                                   std::vector<std::string>* repeated) {
  std::map<std::string, std::string> entries;
  std::istringstream lines(page);
  std::string line;
  bool in_section = false;
  std::string pending;
  bool want_keyword = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) {
      in_section = line == ".SH KEYWORDS";
      continue;
    }
    if (!in_section) continue;
    if (line.rfind(".TP", 0) == 0) {
      want_keyword = true;
      continue;
    }
    if (want_keyword && (line.rfind(".B ", 0) == 0 || line.rfind(".BI ", 0) == 0)) {
      // .BI alternates fonts between its words: join them, quotes and all taken out.
      std::string keyword;
      bool quoted = false;
      for (const char c : line.substr(line.find(' ') + 1)) {
        if (c == '"') {
          quoted = !quoted;
        } else if (c != ' ' || quoted) {
          keyword += c;
        }
      }
      pending = keyword;
      want_keyword = false;
      continue;
    }
    want_keyword = false;
    if (!pending.empty()) {
      std::string text;
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 3, "\\fI") == 0 || line.compare(i, 3, "\\fP") == 0) {
          i += 2;
        } else {
          text += line[i];
        }
      }
      if (entries.count(pending) != 0) repeated->push_back(pending);
      entries[pending] = text;
      pending.clear();
    }
  }
  return entries;
}

TEST(VocabularyCopies, ManualPagesListEveryKeywordWithItsCode) {
  for (const char* const page : {"man/vorncom.1", "man/vorndec.1"}) {
    SCOPED_TRACE(page);
    std::vector<std::string> repeated;
    std::map<std::string, std::string> entries =
        ManPageEntries(ReadFile(SourcePath(page)), &repeated);
    EXPECT_TRUE(repeated.empty()) << repeated.front() << " is listed twice";
    for (KeywordId id = 1; id <= kLastKeyword; ++id) {
      const KeywordEntry& row = KeywordById(id);
      std::string form = SourceForm(row);
      if (id == kIncludeKeyword) form = "[INCLUDE name]";
      const auto entry = entries.find(form);
      if (entry == entries.end()) {
        ADD_FAILURE() << form << " is not listed";
        continue;
      }
      const std::string& text = entry->second;
      if (id == kIncludeKeyword) {
        EXPECT_EQ(0u, text.rfind("no sequence", 0)) << form << ": " << text;
      } else {
        // The code, then at most a remark in parentheses.
        const std::string code = CompiledForm(row);
        EXPECT_TRUE(text == code || text.rfind(code + " (", 0) == 0)
            << form << " is listed as " << text << ", the table says " << code;
      }
      entries.erase(entry);
    }
    for (const auto& extra : entries) ADD_FAILURE() << extra.first << " is no keyword";
  }
}

}  // namespace
}  // namespace vorn
