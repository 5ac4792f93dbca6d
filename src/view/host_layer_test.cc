/*
 * Runs a HostLayer over a real ScreenModel and a built-in caller, then compares the recorded
 * events or the drawn cells with what is expected. The helpers take the parser's place and hand
 * over one control byte at a time. Each test builds its own screen, caller and host, because the
 * host keeps its counts from line to line.
 */
#include "view/host_layer.h"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

KeywordId Id(const char* name) {
  KeywordId id = 0;
  EXPECT_TRUE(LookupKeyword(name, &id)) << name;
  return id;
}

void Control(HostLayer& host, unsigned char byte) {
  // The event's text is a view of this array, which lives until OnControl has returned.
  const char text[1] = {static_cast<char>(byte)};
  host.OnControl({0, byte, std::string_view(text, 1)});
}

// The events as "line:NAME" words.
std::string Events(const HostLayer& host) {
  std::string text;
  for (const HostEvent& event : host.events()) {
    if (!text.empty()) text += ' ';
    text += std::to_string(event.line) + ":" + HostEventName(event.kind);
  }
  return text;
}

TEST(HostLayer, MorePromptsEveryScreenLengthWhileMoreIsOn) {
  ScreenModel screen{ScreenOptions{}};
  CallerProfile caller;
  CallerProfile::BuiltIn("typical", &caller);
  std::string error;
  ASSERT_TRUE(caller.Set("SCNLGTH", "3", &error));
  HostLayer host(screen, caller, true);
  std::uint64_t line = 0;
  const auto lines = [&](int count) {
    for (int i = 0; i < count; ++i) {
      host.StartLine(++line);
      host.EndLine();
    }
  };
  lines(5);  // more is off at the start
  host.StartLine(++line);
  Control(host, 4);
  host.EndLine();
  lines(4);  // prompts after line 8
  host.StartLine(++line);
  Control(host, 12);  // a clear screen starts the count again
  host.EndLine();
  lines(3);  // prompts after line 13
  host.StartLine(++line);
  Control(host, 5);
  lines(6);
  EXPECT_EQ("6:MOREON 8:more prompt 11:CLS 13:more prompt 15:MOREOFF", Events(host));
}

TEST(HostLayer, NoPromptsForACallerWithoutThem) {
  for (const char* setting : {"MORE=No", "SCNLGTH=0"}) {
    ScreenModel screen{ScreenOptions{}};
    CallerProfile caller;
    CallerProfile::BuiltIn("typical", &caller);
    std::string error;
    const std::string text = setting;
    ASSERT_TRUE(caller.Set(text.substr(0, text.find('=')), text.substr(text.find('=') + 1),
                           &error));
    HostLayer host(screen, caller, true);
    // StartLine is not called in this test, so the event carries the starting line number, 0.
    Control(host, 4);
    for (int i = 0; i < 100; ++i) host.EndLine();
    EXPECT_EQ("0:MOREON", Events(host)) << setting;
  }
}

TEST(HostLayer, FillsCodesFromTheCaller) {
  ScreenModel screen{ScreenOptions{}};
  CallerProfile caller;
  CallerProfile::BuiltIn("labels", &caller);
  HostLayer host(screen, caller, true);
  host.StartLine(1);
  // The literal is split because the A would otherwise be read as part of the hex escape.
  host.OnHostCode({Id("USERNAME"), kControlF, 'A', "\x06" "A"});
  // Id 0 has no field, so nothing is drawn and the exclamation mark follows the label directly.
  // Ten glyphs of label and that one make the 11 columns read below.
  host.OnHostCode({0, kControlK, 'q', "\x0b" "q"});
  host.OnText("!");
  std::string row;
  for (int column = 0; column < 11; ++column) {
    row += static_cast<char>(screen.grid().At(0, column).glyph);
  }
  EXPECT_EQ("\xAEUSERNAME\xAF!", row);
  ASSERT_EQ(1u, host.codes().size());
  EXPECT_EQ(Id("USERNAME"), host.codes()[0].keyword);
  EXPECT_EQ("1:unknown code", Events(host));
  EXPECT_EQ('q', host.events()[0].byte);
}

TEST(HostLayer, ClearScreenClearsAndHomes) {
  ScreenModel screen{ScreenOptions{}};
  CallerProfile caller;
  CallerProfile::BuiltIn("typical", &caller);
  HostLayer host(screen, caller, false);
  host.OnText("abc");
  Control(host, 7);
  Control(host, 12);
  EXPECT_EQ(' ', screen.grid().At(0, 0).glyph);
  EXPECT_EQ(0, screen.cursor_column());
  // Without recording, only the counts go on.
  EXPECT_TRUE(host.events().empty());
  EXPECT_EQ(2u, host.event_count());
}

}  // namespace
}  // namespace vorn
