// The exception that event handlers raise to report a failure to the user: it carries
// the message that the exception display shows.
#pragma once

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    // The text shown to the user.
    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

namespace korvel {

// A text typed by the user that does not spell the number it should.
class ConversionError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace korvel
