/*
 * Plays the host between the parsed line events and the screen model. Control codes become
 * recorded events, host codes are replaced by the caller's text, and the count of finished lines
 * raises the more prompts. StartLine must come before a line's events, because they are stamped
 * with the number it stores.
 */
#include "view/host_layer.h"

namespace vorn {

const char* HostEventName(HostEventKind kind) {
  switch (kind) {
    case HostEventKind::kPause: return "PAUSE";
    case HostEventKind::kAbortOff: return "ABORTOFF";
    case HostEventKind::kAbortOn: return "ABORTON";
    case HostEventKind::kMoreOn: return "MOREON";
    case HostEventKind::kMoreOff: return "MOREOFF";
    case HostEventKind::kBell: return "BELL";
    case HostEventKind::kClearScreen: return "CLS";
    case HostEventKind::kWait: return "WAIT";
    case HostEventKind::kShell: return "SHELL";
    case HostEventKind::kMorePrompt: return "more prompt";
    case HostEventKind::kUnknownCode: return "unknown code";
  }
  return "";
}

// The screen and the caller are held by reference and must outlive the layer.
HostLayer::HostLayer(ScreenModel& screen, const CallerProfile& caller, bool record)
    : screen_(screen), caller_(caller), record_(record) {}

void HostLayer::Record(HostEventKind kind, std::uint8_t lead, std::uint8_t byte) {
  ++event_count_;
  const HostEvent event{kind, line_, lead, byte};
  if (listener_ != nullptr) listener_->OnEvent(event, screen_);
  if (record_ && events_.size() < kMaxRecorded) events_.push_back(event);
}

void HostLayer::OnControl(const ControlEvent& event) {
  switch (event.byte) {
    case 1:
      Record(HostEventKind::kPause);
      break;
    case 2:
      Record(HostEventKind::kAbortOff);
      break;
    case 3:
      Record(HostEventKind::kAbortOn);
      break;
    case 4:
      // Only a change from off to on restarts the count; a repeated code leaves it running.
      if (!more_on_) lines_since_prompt_ = 0;
      more_on_ = true;
      Record(HostEventKind::kMoreOn);
      break;
    case 5:
      more_on_ = false;
      Record(HostEventKind::kMoreOff);
      break;
    case 7:
      Record(HostEventKind::kBell);
      screen_.Bell();
      break;
    case 12:
      Record(HostEventKind::kClearScreen);
      screen_.ClearScreen();
      lines_since_prompt_ = 0;
      break;
    case 23:
      Record(HostEventKind::kWait);
      break;
    case 24:
      Record(HostEventKind::kShell);
      break;
    default:
      break;
  }
}

void HostLayer::OnHostCode(const HostCodeEvent& event) {
  // Value does not check its index, so an id without a field has to be turned away here.
  if (FieldOf(event.keyword) == nullptr) {
    Record(HostEventKind::kUnknownCode, event.lead, event.letter);
    return;
  }
  screen_.DrawGlyphs(caller_.Value(event.keyword));
  ++code_count_;
  if (record_ && codes_.size() < kMaxRecorded) codes_.push_back({event.keyword, line_});
}

void HostLayer::StartLine(std::uint64_t line) {
  line_ = line;
  screen_.set_line(line);
}

void HostLayer::EndLine() {
  screen_.LineEnd();
  // Lines count only while both the text and the caller have more prompts on. With a length of 24,
  // the 24th line end raises the prompt and restarts the count; a length of 0 means no prompts.
  if (!more_on_ || !caller_.more_prompts() || caller_.screen_length() == 0) return;
  if (++lines_since_prompt_ >= caller_.screen_length()) {
    lines_since_prompt_ = 0;
    Record(HostEventKind::kMorePrompt);
  }
}

}  // namespace vorn
