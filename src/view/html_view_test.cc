#include "view/html_view.h"

#include <cstdio>
#include <fstream>
#include <iterator>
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

// A clear compares only the rows drawn since the clears of both screens; a screen that
// matches there but is blank in other colours is still a new frame.
TEST(FrameRecorder, ClearsTellColoursAndRowsApart) {
  ScreenOptions options;
  options.columns = 4;
  options.rows = 3;
  ScreenModel m(options);
  FrameRecorder recorder(m.grid(), 100);
  std::uint64_t line = 0;
  auto clear = [&] {
    recorder.OnEvent(HostEvent{HostEventKind::kClearScreen, ++line, 0, 0}, m);
    m.ClearScreen();
  };
  auto sgr = [&](std::string_view numbers) {
    ForeignEvent event{};
    event.kind = ForeignKind::kCsi;
    event.parameters = numbers;
    event.final_byte = 'm';
    m.OnForeign(event);
  };
  m.OnText("x");
  clear();  // 1: a frame
  m.OnText("x");
  clear();  // 2: as the last frame
  sgr("44");
  clear();  // 3: a blank screen, unlike 2's
  m.OnText("x");
  clear();  // 4: blue, unlike the frame at 1
  m.OnText("x");
  clear();  // 5: as 4
  sgr("0");
  clear();  // 6: the screen is blue, the last frame "x" on blue
  m.OnText("\r\ny");
  clear();  // 7: another row
  m.OnText("\r\ny");
  clear();  // 8: as 7
  m.OnText("xxxx");
  clear();  // 9: a full first row
  sgr("44");
  m.ClearScreen();  // as ESC[2J does, with no frame
  sgr("0");
  m.OnText("xxxx");
  clear();  // 10: the same first row, the rest blue
  recorder.Finish(m.grid());
  std::string lines;
  for (const HtmlFrame& frame : recorder.frames()) {
    lines += frame.caption.substr(frame.caption.rfind(' ') + 1) + " " +
             std::to_string(frame.grid.At(0, 0).attribute) + "\n";
  }
  EXPECT_EQ("1 7\n3 7\n4 23\n6 23\n7 7\n9 7\n10 7\nfile 7\n", lines);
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

TEST(HtmlOptions, Values) {
  const struct {
    const char* word;
    const char* value;
    const char* usage;  // empty: accepted
  } kCases[] = {
      {"--html", "out.html", ""},
      {"--html", "", "--html takes a file name, or - for standard output"},
      {"--pause", "frames", ""},
      {"--pause", "none", ""},
      {"--pause", "all", "--pause takes frames or none, not 'all'"},
      {"--max-frames", "1", ""},
      {"--max-frames", "10000", ""},
      {"--max-frames", "0", "--max-frames takes a number from 1 to 10000, not '0'"},
      {"--max-frames", "10001", "--max-frames takes a number from 1 to 10000, not '10001'"},
      {"--max-frames", "-3", "--max-frames takes a number from 1 to 10000, not '-3'"},
      {"--max-frames", "99999999999999999999",
       "--max-frames takes a number from 1 to 10000, not '99999999999999999999'"},
      {"--font", "", "--font takes a font file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.value);
    bool takes_value = false;
    EXPECT_TRUE(IsHtmlOption(c.word, &takes_value));
    EXPECT_TRUE(takes_value);
    HtmlRequest request;
    std::string usage;
    EXPECT_EQ(*c.usage == 0, ReadHtmlOption(c.word, c.value, &request, &usage));
    EXPECT_EQ(c.usage, usage);
  }
  bool takes_value = true;
  EXPECT_TRUE(IsHtmlOption("--no-blink", &takes_value));
  EXPECT_FALSE(takes_value);
  EXPECT_FALSE(IsHtmlOption("--blink", &takes_value));
}

TEST(HtmlOptions, PageOptionsNeedAPage) {
  HtmlRequest request;
  std::string usage;
  ASSERT_TRUE(ReadHtmlOption("--no-blink", "", &request, &usage));
  EXPECT_FALSE(CheckHtmlRequest(request, &usage));
  EXPECT_EQ("--pause, --max-frames, --no-blink and --font shape the page of --html (all but "
            "--font also the image of --png)", usage);
  ASSERT_TRUE(ReadHtmlOption("--html", "-", &request, &usage));
  EXPECT_TRUE(CheckHtmlRequest(request, &usage));
}

TEST(WriteHtmlView, WritesThePageOrSaysWhyNot) {
  ScreenGrid grid;
  grid.columns = 2;
  grid.rows = 1;
  grid.cells = {{'h', 0x07}, {'i', 0x07}};
  PageFacts facts;
  facts.title = "Menu";
  facts.author = "Someone";
  facts.info = "SAUCE: none\n";
  HtmlRequest request;
  request.output = "-";
  std::string out, err;
  EXPECT_EQ(0, WriteHtmlView(request, facts, grid, nullptr, {}, "vorn: ", &out, &err));
  EXPECT_NE(std::string::npos, out.find("<title>Menu</title>"));
  EXPECT_NE(std::string::npos, out.find("<meta name=\"author\" content=\"Someone\">"));
  EXPECT_NE(std::string::npos, out.find("<meta name=\"vorn:info\" content=\"SAUCE: none\n\">"));
  EXPECT_NE(std::string::npos,
            out.find("<div><span class=\"f7 b0\" style=\"width:16px\">hi</span></div>"));
  // No font in any place: the page still comes, with a warning.
  EXPECT_EQ(0u, err.find("vorn: warning: the VGA font Px_IBM_VGA8.ttf was not found"));

  const std::string file = testing::TempDir() + "/vorn_html_view_page.html";
  request.output = file;
  out.clear();
  err.clear();
  EXPECT_EQ(0, WriteHtmlView(request, facts, grid, nullptr, {}, "vorn: ", &out, &err));
  EXPECT_TRUE(out.empty());
  std::ifstream written(file);
  const std::string page((std::istreambuf_iterator<char>(written)),
                         std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, page.find("<title>Menu</title>"));
  std::remove(file.c_str());

  // A folder cannot be written, and a font named must load.
  request.output = testing::TempDir();
  err.clear();
  EXPECT_EQ(1, WriteHtmlView(request, facts, grid, nullptr, {}, "vorn: ", &out, &err));
  EXPECT_NE(std::string::npos, err.find("vorn: " + testing::TempDir() + ": "));
  request.output = "-";
  request.font_file = testing::TempDir() + "/vorn_html_view_no_such_font.ttf";
  err.clear();
  EXPECT_EQ(1, WriteHtmlView(request, facts, grid, nullptr, {}, "vorn: ", &out, &err));
  EXPECT_EQ(0u, err.find("vorn: --font " + request.font_file + ": "));
}

}  // namespace
}  // namespace vorn
