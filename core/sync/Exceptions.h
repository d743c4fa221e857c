#pragma once
// The program's only exceptions: a queue wait that ended without an element.
#include <exception>

class outException : public std::exception {
public:
    outException() = default;
    explicit outException(const std::exception&) {}
    const char* what() const noexcept override { return "outException"; }
};

class nullPointeroutException : public outException {
public:
    nullPointeroutException() = default;
    explicit nullPointeroutException(const std::exception& e) : outException(e) {}
    const char* what() const noexcept override { return "nullPointeroutException"; }
};
