// The option table of veltrane2: what each command-line word does to a
// parameters record.
#pragma once

#include <string>
#include <vector>

#include "parameters.h"

// The command-line options and what each does to a record.
namespace options {

enum class kind {
    flag,         // sets a bool member to a fixed value, word to active_flags
    text,         // string member := next element
    text_listed,  // string member := next element, word to active_flags
    real,         // double member := strtod of next element
    integer,      // int member := strtol of next element
    seed,         // the seed, kept apart until the generator is seeded
    interval,     // "-int": two values, int_lo and int_hi
    text_list,    // appends every following element not beginning with '-'
    integer_list, // the same, converted with strtol ("-os")
    k_hap,        // the first value replaces the first element, the rest append
};

struct option {
    const char* word;
    kind what;
    bool parameters::*flag = nullptr;
    bool flag_value = true;
    const char* flag_text = nullptr;  // text for active_flags when not the word
    std::string parameters::*text = nullptr;
    double parameters::*real = nullptr;
    int parameters::*integer = nullptr;
    std::vector<std::string> parameters::*text_list = nullptr;
    std::vector<int> parameters::*integer_list = nullptr;
};

// Every option, in no particular order; words are distinct.
const std::vector<option>& table();
// The option whose word equals `word` exactly, or nullptr.
const option* find(const std::string& word);

// Numbers as the C library converts them: leading blanks skipped, trailing
// characters ignored, 0 when no number leads the text.
int to_int(const std::string& text);
long to_long(const std::string& text);
double to_double(const std::string& text);

}  // namespace options
