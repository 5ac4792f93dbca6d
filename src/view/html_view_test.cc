#include "view/html_view.h"

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace vorn {
namespace {

void Control(HostLayer& host, unsigned char byte) {
  const char text[1] = {static_cast<char>(byte)};
  host.OnControl({0, byte, std::string_view(text, 1)});
}

std::string FirstRow(const ScreenGrid& grid) {
  std::string row;
  for (int column = 0; column < grid.columns; ++column) {
    row += static_cast<char>(grid.At(0, column).glyph);
  }
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// The frames as "caption: first row" lines.
std::string Frames(FrameRecorder& recorder) {
  std::string text;
  for (const HtmlFrame& frame : recorder.frames()) {
    text += frame.caption + ": " + FirstRow(frame.grid) + "\n";
  }
  return text;
}

// A host on a screen of 80x25, with a recorder of frames listening. Each Line is one
// line of text and then a control code: 1 pause, 12 clear screen, 23 wait.
struct HostRun {
  explicit HostRun(std::size_t max_frames)
      : screen(ScreenOptions{}), host(screen, Typical(), false),
        recorder(screen.grid(), max_frames) {
    host.set_listener(&recorder);
  }
  static const CallerProfile& Typical() {
    static CallerProfile caller;
    CallerProfile::BuiltIn("typical", &caller);
    return caller;
  }
  void Line(std::uint64_t number, const std::string& text, int control = 0) {
    host.StartLine(number);
    if (!text.empty()) host.OnText(text);
    if (control != 0) Control(host, static_cast<unsigned char>(control));
  }
  ScreenModel screen;
  HostLayer host;
  FrameRecorder recorder;
};

TEST(FrameRecorder, OneFramePerStop) {
  HostRun run(100);
  run.Line(1, "", 12);       // clears a blank screen: no frame
  run.Line(2, "one", 1);
  run.Line(3, "", 12);       // clears nothing new since the pause: no frame
  run.Line(4, "two", 23);
  run.Line(5, "three", 12);  // the screen as it was before it was cleared
  run.Line(6, "four");
  run.recorder.Finish(run.screen.grid());
  EXPECT_EQ(
      "[PAUSE] at line 2: one\n"
      "[WAIT] at line 4: two\n"
      "before the clear screen at line 5: twothree\n"
      "the screen at the end of the file: four\n",
      Frames(run.recorder));
  EXPECT_EQ(0u, run.recorder.left_out());
}

TEST(FrameRecorder, TheEndAddsNoCopyOfTheLastFrame) {
  HostRun run(100);
  run.Line(1, "all", 1);
  run.recorder.Finish(run.screen.grid());
  EXPECT_EQ("[PAUSE] at line 1: all\n", Frames(run.recorder));
  HostRun empty(100);
  empty.recorder.Finish(empty.screen.grid());
  EXPECT_EQ("the screen at the end of the file: \n", Frames(empty.recorder));
}

TEST(FrameRecorder, ACapLeavesTheRestOut) {
  HostRun run(2);
  run.Line(1, "a", 1);
  run.Line(2, "b", 1);
  run.Line(3, "c", 1);
  run.Line(4, "d");
  run.recorder.Finish(run.screen.grid());
  EXPECT_EQ("[PAUSE] at line 1: a\n[PAUSE] at line 2: ab\n", Frames(run.recorder));
  EXPECT_EQ(2u, run.recorder.left_out());
}

TEST(ChoosePageFont, FontsThatDoNotLoad) {
  const std::string junk = testing::TempDir() + "/vorn_html_view_junk.ttf";
  std::ofstream(junk) << "<html>";
  const std::string missing = testing::TempDir() + "/vorn_html_view_missing.ttf";
  PageFont font;
  bool found = true;
  std::string error, warning;
  // A font named with --font must load.
  EXPECT_FALSE(ChoosePageFont(junk, {}, &font, &found, &error, &warning));
  EXPECT_EQ(junk + ": not a TrueType or OpenType font file", error);
  EXPECT_FALSE(ChoosePageFont(missing, {}, &font, &found, &error, &warning));
  EXPECT_EQ(0u, error.find(missing + ": "));
  // A place that holds no font is passed over; none: the fallback and a warning.
  EXPECT_TRUE(ChoosePageFont("", {missing, junk}, &font, &found, &error, &warning));
  EXPECT_FALSE(found);
  EXPECT_NE(std::string::npos, warning.find("install Debian's fonts-pc"));
  std::remove(junk.c_str());
}

}  // namespace
}  // namespace vorn
