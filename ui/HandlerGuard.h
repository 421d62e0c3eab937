// The guard around every event handler: an exception that leaves the handler's body is
// shown by the exception display, the rest of the body is skipped and the program goes
// on. Nothing ever propagates into the toolkit's event dispatch.
#pragma once

#include <exception>
#include <functional>

#include "ui/Exception.h"

namespace korvel {

// The exception to show for a caught one: an Exception as it is, a failed allocation as
// "Out of memory", another standard exception with its text, anything else with
// UnexpectedErrorMessage.
Exception AsException(std::exception_ptr caught);

// Runs `body`; shows whatever it throws through ShowException.
void RunGuarded(const std::function<void()>& body);

}  // namespace korvel
