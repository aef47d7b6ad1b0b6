// Text from an input file quoted in a message: bytes that a terminal would
// not show as themselves (control bytes, bytes of binary or compressed data)
// are written as \xNN, so that a message never carries raw binary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textio {

// `text` with every byte outside printable ASCII (space to '~', and tab)
// written as "\x" and two hexadecimal digits; at most `limit` bytes of
// `text` are shown, followed by "..." when there were more.
std::string printable(std::string_view text, std::size_t limit = 80);

}  // namespace textio
