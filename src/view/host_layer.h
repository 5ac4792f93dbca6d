// What the host does with a compiled line before the caller's terminal sees it: it
// acts on its single-byte codes (pause, more, bell, clear screen, wait, shell), puts the
// caller's data in place of the ^F and ^K codes, and sends the rest on. The host's
// stops (pauses, waits, more prompts) are events; the live view stops at them.
#ifndef VORN_VIEW_HOST_LAYER_H_
#define VORN_VIEW_HOST_LAYER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/line_events.h"
#include "view/caller_profile.h"
#include "view/screen_model.h"

namespace vorn {

enum class HostEventKind : std::uint8_t {
  kPause,
  kAbortOff,
  kAbortOn,
  kMoreOn,
  kMoreOff,
  kBell,
  kClearScreen,
  kWait,
  kShell,
  kMorePrompt,  // the host's own prompt after a screen length of lines
  kUnknownCode,  // ^F or ^K with a byte that names no field: nothing is shown
};

// The keyword name of a host event ("PAUSE", or "more prompt").
const char* HostEventName(HostEventKind kind);

struct HostEvent {
  HostEventKind kind;
  std::uint64_t line;  // counted from 1 in the compiled text
  std::uint8_t lead;   // an unknown code's ^F or ^K
  std::uint8_t byte;   // and the byte after it
};

struct FilledCode {
  KeywordId keyword;
  std::uint64_t line;
};

class HostLayer {
 public:
  // What is recorded for --info is capped; the counts go on.
  static constexpr std::size_t kMaxRecorded = 10000;

  HostLayer(ScreenModel& screen, const CallerProfile& caller, bool record);

  void OnText(std::string_view run) { screen_.OnText(run); }
  void OnControl(const ControlEvent& event);
  void OnHostCode(const HostCodeEvent& event);
  void OnScreen(const ScreenEvent& event) { screen_.OnScreen(event); }
  void OnForeign(const ForeignEvent& event) { screen_.OnForeign(event); }

  // Told of every event as the host meets it, before the host acts on it: a clear
  // screen still shows what it clears. The page of frames listens here.
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void OnEvent(const HostEvent& event, const ScreenModel& screen) = 0;
  };
  void set_listener(Listener* listener) { listener_ = listener; }

  // The next line's number; lines are counted from 1.
  void StartLine(std::uint64_t line);
  // The CR LF after a line: the screen moves on, and the more count with it.
  void EndLine();

  const std::vector<HostEvent>& events() const { return events_; }
  const std::vector<FilledCode>& codes() const { return codes_; }
  std::uint64_t event_count() const { return event_count_; }
  std::uint64_t code_count() const { return code_count_; }

 private:
  void Record(HostEventKind kind, std::uint8_t lead = 0, std::uint8_t byte = 0);

  ScreenModel& screen_;
  const CallerProfile& caller_;
  bool record_;
  Listener* listener_ = nullptr;
  std::uint64_t line_ = 0;
  bool more_on_ = false;
  int lines_since_prompt_ = 0;
  std::vector<HostEvent> events_;
  std::vector<FilledCode> codes_;
  std::uint64_t event_count_ = 0;
  std::uint64_t code_count_ = 0;
};

}  // namespace vorn

#endif  // VORN_VIEW_HOST_LAYER_H_
