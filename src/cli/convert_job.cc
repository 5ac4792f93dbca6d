#include "cli/convert_job.h"

#include <cerrno>
#include <filesystem>
#include <memory>

#include "cli/cp437_utf8.h"
#include "cli/source_bytes_review.h"
#include "text/output_files.h"
#include "compiler/compile_driver.h"
#include "decompiler/line_decoder.h"
#include "diag/diagnostics.h"
#include "shell/console_out.h"
#include "text/line_file.h"
#include "text/os_file.h"

namespace vorn {
namespace {

constexpr char kStandardOutputName[] = "(standard output)";

// The first thing that went wrong with a file, as its message.
struct Failure {
  bool failed = false;
  std::string message;

  void Set(const std::string& text) {
    if (failed) return;
    failed = true;
    message = text;
  }
};

std::string Message(const std::string& name, const std::string& reason) {
  return "vorn: " + name + ": " + reason + "\n";
}

// Keeps the first failed read with the name of its file (and for UTF-8 its line), so
// that the message can say which file failed; the conversion stops at the error.
class GuardedSource : public ByteSource {
 public:
  GuardedSource(std::unique_ptr<ByteSource> source, const Utf8DecodingSource* utf8,
                std::string name, Failure* failure, std::atomic<std::uint64_t>* bytes)
      : source_(std::move(source)), utf8_(utf8), name_(std::move(name)),
        failure_(failure), bytes_(bytes) {}

  int Read(char* buffer, std::size_t capacity, std::size_t* count) override {
    *count = 0;
    const int error = source_->Read(buffer, capacity, count);
    if (error != 0) {
      *count = 0;
      if (error == kErrorNoCp437Form && utf8_ != nullptr) {
        failure_->Set(Message(name_ + ":" + std::to_string(utf8_->error_line()),
                              utf8_->error_text()));
      } else {
        failure_->Set(Message(name_, "cannot read: " + SystemErrorText(error)));
      }
      return error;
    }
    if (bytes_ != nullptr) bytes_->fetch_add(*count, std::memory_order_relaxed);
    return 0;
  }
  int Close() override {
    const int error = source_->Close();
    if (error != 0) failure_->Set(Message(name_, "cannot close: " + SystemErrorText(error)));
    return error;
  }

 private:
  std::unique_ptr<ByteSource> source_;
  const Utf8DecodingSource* utf8_;
  std::string name_;
  Failure* failure_;
  std::atomic<std::uint64_t>* bytes_;
};

// The same for writes.
class GuardedSink : public ByteSink {
 public:
  GuardedSink(std::unique_ptr<ByteSink> sink, std::string name, Failure* failure)
      : sink_(std::move(sink)), name_(std::move(name)), failure_(failure) {}

  int Write(const char* data, std::size_t size) override {
    const int error = sink_->Write(data, size);
    if (error != 0) failure_->Set(Message(name_, "cannot write: " + SystemErrorText(error)));
    return error;
  }
  int Close() override {
    const int error = sink_->Close();
    if (error != 0) failure_->Set(Message(name_, "cannot write: " + SystemErrorText(error)));
    return error;
  }

