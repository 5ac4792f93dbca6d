#include "shell/shell.h"

#include <cstdlib>

#include "shell/console.h"
#include "shell/io_check.h"

namespace vorn {

const char kVersion[] = VORN_VERSION_TEXT;

namespace {

constexpr int kBlack = 0;
constexpr int kLightGrey = 7;
constexpr int kLightBlue = 9;
constexpr int kWhite = 15;

bool IsCompiler(const ShellState& state) {
  return state.program == Program::kCompiler;
}

void WriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleLineEnd();
}

// Reads keys until one of `accepted` comes; kEndOfInput when the keyboard has none.
int AskForKey(std::string_view accepted, bool upper_case_first) {
  for (;;) {
    int key = ReadKeyNoEcho();
    if (key == TextReader::kEndOfInput) return key;
    if (upper_case_first && key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    if (accepted.find(static_cast<char>(key)) != std::string_view::npos) return key;
  }
}

// A question answered by one key, which is shown, and the line ended.
int AskQuestion(std::string_view question, std::string_view accepted, bool upper_case_first) {
  ConsoleWrite(question);
  const int key = AskForKey(accepted, upper_case_first);
  if (key != TextReader::kEndOfInput) ConsoleWrite(std::string(1, static_cast<char>(key)));
  ConsoleLineEnd();
  return key;
}

// A prompt answered by a keyboard line; false for an empty answer.
bool AskName(std::string_view prompt, std::string& name) {
  ConsoleWrite(prompt);
  return ReadConsoleLine(&name) && !name.empty();
}

void Announce(const ShellState& state, const std::string& input_upper,
              const std::string& output_upper) {
  SetForeground(kLightBlue);
  ConsoleWrite("  Compiling " + input_upper + " -> " + output_upper + " with");
  WriteLine(state.AnsiEnabled ? " ANSI codes enabled." : "out ANSI codes enabled.");
  SetForeground(kLightGrey);
}

constexpr std::string_view kCompilerHelp[] = {
    "Usage: vorncom in_file out_file [/a] [/o]",
    "       vorncom",
    "Compiles the source form of a Vornhost display file, where every code is a",
    "bracketed keyword ([PAUSE], [USERNAME], [RED], [INCLUDE name]), into the",
    "compiled form that the host shows its callers. Without any word it asks for",
    "both names and whether to write ANSI codes.",
    "",
    "  /a, /A          write escape sequences for the screen keywords; without it",
    "                  they are dropped",
    "  /o, /O          replace an existing output file without asking",
    "  --help, -h, /?  show this text",
    "  --version       show the version",
    "",
    "An include name that cannot be opened as written is tried once more as DOS",
    "would read it: backslashes separate folders and letter case does not count",
    "([INCLUDE PARTS\\HEADER.SRC] finds parts/Header.src).",
    "Colours are written only to a terminal, and not when NO_COLOR is set (and",
    "not empty) or TERM is dumb.",
    "",
    "Exit status: 0 converted; 1 nothing converted (names refused, input not",
    "found, output kept, no name given); 2 only the banner shown (one word, or",
    "five or more); otherwise the error number of a failed file or console",
    "operation.",
    "",
    "Example: vorncom menu.src menu.ans /a /o",
};

constexpr std::string_view kDecompilerHelp[] = {
    "Usage: vorndec in_file out_file",
    "       vorndec",
    "Turns a compiled Vornhost display file (control bytes, ^F and ^K codes, ANSI",
    "escape sequences) back into its source form, where every code is a bracketed",
    "keyword such as [PAUSE], [USERNAME] or [RED]. With any other number of words",
    "than two it asks for both names.",
    "",
    "  --help, -h, /?  show this text",
    "  --version       show the version",
    "",
    "Colours are written only to a terminal, and not when NO_COLOR is set (and",
    "not empty) or TERM is dumb.",
    "",
    "Exit status: 0 converted; 1 nothing converted (names refused, input not",
    "found, output kept, no name given); otherwise the error number of a failed",
    "file or console operation.",
    "",
    "Example: vorndec welcome.ans welcome.src",
};

// Plain text for a reader or a pager: no banner, no colours, no questions.
void ShowHelp(Program program) {
  if (program == Program::kCompiler) {
    for (const std::string_view line : kCompilerHelp) WriteLine(line);
  } else {
    for (const std::string_view line : kDecompilerHelp) WriteLine(line);
  }
}

}  // namespace

std::string UpperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

void ShowBanner(const ShellState& state) {
  ConsoleLineEnd();
  SetBackground(kBlack);
  SetForeground(kWhite);
  if (IsCompiler(state)) {
    WriteLine(std::string("VORNCOM: Vornhost Embedded Code Compiler - version ") + kVersion);
  } else {
    WriteLine(std::string("VORNDEC: Vornhost Embedded Code Decompiler - version ") +
              kVersion);
  }
  WriteLine("Display files for Vornhost bulletin boards, between source and compiled form.");
  SetForeground(kLightGrey);
  ConsoleLineEnd();
}

bool TakeFileNames(ShellState& state) {
  const std::vector<std::string>& words = state.words;
  if (IsCompiler(state)) {
    state.AnsiEnabled = false;
    state.OverwriteSilently = false;
    if (words.size() < 2 || words.size() > 4) return false;
  }
  state.InputName = words[0];
  state.OutputName = words[1];
  if (IsCompiler(state)) {
    for (std::size_t i = 2; i < words.size(); ++i) {
      if (words[i] == "/a" || words[i] == "/A") state.AnsiEnabled = true;
      if (words[i] == "/o" || words[i] == "/O") state.OverwriteSilently = true;
    }
  }
  return SetUpFiles(state, state.InputName, state.OutputName);
}

bool AskFileNames(ShellState& state, std::string& InputName, std::string& OutputName) {
  WriteLine("Next time, use the syntax:");
  if (IsCompiler(state)) {
    state.AnsiEnabled = false;
    WriteLine("  VORNCOM in_file out_file /a /o");
  } else {
    WriteLine("  VORNDEC in_file out_file");
  }
  WriteLine("    Where:  in_file  = name of the file to be processed");
  WriteLine("            out_file = name of resulting file");
  if (IsCompiler(state)) {
    WriteLine("            /a       = ANSI codes to be included");
    WriteLine("            /o       = overwrite existing output file without question");
  }
  ConsoleLineEnd();
  if (!AskName("  Enter the name of the input file: ", InputName)) return false;
  if (!AskName("  Enter the name of the output file: ", OutputName)) return false;
  if (!SetUpFiles(state, InputName, OutputName)) return false;
  if (IsCompiler(state)) {
    state.AnsiEnabled =
        AskQuestion("  Do you want ANSI codes in your output file (Y/N)? ", "NY", true) == 'Y';
  }
  return true;
}

bool SetUpFiles(ShellState& state, std::string& InputName, std::string& OutputName) {
  const bool compiler = IsCompiler(state);
  if (!compiler) {
    SetForeground(kLightBlue);
    WriteLine("Decompiling " + InputName + " -> " + OutputName + ".");
    ConsoleLineEnd();
    SetForeground(kLightGrey);
  }
  const std::string input_upper = UpperCased(InputName);
  const std::string output_upper = UpperCased(OutputName);
  // Two names of one file are refused like equal names: creating the output would
  // empty the input before it is read.
  if (input_upper == output_upper || SameFile(InputName, OutputName)) {
    WriteLine("  Input and output file names must be different.");
    if (compiler) {
      RestoreConsole();
      std::exit(kExitNotConverted);
    }
    return false;
  }
  NameIoFile(IoFile::kInput, InputName);
  NameIoFile(IoFile::kOutput, OutputName);
  std::unique_ptr<ByteSource> input;
  if (OpenFileForReading(InputName, &input) != 0) {
    ConsoleLineEnd();
    WriteLine("  Input file not found or incorrectly specified.");
    return false;
  }
  state.InputFile.Open(FlushingProgressBeforeReads(std::move(input)));
  if (FileExists(OutputName) && !(compiler && state.OverwriteSilently)) {
    const int key = AskQuestion(compiler ? "  Output file exists, overwrite it (y/n)? "
                                         : " Output file exists, overwrite it (y/n)? ",
                                "NYny", false);
    if (key != 'Y' && key != 'y') {
      WriteLine("  Change the output file name.");
      return false;
    }
  }
  std::unique_ptr<ByteSink> output;
  IoCheck(CreateFileForWriting(OutputName, &output, &state.output_identity),
          site::kCreateOutput);
  state.OutputFile.Open(std::move(output));
  if (compiler) Announce(state, input_upper, output_upper);
  return true;
}

void CloseFiles(ShellState& state) {
  IoCheck(state.InputFile.Close(), site::kCloseInput);
  IoCheck(state.OutputFile.Close(), site::kCloseOutput);
}

int RunShell(Program program, std::vector<std::string> words,
             const ConversionLoop& conversion) {
  ShellState state;
  state.program = program;
  state.words = std::move(words);
  NameIoProgram(program == Program::kCompiler ? "vorncom" : "vorndec");
  PrepareConsole();
  if (state.words.size() == 1) {
    const std::string& word = state.words[0];
    if (word == "--help" || word == "-h" || word == "/?") {
      ShowHelp(program);
      return kExitConverted;
    }
    if (word == "--version") {
      WriteLine(std::string(program == Program::kCompiler ? "vorncom " : "vorndec ") +
                kVersion);
      return kExitConverted;
    }
  }
  ShowBanner(state);
  const std::size_t count = state.words.size();
  const bool prompt_mode = program == Program::kCompiler ? count == 0 : count != 2;
  const bool banner_only = !prompt_mode && program == Program::kCompiler &&
                           (count < 2 || count > 4);
  state.RunOk = prompt_mode ? AskFileNames(state, state.InputName, state.OutputName)
                            : TakeFileNames(state);
  if (state.RunOk) {
    IoCheck(conversion(state));
    CloseFiles(state);
  }
  RestoreConsole();
  if (state.RunOk) return kExitConverted;
  return banner_only ? kExitBannerOnly : kExitNotConverted;
}

}  // namespace vorn
