// The run-time library's throw helpers, for quillmor.exe.
//
// The containers and strings of the standard library call these when a size
// is beyond their reach or an index beyond their end. The library's own ones
// throw std::length_error, std::logic_error and std::out_of_range, which hold
// their text in the library's older reference-counted string: constructing
// one links that whole string implementation into the program, about a
// quarter of it. These throw a failure with the same text instead; nothing in
// the program tells those kinds apart from any other std::exception (the
// event loop reports what() of each alike), and an exhausted heap is still
// std::bad_alloc. Like terminate_handler.cpp, this is an object of the
// executable, so that it takes the place of the library's at link time; the
// tests keep the library's own.
#include <cstdarg>
#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "win/failure.h"

namespace std {

void __throw_bad_alloc() {
    throw bad_alloc();
}

void __throw_bad_array_new_length() {
    throw bad_array_new_length();
}

void __throw_length_error(const char* what) {
    throw quillmor::win::Failure(what);
}

void __throw_logic_error(const char* what) {
    throw quillmor::win::Failure(what);
}

// The library's messages use %s, %zu and %% only, as its own formatter does.
void __throw_out_of_range_fmt(const char* format, ...) {
    std::string text;
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            text += *p;
        } else if (p[1] == 's') {
            text += va_arg(args, const char*);
            ++p;
        } else if (p[1] == 'z' && p[2] == 'u') {
            text += std::to_string(va_arg(args, std::size_t));
            p += 2;
        } else if (p[1] == '%') {
            text += '%';
            ++p;
        } else {
            text += *p;
        }
    }
    va_end(args);
    throw quillmor::win::Failure(std::move(text));
}

} // namespace std