 private:
  std::unique_ptr<ByteSink> sink_;
  std::string name_;
  Failure* failure_;
};

// A sink that keeps nothing: check compiles without writing.
class DiscardSink : public ByteSink {
 public:
  int Write(const char*, std::size_t) override { return 0; }
};

class SilentConsole : public ConsoleOut {
 public:
  int Write(std::string_view) override { return 0; }
  int LineEnd() override { return 0; }
};

// A source, decoded from UTF-8 when asked, behind a guard.
std::unique_ptr<ByteSource> Guarded(std::unique_ptr<ByteSource> source, bool utf8,
                                    const std::string& name, Failure* failure,
                                    std::atomic<std::uint64_t>* bytes) {
  const Utf8DecodingSource* decoder = nullptr;
  if (utf8) {
    auto decoding = std::make_unique<Utf8DecodingSource>(std::move(source));
    decoder = decoding.get();
    source = std::move(decoding);
  }
  return std::make_unique<GuardedSource>(std::move(source), decoder, name, failure, bytes);
}

}  // namespace

bool IsAbsolute(const std::string& name) {
#ifdef _WIN32
  return name.size() >= 2 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
#else
  return !name.empty() && name[0] == '/';
#endif
}

std::string FolderOf(const std::string& name) {
#ifdef _WIN32
  const std::size_t slash = name.find_last_of("/\\");
#else
  const std::size_t slash = name.rfind('/');
#endif
  if (slash == std::string::npos) return std::string();
  return name.substr(0, slash + 1);
}

namespace {

constexpr char kNoNameRefused[] = "an include without a name would read standard input";

// Includes looked up in the folder of the file that names them, then in each -I
// folder, then in the working folder. The empty name is refused: it would read
// standard input, which a script's run does not offer as a keyboard.
class SearchedIncludes : public IncludeFiles {
 public:
  SearchedIncludes(const std::string& naming_file, const ConvertSettings& settings,
                   const FileIdentity* output, Failure* failure,
                   std::vector<std::string>* opened = nullptr)
      : settings_(settings), output_(output), failure_(failure), naming_file_(naming_file),
        opened_(opened) {
    if (naming_file != kStandardStream) folders_.push_back(FolderOf(naming_file));
    for (const std::string& folder : settings.include_folders) {
      folders_.push_back(folder.empty() || folder.back() == '/' ? folder : folder + "/");
    }
    folders_.push_back(std::string());
  }

  TextReader* Open(const std::string& name) override {
    if (name.empty()) {
      last_failure_ = {kNoNameRefused, {}};
      return nullptr;
    }
    int reason = 0;
    std::string tried;
    bool several = false;
    const std::vector<std::string> folders =
        IsAbsolute(name) ? std::vector<std::string>{std::string()} : folders_;
    std::vector<std::string> seen;
    for (const std::string& folder : folders) {
      const std::string path = folder + name;
      bool repeated = false;
      for (const std::string& other : seen) repeated = repeated || other == path;
      if (repeated) continue;
      seen.push_back(path);
      std::unique_ptr<ByteSource> source;
      FileIdentity identity;
      int error = OpenFileForReading(path, &source, &identity);
      std::string opened_path = path;
      if (error != 0) {
        // Sources written on DOS name their includes with backslashes, in any case.
        const DosNameLookup dos = LookUpDosName(path);
        if (dos.name != path && tried.empty()) tried = dos.name;
        if (dos.result == DosNameLookup::Result::kFound) {
          error = OpenFileForReading(dos.name, &source, &identity);
          opened_path = dos.name;
        } else if (dos.result == DosNameLookup::Result::kSeveralEntries) {
          several = true;
        }
      }
      if (error == 0 && output_ != nullptr && identity == *output_) {
        if (reason == 0) reason = -1;
        continue;
      }
      if (error != 0) {
        // A file that is there but cannot be read says more than one that is not.
        if (reason == 0 || (reason == ENOENT && error != ENOENT)) reason = error;
        continue;
      }
      if (IsOutputOfTheRun(identity, path)) {
        if (reason == 0 || reason == ENOENT) reason = -2;
        continue;
      }
      file_.Open(Guarded(std::move(source), settings_.utf8, path, failure_, nullptr));
      open_ = true;
      if (opened_ != nullptr) opened_->push_back(opened_path);
      return &file_;
    }
    if (reason == -1) {
      last_failure_ = {"it is the output file", tried};
    } else if (reason == -2) {
      last_failure_ = {"it is an output of this run", tried};
    } else if (several && reason == ENOENT) {
      last_failure_ = {"more than one entry differs from it only in letter case", tried};
    } else {
      last_failure_ = {SystemErrorText(reason), tried};
    }
    return nullptr;
  }

  IncludeFailure LastFailure() const override { return last_failure_; }

 private:
  bool IsOutputOfTheRun(const FileIdentity& identity, const std::string& path) const {
    const RunOutputs* outputs = settings_.outputs;
    if (outputs == nullptr) return false;
    return outputs->identities.count({identity.device, identity.index}) != 0 ||
           outputs->paths.count(ResolvedPath(path)) != 0;
  }

 public:

  int Close() override {
    if (!open_) return 0;
    open_ = false;
    return file_.Close();
  }

