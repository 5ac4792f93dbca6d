/*
 * Handles the command line's --png and --cell-width and writes the requested image. ReadPngOption
 * stores each option in a PngRequest, CheckPngRequest judges the combination once all are read,
 * and WritePngView then turns the page facts, the final screen and any recorded frames into a call
 * of WritePng. Option errors come back as false with a text in `usage`; output errors as 1 with a
 * line added to `err`.
 */
#include "view/png_view.h"

#include <memory>
#include <vector>

#include "text/output_files.h"
#include "text/os_file.h"
#include "view/png_image.h"

namespace vorn {

bool IsPngOption(const std::string& word) { return word == "--png" || word == "--cell-width"; }

// Any word other than --png is handled as --cell-width, so callers should pass only words that
// IsPngOption accepts.
bool ReadPngOption(const std::string& word, const std::string& value, PngRequest* request,
                   std::string* usage) {
  if (word == "--png") {
    if (value.empty()) {
      *usage = "--png takes a file name, or - for standard output";
      return false;
    }
    request->output = value;
    return true;
  }
  // Remembered apart from the width, so that CheckPngRequest can object to --cell-width without
  // --png even when the value is 8.
  request->options_given = true;
  if (value != "8" && value != "9") {
    *usage = "--cell-width takes 8 or 9, not '" + value + "'";
    return false;
  }
  request->cell_width = value[0] - '0';
  return true;
}

bool CheckPngRequest(const PngRequest& request, const HtmlRequest& page, std::string* usage) {
  // An empty output means --png was not given, since ReadPngOption refuses an empty name.
  if (request.output.empty()) {
    if (request.options_given) {
      *usage = "--cell-width shapes the image of --png";
      return false;
    }
    return true;
  }
  if (!page.font_file.empty()) {
    *usage = "--font shapes the page of --html; --png draws in the VGA font it holds";
    return false;
  }
  if (!PngAvailable()) {
    *usage = "--png is not available: this vorn was built without zlib";
    return false;
  }
  return true;
}

namespace {

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  // Strips spaces alone, not tabs. For "  Ab " the first kept position is 2 and the last 3, so the
  // length is 3 + 1 - 2 = 2.
  return text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// Writes the image to a file: beside it first, renamed over it when complete; a device
// as it is.
int WriteImageFile(const std::string& name, const ScreenGrid& final_grid,
                   const std::vector<PngFrame>& frames, const PngOptions& options,
                   std::string* why) {
  int error = 0;
  const PathKind kind = KindOfPath(name, nullptr, &error);
  if (kind == PathKind::kDirectory) {
    *why = "is a directory";
    return 1;
  }
  std::unique_ptr<ByteSink> sink;
  // A device is opened and written directly, because renaming a finished file over it would
  // replace the device itself.
  if (kind == PathKind::kOther) {
    error = CreateFileForWriting(name, &sink);
    if (error == 0) error = WritePng(final_grid, frames, options, sink.get());
    if (sink) {
      const int closed = sink->Close();
      // Close can fail too, but an earlier error is kept as it names the first cause.
      if (error == 0) error = closed;
    }
    if (error != 0) *why = "cannot write: " + SystemErrorText(error);
    return error == 0 ? 0 : 1;
  }
  // Set up once: the mode of new files, and the removal of the temporary file when the
  // run is interrupted.
  static const bool prepared = (PrepareOutputFiles(), true);
  (void)prepared;
  SafeOutput safe;
  error = safe.Create(FinalTarget(name), &sink);
  if (error != 0) {
    *why = (kind == PathKind::kFile ? "cannot create a temporary file beside it: "
                                    : "cannot create: ") +
           SystemErrorText(error);
    return 1;
  }
  error = WritePng(final_grid, frames, options, sink.get());
  // The file is closed before Commit puts it in place, and any error up to here returns first, so
  // an incomplete image never takes the target's name.
  const int closed = sink->Close();
  if (error == 0) error = closed;
  if (error != 0) {
    *why = "cannot write: " + SystemErrorText(error);
    return 1;
  }
  error = safe.Commit();
  if (error != 0) {
    *why = "cannot put in place: " + SystemErrorText(error);
    return 1;
  }
  return 0;
}

}  // namespace

int WritePngView(const PngRequest& request, const PageFacts& facts,
                 const ScreenGrid& final_grid, FrameRecorder* recorder,
                 const std::string& prefix, std::string* out, std::string* err) {
  // Checked before anything is opened. A "-" on either side is a standard stream, not a path to
  // compare.
  if (request.output != "-" && facts.input != "-" && SameFile(request.output, facts.input)) {
    *err += prefix + request.output + ": is the input file, which the image would replace\n";
    return 1;
  }
  PngOptions options;
  options.ice = facts.ice;
  options.cell_width = request.cell_width;
  options.title = Trimmed(facts.title);
  options.author = Trimmed(facts.author);
  std::vector<PngFrame> frames;
  if (recorder != nullptr) {
    // Finish has to come before frames() is read, as it hands the recorder the final screen.
    recorder->Finish(final_grid);
    for (const HtmlFrame& frame : recorder->frames()) {
      // Takes the grid's address without copying it, so the recorder's frames must stay where they
      // are until WritePng returns.
      frames.push_back({&frame.grid, frame.shown_ms});
    }
    // Nothing follows the last frame: it stays. A run without stops is one screen.
    if (frames.size() <= 1) frames.clear();
    if (!frames.empty()) frames.back().delay_ms = 0;
  }
  if (request.output == "-") {
    // The image goes into `out`, not to a file, so no temporary file or rename is involved.
    StringSink sink(out);
    const int error = WritePng(final_grid, frames, options, &sink);
    if (error != 0) {
      *err += prefix + "cannot make the image: " + SystemErrorText(error) + "\n";
      return 1;
    }
    return 0;
  }
  std::string why;
  if (WriteImageFile(request.output, final_grid, frames, options, &why) != 0) {
    *err += prefix + request.output + ": " + why + "\n";
    return 1;
  }
  return 0;
}

}  // namespace vorn
