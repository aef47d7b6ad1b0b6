// Standard input, output and error that the caller closed ("<&-", ">&-").
// A closed descriptor is the first one the system gives to the next file
// opened: the summary log would take standard output's and receive every
// line printed, and "-g /dev/stdin" would read back a file of the run.
#pragma once

#include <string>

// Looks at the three standard descriptors before any file is opened. A
// closed standard input is held by the read end of an empty pipe of the
// run's own and a closed standard error by /dev/null, so that no file takes
// their places. Returns false when standard output is closed: the run
// reports there, so it cannot go on.
bool hold_closed_standard_streams();

// True when `name` denotes standard input that the caller closed (held by
// the run's empty pipe): "/dev/stdin", "/dev/fd/0" and the like.
bool is_closed_standard_input(const std::string& name);
