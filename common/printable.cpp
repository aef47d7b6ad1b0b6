/*
 * Builds a quotable form of raw input one byte at a time, so that message text stays printable.
 */
#include "printable.hpp"

namespace textio {

std::string printable(std::string_view text, std::size_t limit) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const std::size_t n = text.size() < limit ? text.size() : limit;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned, so that byte 0xe9 gives the digits 14 and 9, not a negative index.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c < 0x7f) || c == '\t') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    if (n < text.size()) out += "...";
    return out;
}

}  // namespace textio