 private:
  const ConvertSettings& settings_;
  const FileIdentity* output_;
  Failure* failure_;
  std::string naming_file_;
  std::vector<std::string>* opened_;
  IncludeFailure last_failure_;
  std::vector<std::string> folders_;
  TextReader file_;
  bool open_ = false;
};

}  // namespace

std::string ResolvedPath(const std::string& name, std::map<std::string, std::string>* folders,
                         bool maybe_link) {
  namespace fs = std::filesystem;
  const fs::path target = maybe_link ? FinalTarget(name) : name;
  const std::string folder = target.parent_path().string();
  std::string resolved;
  bool cached = false;
  if (folders != nullptr) {
    const auto found = folders->find(folder);
    cached = found != folders->end();
    if (cached) resolved = found->second;
  }
  if (!cached) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(folder.empty() ? "." : folder, error), error);
    if (error) path = fs::absolute(folder, error).lexically_normal();
    resolved = path.string();
    if (folders != nullptr) folders->emplace(folder, resolved);
  }
  std::string path = (fs::path(resolved) / target.filename()).string();
#ifdef _WIN32
  // Its names differ only in letter case and separators: MENU.ANS is menu.ans.
  for (char& c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '/') c = '\\';
  }
#endif
  return path;
}

std::string ShownName(const std::string& name) {
  return name == kStandardStream ? std::string(kStandardInputName) : name;
}

namespace {

// Compiles `reader` into `writer` as vorn compile does; `opened` collects the include
// files read, when not null.
IoFailure Compile(const FileJob& job, const ConvertSettings& settings, TextReader& reader,
                  TextWriter& writer, const FileIdentity* output, Failure* failure,
                  WarningList* warnings, std::vector<std::string>* opened,
                  std::size_t* reported = nullptr) {
  SilentConsole console;
  SearchedIncludes includes(job.input, settings, output, failure, opened);
  // The run limits how many warnings are shown, over all its files; a file needs the
  // text of no more than that many. Making the texts of all of them took half of the
  // time of vorn compile -a on the benchmark's source, with 30,000 warnings. Every
  // include that cannot be opened stays on the list, since the job acts on it.
  Diagnostics diagnostics(*warnings, settings.warning_texts);
  diagnostics.PassAlways(WarningKind::kIncludeNotOpened);
  CompilerState state;
  state.AnsiEnabled = settings.ansi;
  // Lines end only at CR LF (with --lf newline at a bare LF too), and a last line
  // without one is written without one.
  state.line_ends = settings.lf_newline ? LineEndRule::kCrLfOrLf : LineEndRule::kCrLf;
  state.OutputFile = &writer;
  state.console = &console;
  state.includes = &includes;
  state.diagnostics = &diagnostics;
  state.source_name = ShownName(job.input);
  const IoFailure converted = CompileFile(state, reader);
  if (reported != nullptr) *reported = diagnostics.reported();
  return converted;
}

// Whether any of `files` was changed after `time`, or at the same time: the system's
// clock for files moves in steps of milliseconds, and an edit saved right after the
// output was written must not be taken for older. A file that cannot be looked at
// counts as changed, so that the output is made again and says why.
bool AnyNewer(const std::vector<std::string>& files, std::filesystem::file_time_type time) {
  for (const std::string& file : files) {
    std::error_code error;
    const auto changed = std::filesystem::last_write_time(file, error);
    if (error || changed >= time) return true;
  }
  return false;
}

// Whether the existing output of -u is older than its input or, for a source, an
// include file that the source opens (found by compiling it without writing), or the
// source names an include that cannot be opened.
bool Outdated(const FileJob& job, const ConvertSettings& settings, const FileIdentity* output) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(job.output, error);
  if (error || job.input == kStandardStream) return true;
  if (AnyNewer({job.input}, written)) return true;
  if (settings.conversion != Conversion::kCompile) return false;
  std::unique_ptr<ByteSource> input;
  FileIdentity identity;
  if (OpenFileForReading(job.input, &input, &identity) != 0) return true;
  Failure failure;
  TextReader reader(Guarded(std::move(input), settings.utf8, job.input, &failure, nullptr));
  TextWriter writer(std::make_unique<DiscardSink>());
  WarningList warnings;
  std::vector<std::string> opened;
  const IoFailure converted =
      Compile(job, settings, reader, writer, output, &failure, &warnings, &opened);
  reader.Close();
  // An include that cannot be opened is made again, to say so again.
  for (const Warning& warning : warnings.warnings()) {
    if (warning.kind == WarningKind::kIncludeNotOpened) return true;
  }
  return converted.failed() || failure.failed || AnyNewer(opened, written);
}

