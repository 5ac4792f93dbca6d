/*
 * Runs a program's whole dialogue around a conversion passed in as a function. RunShell prepares
 * the real console and calls RunDialogue, which answers help and version, shows the banner, and
 * lets the number of words decide whether the names come from the command line or the keyboard.
 * Both ways meet in SetUpFiles, and the conversion runs only when that succeeds. One ShellState
 * carries names, flags and open files through these steps. A failed console write or close stops
 * in IoCheck at once, while a failed output creation or conversion travels back as an IoFailure.
 */
#include "shell/shell.h"

#include "diag/diagnostics.h"
#include "shell/console.h"
#include "shell/io_check.h"

namespace vorn {

const char kVersion[] = VORN_VERSION_TEXT;

namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kLightBlue = 9;
constexpr int kWhite = 15;

void Write(const ShellState& state, std::string_view text) {
  IoCheck(state.console->Write(text), site::kConsoleWrite);
}

void LineEnd(const ShellState& state) { IoCheck(state.console->LineEnd(), site::kConsoleWrite); }

void WriteLine(const ShellState& state, std::string_view text) {
  Write(state, text);
  LineEnd(state);
}

// Reads keys until one of `accepted` comes; kEndOfInput when the keyboard has none.
int AskForKey(const ShellState& state, std::string_view accepted, bool upper_case_first) {
  // A key that is not accepted is dropped without an echo: with "NYny" accepted, the typed q, 1,
  // line end, y gives y.
  for (;;) {
    int key = state.console->ReadKey();
    if (key == TextReader::kEndOfInput) return key;
    // Comes before the search, so `accepted` needs only the capitals; the caller also gets the
    // capital and must compare with that.
    if (upper_case_first && key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    if (accepted.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
}

// A question answered by one key, which is shown, and the line ended.
int AskQuestion(const ShellState& state, std::string_view question, std::string_view accepted,
                bool upper_case_first) {
  Write(state, question);
  const int key = AskForKey(state, accepted, upper_case_first);
  if (key != TextReader::kEndOfInput) Write(state, std::string(1, static_cast<char>(key)));
  LineEnd(state);
  return key;
}

// A prompt answered by a keyboard line; false for an empty answer.
bool AskName(const ShellState& state, std::string_view prompt, std::string& name) {
  Write(state, prompt);
  return state.console->ReadLine(&name) && !name.empty();
}

void Announce(const ShellState& state, const std::string& input, const std::string& output) {
  const ShellAnnouncement& line = state.program->announcement;
  state.console->SetForeground(kLightBlue);
  Write(state, std::string(line.start) + input + " -> " + output + std::string(line.end));
  // The flag is read as it stands now. In prompt mode the questions come after this line, so the
  // compiler announces "without ANSI codes" even when the answer that follows is Y.
  const std::string_view ansi = state.AnsiEnabled ? line.with_ansi : line.without_ansi;
  if (!ansi.empty()) Write(state, ansi);
  LineEnd(state);
  if (line.empty_line_after) LineEnd(state);
  state.console->SetForeground(kLightGrey);
}

// The whole word must match, case included: "/a/o" is not two switches, and a capital form counts
// only if it is one of the two spellings.
bool IsSwitch(const ShellSwitch& option, const std::string& word) {
  return word == option.spellings[0] || word == option.spellings[1];
}

// Plain text for a reader or a pager: no banner, no colours, no questions.
void ShowHelp(const ShellState& state) {
  for (const std::string_view line : state.program->help) WriteLine(state, line);
}

enum class Mode { kCommandLine, kPrompt, kBannerOnly };

Mode ModeOf(const ProgramShell& program, std::size_t words) {
  if (words >= program.fewest_words && words <= program.most_words) return Mode::kCommandLine;
  if (words == 0 || program.other_counts_ask) return Mode::kPrompt;
  return Mode::kBannerOnly;
}

}  // namespace

std::string UpperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void ShowBanner(const ShellState& state) {
  LineEnd(state);
  state.console->SetBackground(kBlack);
  state.console->SetForeground(kWhite);
  WriteLine(state, std::string(state.program->title) + kVersion);
  WriteLine(state, "Display files for Vornhost bulletin boards, between source and compiled form.");
  state.console->SetForeground(kLightGrey);
  LineEnd(state);
}

// Reads the first two words, so a program's `fewest_words` must be 2 or more. The switches are
// applied before SetUpFiles, which reads their flags for the overwrite question and the
// announcement.
bool TakeFileNames(ShellState& state) {
  const std::vector<std::string>& words = state.words;
  state.InputName = words[0];
  state.OutputName = words[1];
  std::vector<std::string> switch_names;
  for (const ShellSwitch& option : state.program->switches) {
    switch_names.emplace_back(option.spellings[0]);
  }
  for (std::size_t i = 2; i < words.size(); ++i) {
    bool known = false;
    for (const ShellSwitch& option : state.program->switches) {
      if (IsSwitch(option, words[i])) {
        state.*option.setting = true;
        known = true;
      }
    }
    // Still ignored, but a mistyped switch (-a for /a) should not go unnoticed.
    if (!known) {
      state.console->ErrorLine(NotASwitchLine(state.program->name, words[i], switch_names));
    }
  }
  return SetUpFiles(state, state.InputName, state.OutputName);
}

// RunDialogue passes the state's own InputName and OutputName here, so the answers land in the
// state. An empty answer or end of input returns before the next question.
bool AskFileNames(ShellState& state, std::string& InputName, std::string& OutputName) {
  WriteLine(state, "Next time, use the syntax:");
  for (const std::string_view line : state.program->usage) WriteLine(state, line);
  LineEnd(state);
  if (!AskName(state, "  Enter the name of the input file: ", InputName)) return false;
  if (!AskName(state, "  Enter the name of the output file: ", OutputName)) return false;
  if (!SetUpFiles(state, InputName, OutputName)) return false;
  // Asked only once the files are open, so a refused pair costs no further answers. Each answer
  // overwrites its flag, and end of input counts as no because it differs from `yes`.
  for (const ShellQuestion& question : state.program->questions) {
    state.*question.setting =
        AskQuestion(state, question.text, question.keys, question.upper_case_first) ==
        question.yes;
  }
  return true;
}

// The order matters: names are compared before anything is opened, the input is opened before the
// overwrite question, and the output is created last. False means either a refusal, already
// explained on the console, or a failed creation, recorded in `state.failure`.
bool SetUpFiles(ShellState& state, std::string& InputName, std::string& OutputName) {
  const ShellAnnouncement& announcement = state.program->announcement;
  if (announcement.before_checks) Announce(state, InputName, OutputName);
  // Compared without case, so "in" and "IN" are refused even where the file system would keep them
  // apart.
  const std::string input_upper = UpperCased(InputName);
  const std::string output_upper = UpperCased(OutputName);
  // Two names of one file are refused like equal names: creating the output would
  // empty the input before it is read.
  if (input_upper == output_upper || SameFile(InputName, OutputName)) {
    WriteLine(state, "  Input and output file names must be different.");
    return false;
  }
  NameIoFile(IoFile::kInput, InputName);
  NameIoFile(IoFile::kOutput, OutputName);
  std::unique_ptr<ByteSource> input;
  if (OpenFileForReading(InputName, &input) != 0) {
    LineEnd(state);
    WriteLine(state, "  Input file not found or incorrectly specified.");
    return false;
  }
  state.InputFile.Open(state.console->FlushingBeforeReads(std::move(input)));
  if (FileExists(OutputName) && !state.OverwriteSilently) {
    const int key = AskQuestion(state, state.program->overwrite_question, "NYny", false);
    if (key != 'Y' && key != 'y') {
      WriteLine(state, "  Change the output file name.");
      return false;
    }
  }
  // An existing output stays as it is until the conversion has ended well.
  std::unique_ptr<ByteSink> output;
  if (const int error = state.output_place.Open(OutputName, &output, &state.output_files)) {
    state.failure = {error, site::kCreateOutput};
    return false;
  }
  state.OutputFile.Open(std::move(output));
  if (!announcement.before_checks) {
    if (announcement.upper_cased) {
      Announce(state, input_upper, output_upper);
    } else {
      Announce(state, InputName, OutputName);
    }
  }
  return true;
}

void CloseFiles(ShellState& state) {
  IoCheck(state.InputFile.Close(), site::kCloseInput);
  // The writer closes before Commit, so that what is put in place is a finished file; a failed
  // close stops in IoCheck and Commit is not reached.
  IoCheck(state.OutputFile.Close(), site::kCloseOutput);
  if (state.output_place.pending()) IoCheck(state.output_place.Commit(), site::kPlaceOutput);
}

int ExitStatus(RunEnd end) {
  switch (end) {
    case RunEnd::kConverted:
    case RunEnd::kShownOnly:
      return kExitConverted;
    case RunEnd::kBannerOnly:
      return kExitBannerOnly;
    case RunEnd::kNotConverted:
    case RunEnd::kFailed:  // the failed call's error number, in RunShell
      break;
  }
  return kExitNotConverted;
}

RunResult RunDialogue(const ProgramShell& program, std::vector<std::string> words,
                      const ConversionLoop& conversion, Console& console) {
  ShellState state;
  state.program = &program;
  state.words = std::move(words);
  state.console = &console;
  NameIoProgram(program.name);
  // These words count only when alone: `--help out` is a pair of file names.
  if (state.words.size() == 1) {
    const std::string& word = state.words[0];
    if (word == "--help" || word == "-h" || word == "/?") {
      ShowHelp(state);
      return {RunEnd::kShownOnly, {}};
    }
    if (word == "--version") {
      WriteLine(state, std::string(program.name) + " " + kVersion);
      return {RunEnd::kShownOnly, {}};
    }
  }
  ShowBanner(state);
  const Mode mode = ModeOf(program, state.words.size());
  if (mode == Mode::kBannerOnly) return {RunEnd::kBannerOnly, {}};
  state.RunOk = mode == Mode::kPrompt ? AskFileNames(state, state.InputName, state.OutputName)
                                      : TakeFileNames(state);
  // Tested before RunOk, because SetUpFiles returns false for a refusal and for a failed creation
  // alike.
  if (state.failure.failed()) return {RunEnd::kFailed, state.failure};
  if (!state.RunOk) return {RunEnd::kNotConverted, {}};
  // A failed conversion ends with its runtime error: the files are not closed.
  const IoFailure failure = conversion(state);
  // Returning here leaves out Commit, so a partial temporary file is not put in place.
  if (failure.failed()) return {RunEnd::kFailed, failure};
  CloseFiles(state);
  return {RunEnd::kConverted, {}};
}

int RunShell(const ProgramShell& program, std::vector<std::string> words,
             const ConversionLoop& conversion) {
  PrepareConsole();
  PrepareSafeOutputs();
  const RunResult result = RunDialogue(program, std::move(words), conversion, SystemConsole());
  // The runtime-error message, the restored console and the exit with the error number.
  IoCheck(result.failure);
  RestoreConsole();
  return ExitStatus(result.end);
}

}  // namespace vorn
