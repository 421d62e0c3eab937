// Messages to the user: a modal message box, or a recorder that tests put in its place
// so that no box ever blocks them.
#pragma once

#include <functional>
#include <string>

#include "ui/Exception.h"

namespace korvel {

// Receives every message instead of the message box.
using MessageRecorder = std::function<void(const std::string& text)>;

// Puts `recorder` in place of the message box; an empty recorder restores the box.
void SetMessageRecorder(MessageRecorder recorder);

// Also hands every message of ShowMessage, whether to the box or the recorder, to `echo`
// (the window keeps the last one in its status bar); an empty echo ends that.
void SetMessageEcho(MessageRecorder echo);

// Shows `text` in a modal message box (or hands it to the recorder) and returns when
// the user has closed the box. Without an application object it goes to stderr.
void ShowMessage(const std::string& text);

// Like ShowMessage, for a notice that is no warning (an information box, or the recorder).
void ShowInformation(const std::string& text);

// What is shown for an error that carries no message of its own.
inline constexpr const char* UnexpectedErrorMessage = "An unexpected error stopped this action.";

// The exception display: shows the exception's message like ShowMessage, or
// UnexpectedErrorMessage when the message is empty (never an empty box).
void ShowException(const Exception& exception);

}  // namespace korvel