// Errors of making a file that hold for every new file of its folder.
bool FolderTakesNoFiles(int error) {
  return error == EACCES || error == EPERM
#ifdef EROFS
         || error == EROFS
#endif
      ;
}

}  // namespace

JobResult RunFileJob(const FileJob& job, const ConvertSettings& settings,
                     std::atomic<std::uint64_t>* bytes_read) {
  JobResult result;
  if (job.skipped != SkipKind::kNone) {
    result.ok = true;
    return result;
  }
  const std::string input_name = ShownName(job.input);
  const auto error = [&result](const std::string& line) {
    result.messages.push_back({JobMessage::kError, line});
    return result;
  };
  if (!job.refusal.empty()) return error(Message(input_name, job.refusal));
  if (!job.folder_error.empty()) {
    result.folder = job.folder;
    result.folder_error = job.folder_error;
    return result;
  }
  const bool checking = settings.conversion == Conversion::kCheck;
  const bool to_stdout = job.output == kStandardStream;
  const std::string output_name = to_stdout ? kStandardOutputName : job.output;

  // The input first: a missing input is the first thing to say.
  std::unique_ptr<ByteSource> input;
  FileIdentity input_identity;
  bool input_has_identity = false;
  if (job.input == kStandardStream) {
    input = StandardInputSource();
  } else {
    const int failed = OpenFileForReading(job.input, &input, &input_identity);
    if (failed != 0) return error(Message(input_name, SystemErrorText(failed)));
    input_has_identity = true;
  }

  // Then where the output goes: standard output, a device or pipe written as it is, or
  // a temporary file renamed over its place at the end.
  Failure failure;
  std::unique_ptr<ByteSink> sink;
  SafeOutput safe;
  bool safe_output = false;
  FileIdentity output_identity;
  bool output_exists = false;
  if (checking) {
    sink = std::make_unique<DiscardSink>();
  } else if (to_stdout) {
    sink = StandardOutputSink();
  } else {
    int failed = 0;
    bool link = false;
    const PathKind kind = KindOfPath(job.output, &output_identity, &failed, nullptr, &link);
    output_exists = kind != PathKind::kMissing;
    if (kind == PathKind::kDirectory) return error(Message(output_name, "is a directory"));
#ifdef ELOOP
    // Links that lead back to themselves are there, though they reach no file: the
    // rename would replace one of them.
    if (kind == PathKind::kMissing && failed == ELOOP) {
      return error(Message(output_name, "cannot open: " + SystemErrorText(failed)));
    }
#endif
    if (output_exists && input_has_identity && output_identity == input_identity) {
      return error(Message(output_name, "is the input file; not replaced"));
    }
    if (kind == PathKind::kFile && settings.update) {
      if (!Outdated(job, settings, &output_identity)) {
        result.ok = true;
        result.up_to_date = true;
        return result;
      }
    } else if (kind == PathKind::kFile && !settings.force) {
      return error(Message(output_name, "already exists (-f replaces it)"));
    }
    if (kind == PathKind::kOther) {
      failed = CreateFileForWriting(job.output, &sink);
      if (failed != 0) return error(Message(output_name, "cannot open: " + SystemErrorText(failed)));
    } else {
      // The new file is made beside the old one, so its folder must take new files. A
      // folder that takes none is said once, for all the outputs that would go there.
      const std::string target = link ? FinalTarget(job.output) : job.output;
      std::string folder = std::filesystem::path(target).parent_path().string();
      if (folder.empty()) folder = ".";
      const std::string known = settings.folder_failures != nullptr
                                    ? settings.folder_failures->Find(folder)
                                    : std::string();
      if (!known.empty()) {
        result.folder = folder;
        result.folder_error = known;
        return result;
      }
      failed = safe.Create(target, &sink, nullptr, !output_exists && !link);
      safe_output = true;
      if (failed != 0 && FolderTakesNoFiles(failed)) {
        result.folder = folder;
        result.folder_error = "vorn: " + folder + ": no new file can be made in this folder: " +
                              SystemErrorText(failed) + "; its outputs are not written\n";
        if (settings.folder_failures != nullptr) {
          settings.folder_failures->Add(folder, result.folder_error);
        }
        return result;
      }
      if (failed != 0 && output_exists) {
        return error(Message(output_name, "cannot create a temporary file beside it: " +
                                              SystemErrorText(failed)));
      }
      if (failed != 0) return error(Message(output_name, "cannot create: " + SystemErrorText(failed)));
    }
  }
  if (settings.utf8 && settings.conversion == Conversion::kDecompile) {
    sink = std::make_unique<Utf8EncodingSink>(std::move(sink));
  }
  const bool utf8_input = settings.utf8 && settings.conversion != Conversion::kDecompile;
  // The source's bytes as they are in the file, before any decoding.
  SourceBytesReview* review = nullptr;
  if (settings.conversion != Conversion::kDecompile) {
    auto reviewing = std::make_unique<SourceBytesReview>(std::move(input));
    review = reviewing.get();
    input = std::move(reviewing);
  }
  TextReader reader(Guarded(std::move(input), utf8_input, input_name, &failure, bytes_read));
  TextWriter writer(std::make_unique<GuardedSink>(std::move(sink), output_name, &failure));

  WarningList warnings;
  std::size_t reported = 0;
  IoFailure converted;
  if (settings.conversion == Conversion::kDecompile) {
    SilentConsole console;
    // The round trip keeps every picture: line ends and unknown codes as they were.
    DecompileSettings keep;
    keep.line_ends = LineEndRule::kCrLf;
    keep.keep_unknown_codes = true;
    converted = DecompileFile(reader, writer, console, keep);
  } else {
    converted = Compile(job, settings, reader, writer,
                        output_exists ? &output_identity : nullptr, &failure, &warnings,
                        nullptr, &reported);
  }
  // Every failure of a file is kept by its guard, with the file's name.
  const int closed = writer.Close();
  // Before the reader lets its sources go.
  std::vector<Warning> byte_warnings;
  if (review != nullptr) byte_warnings = review->Warnings(input_name, utf8_input);
  reader.Close();
  if (converted.failed() || closed != 0) {
    failure.Set(Message(input_name, SystemErrorText(converted.failed() ? converted.error : closed)));
  }
  std::vector<Warning> all = warnings.warnings();
  if (!converted.failed() && !failure.failed) {
    for (Warning& warning : byte_warnings) all.push_back(warning);
  }
  for (const Warning& warning : all) {
    // An include without a name fails the file, where the warning says.
    if (warning.kind == WarningKind::kIncludeNotOpened &&
        warning.text.find(kNoNameRefused) != std::string::npos) {
      failure.Set(Message(warning.file + ":" + std::to_string(warning.line),
                          std::string(kNoNameRefused) + "; refused"));
      continue;
    }
    std::string line = FormatWarning(warning);
    // vorn can make those lines end where their host would end them.
    if (warning.kind == WarningKind::kBareLineFeeds && warning.file == input_name) {
      line += "; or, for art made for a host that adds the CR, compile with --lf newline";
    }
    result.messages.push_back({JobMessage::kWarning, line + "\n"});
    ++result.warnings;
  }
  if (reported > warnings.warnings().size()) {
    result.warnings_without_text = reported - warnings.warnings().size();
    result.warnings += result.warnings_without_text;
  }
  if (failure.failed) return error(failure.message);
  if (safe_output) {
    const int failed = safe.Commit();
    if (failed != 0) return error(Message(output_name, "cannot put in place: " + SystemErrorText(failed)));
  }
  if (settings.verbose && !checking) {
    result.messages.push_back({JobMessage::kProgress, input_name + " -> " + output_name + "\n"});
  }
  result.ok = true;
  return result;
}

}  // namespace vorn
