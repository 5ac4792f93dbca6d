/*
 * Answers keyword lookups by id and by name from two tables of rows. KeywordById reads them by
 * position, while the PackedNameIndex constructor hashes the same rows into slots without
 * collisions, each with the code text used without arguments. LookupKeyword and PlainKeywordCode
 * work on that index, which is built on first use. Its constructor calls KeywordById and
 * KeywordCode, so these two must keep reading the tables directly: going through PackedNames()
 * would re-enter its initialization.
 */
#include "vocab/keyword_table.h"

#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "vocab/packed_keywords.h"

namespace vorn {

// Rows stay in id order without gaps, since KeywordById finds id n at index n - 1. The lead byte
// and its letter are separate literals because a hex escape takes in all hex digits after it:
// "\x06A" would be the single byte 0x6A.
const KeywordEntry ControlKeywordTable[67] = {
    {1, "PAUSE", "\x01", -1},     {2, "ABORTOFF", "\x02", -1},
    {3, "ABORTON", "\x03", -1},   {4, "MOREON", "\x04", -1},
    {5, "MOREOFF", "\x05", -1},   {6, "BELL", "\x07", -1},
    {7, "CLS", "\x0c", -1},       {8, "WAIT", "\x17", -1},
    {9, "SHELL", "\x18", -1},

    {10, "USERNAME", "\x06" "A", -1}, {11, "CITYSTAT", "\x06" "B", -1},
    {12, "PASSWORD", "\x06" "C", -1}, {13, "BUSPHONE", "\x06" "D", -1},
    {14, "HOMPHONE", "\x06" "E", -1}, {15, "LASTDATE", "\x06" "F", -1},
    {16, "LASTTIME", "\x06" "G", -1}, {17, "AFLAGS", "\x06" "H", -1},
    {18, "BFLAGS", "\x06" "I", -1},   {19, "CFLAGS", "\x06" "J", -1},
    {20, "DFLAGS", "\x06" "K", -1},   {21, "CREDIT", "\x06" "L", -1},
    {22, "POSTS", "\x06" "M", -1},    {23, "MESSREAD", "\x06" "N", -1},
    {24, "SECLVL", "\x06" "O", -1},   {25, "LOGONS", "\x06" "P", -1},
    {26, "UPLOADS", "\x06" "Q", -1},  {27, "UPLDK", "\x06" "R", -1},
    {28, "DNLOADS", "\x06" "S", -1},  {29, "DNLDK", "\x06" "T", -1},
    {30, "ELAPTIME", "\x06" "U", -1}, {31, "SCNLGTH", "\x06" "V", -1},
    {32, "FNAME", "\x06" "W", -1},    {33, "ANSI", "\x06" "X", -1},
    {34, "MORE", "\x06" "Y", -1},     {35, "SCNCLR", "\x06" "Z", -1},
    {36, "FSED", "\x06" "0", -1},     {37, "QUIET", "\x06" "1", -1},
    {38, "HOTKEYS", "\x06" "2", -1},

    {39, "CALLS", "\x0b" "A", -1},    {40, "LASTCALL", "\x0b" "B", -1},
    {41, "ACTMESS", "\x0b" "C", -1},  {42, "LOWMESS", "\x0b" "D", -1},
    {43, "HIGHMESS", "\x0b" "E", -1}, {44, "PAGES", "\x0b" "F", -1},
    {45, "FULLDOW", "\x0b" "G", -1},  {46, "NOUSERS", "\x0b" "H", -1},
    {47, "TIME24", "\x0b" "I", -1},   {48, "DATE", "\x0b" "J", -1},
    {49, "CONMIN", "\x0b" "K", -1},   {50, "CONSEC", "\x0b" "L", -1},
    {51, "MINUSED", "\x0b" "M", -1},  {52, "SECUSED", "\x0b" "N", -1},
    {53, "MINREM", "\x0b" "O", -1},   {54, "SECREM", "\x0b" "P", -1},
    {55, "TIMELIM", "\x0b" "Q", -1},  {56, "BAUD", "\x0b" "R", -1},
    {57, "ABDOW", "\x0b" "S", -1},    {58, "DNLIMIT", "\x0b" "T", -1},
    {59, "TILEVENT", "\x0b" "U", -1}, {60, "TIMEVENT", "\x0b" "V", -1},
    {61, "LINENO", "\x0b" "W", -1},   {62, "TERMINAT", "\x0b" "X", -1},
    {63, "CURMNAME", "\x0b" "Y", -1}, {64, "CURFNAME", "\x0b" "Z", -1},
    {65, "CURNMSGS", "\x0b" "0", -1}, {66, "CURMAREA", "\x0b" "1", -1},
    {67, "CURFAREA", "\x0b" "2", -1},
};

// Id 68 sits at index 0. An sgr of 0 is a real number, that of RESET, so rows without one, NORMAL
// among them, hold -1.
const KeywordEntry ScreenKeywordTable[32] = {
    {68, "CLRSCN", "[2J", -1},     {69, "SAVECSR", "[s", -1},
    {70, "RESTCSR", "[u", -1},     {71, "UP", "[\x01" "A", -1},
    {72, "DOWN", "[\x01" "B", -1}, {73, "RIGHT", "[\x01" "C", -1},
    {74, "LEFT", "[\x01" "D", -1}, {75, "HOME", "[H", -1},
    {76, "BLINK", "[5m", 5},       {77, "REVERSE", "[7m", 7},
    {78, "NORMAL", "[m", -1},      {79, "GOTOXY", "[\x01;\x02H", -1},
    {80, "RED", "[31m", 31},       {81, "YELLOW", "[33m", 33},
    {82, "MAGENTA", "[35m", 35},   {83, "WHITE", "[37m", 37},
    {84, "BLACK", "[30m", 30},     {85, "GREEN", "[32m", 32},
    {86, "BLUE", "[34m", 34},      {87, "CYAN", "[36m", 36},
    {88, "REDBK", "[41m", 41},     {89, "YELLOWBK", "[43m", 43},
    {90, "MAGENTBK", "[45m", 45},  {91, "WHITEBK", "[47m", 47},
    {92, "BLACKBK", "[40m", 40},   {93, "GREENBK", "[42m", 42},
    {94, "BLUEBK", "[44m", 44},    {95, "CYANBK", "[46m", 46},
    {96, "CLREOL", "[K", -1},      {97, "HIGH", "[1m", 1},
    {98, "RESET", "[0m", 0},       {99, "INCLUDE", "", -1},
};

PackedNameIndex::PackedNameIndex() {
  // The first multiplier tried is known to spread the current names over distinct
  // slots; the search keeps that true if the vocabulary changes.
  for (std::uint64_t multiplier = 0x9e3779b97f4b6d37ull;; multiplier += 2) {
    // SlotOf multiplies by this member, so it is set before the names are probed.
    multiplier_ = multiplier;
    std::array<bool, kSlots> used{};
    bool distinct = true;
    for (KeywordId id = 1; id <= kLastKeyword && distinct; ++id) {
      bool& slot = used[SlotOf(PackKeywordName(KeywordById(id).name))];
      distinct = !slot;
      slot = true;
    }
    if (distinct) break;
  }
  // An empty slot has size 0, so Find cannot match it for a word of one byte or more.
  for (PackedKeyword& slot : slots_) slot = {~std::uint64_t{0}, {}, 0, 0, 0};
  for (KeywordId id = 1; id <= kLastKeyword; ++id) {
    const std::string_view name = KeywordById(id).name;
    for (const char c : name) {
      // An underscore, 0x5F, would stop here: FindAnyCase also folds byte 0x7F to 0x5F, and would
      // find the name for a word that does not spell it.
      if ((c & 0x40) != 0 && !(c >= 'A' && c <= 'Z')) std::abort();  // see FindAnyCase
    }
    const std::size_t at = SlotOf(PackKeywordName(name));
    PackedKeyword& slot = slots_[at];
    slot.packed = PackKeywordName(name);
    slot.size = static_cast<std::uint8_t>(name.size());
    slot.id = static_cast<std::uint8_t>(id);
    const std::string code = id == kIncludeKeyword ? std::string() : KeywordCode(id);
    // The colour codes fill the five bytes exactly, as ESC [ 3 1 m for RED. No terminator is
    // stored, so readers need code_size.
    if (code.size() > sizeof slot.code) std::abort();  // a code text must fit its slot
    std::memcpy(slot.code, code.data(), code.size());
    slot.code_size = static_cast<std::uint8_t>(code.size());
    slot_of_id_[id] = static_cast<std::uint16_t>(at);
  }
}

// The copy keeps the multiplier and the slot positions, so names and ids are found as before. Only
// the length is cleared; the code bytes stay in the slot.
PackedNameIndex PackedNameIndex::WithoutScreenCodes(const PackedNameIndex& index) {
  PackedNameIndex without = index;
  for (PackedKeyword& slot : without.slots_) {
    if (slot.size != 0 && slot.id >= kFirstScreenKeyword) slot.code_size = 0;
  }
  return without;
}

// Id 67 is the last control row, at index 66, and id 68 the first screen row, at index 0.
const KeywordEntry& KeywordById(KeywordId id) {
  assert(id >= 1 && id <= kLastKeyword);
  return id < kFirstScreenKeyword ? ControlKeywordTable[id - 1]
                                  : ScreenKeywordTable[id - kFirstScreenKeyword];
}

bool LookupKeyword(std::string_view name, KeywordId* id) {
  // Longer names are turned away before packing, which takes at most eight bytes. On failure *id
  // keeps its old value.
  if (name.empty() || name.size() > kKeywordNameCapacity) return false;
  const PackedKeyword* const slot = FindPackedKeyword(PackKeywordName(name), name.size());
  if (slot == nullptr) return false;
  *id = slot->id;
  return true;
}

// Unused bytes stay zero, so CL and CL followed by a zero byte pack to the same word; only the
// size tells them apart.
std::uint64_t PackKeywordName(std::string_view name) {
  assert(name.size() <= kKeywordNameCapacity);
  std::uint64_t packed = 0;
  std::memcpy(&packed, name.data(), name.size());
  return packed;
}


std::string_view PlainKeywordCode(KeywordId id) {
  const PackedKeyword& slot = PackedNames().ById(id);
  return std::string_view(slot.code, slot.code_size);
}

std::string KeywordCode(KeywordId id, std::string_view first_argument,
                        std::string_view second_argument) {
  const KeywordEntry& row = KeywordById(id);
  if (id < kFirstScreenKeyword) return row.code;
  if (id == kIncludeKeyword) return {};
  std::string code(1, static_cast<char>(kEsc));
  // A missing argument is an empty text, so its placeholder vanishes: UP alone gives ESC [ A, and
  // GOTOXY alone gives ESC [ ; H.
  for (const char* c = row.code; *c; ++c) {
    if (*c == '\x01') {
      code += first_argument;
    } else if (*c == '\x02') {
      code += second_argument;
    } else {
      code += *c;
    }
  }
  return code;
}

}  // namespace vorn
