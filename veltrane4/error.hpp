// The one way a run ends on error: throw run_error, which main catches,
// prints on standard output and turns into exit status 1.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

class run_error : public std::runtime_error {
public:
    // `text` is printed exactly as given, line ends included.
    explicit run_error(const std::string& text) : std::runtime_error(text) {}
};

// Ends the run with `message` followed by a line end.
[[noreturn]] void stop(const std::string& message);

// a * b, or the end of the run when the product does not fit in size_t.
std::size_t checked_product(std::size_t a, std::size_t b, const char* what);
