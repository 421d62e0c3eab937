// Handling pending window events from inside a long computation, so that the window
// repaints and answers clicks while the computation runs.
#pragma once

namespace korvel {

// Handles every pending event of the application, then returns.
void ProcessPendingEvents();

// The pump the model calls (thousands of times a second): handles pending events when
// the last handling is more than a few milliseconds ago, else returns at once. Calls
// from a thread other than the window's, or without an application object, do nothing.
void PumpPendingEventsThrottled();

}  // namespace korvel
