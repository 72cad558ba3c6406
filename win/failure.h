// The exception that the Windows side throws for a failure the user is told
// of: what() is the text the error report shows.
//
// It holds its text in a std::string of its own instead of deriving from
// std::runtime_error: the standard exception classes keep theirs in the run-
// time library's older reference-counted string, and constructing one links
// that whole string implementation (with its unwind tables) into the program.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace quillmor::win {

class Failure : public std::exception {
public:
    explicit Failure(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace quillmor::win
