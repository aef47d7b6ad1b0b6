// Text helpers: numbers to text, splitting lines into tokens, dates.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace sutils {

std::string int2str(int n);
std::string long2str(long n);
// Fixed notation with p decimals, or 6 decimals when p <= 0.
std::string double2str(double x, int p);
// Each element in fixed notation (p decimals when p >= 0, else 6), each
// followed by one blank.
std::string double2str(const std::vector<double>& v, int p);
// Elements written back to back; a negative element is written as "-".
std::string int2str(const std::vector<int>& v);
std::string bool2str(const std::vector<bool>& v);

// Splits `line` on blanks and tabs (nothing else) into `tokens`; runs of
// separators count as one. One carriage return at the end of the last token
// is dropped (a last token "\r" becomes empty and still counts). Returns the
// number of tokens.
int tokenize(const std::string& line, std::vector<std::string>& tokens);
// The same, stopping after `max` tokens (no limit when max < 0), and keeping
// any carriage return.
int tokenize(const std::string& line, std::vector<std::string>& tokens, int max);

// One token of a line, pointing into the line (valid while the line is
// unchanged): readers of large files scan tokens in place instead of copying
// each into a string.
struct token {
    const char* p;
    size_t n;

    bool is(char c) const { return n == 1 && *p == c; }
    bool operator==(const token& o) const;
    std::string str() const { return std::string(p, n); }
};

// The same splitting as tokenize(line, tokens) without copying: blanks and
// tabs separate, one carriage return at the end of the last token is dropped.
int tokenize(const std::string& line, std::vector<token>& tokens);
// strtol (base 10) and strtod of a token: the number at its start, 0 when it
// does not start with one.
long token2long(const token& t);
double token2double(const token& t);

// Local time of *t formatted by strftime with `format` (result under 128 bytes).
std::string date2str(const time_t* t, const std::string& format);

}  // namespace sutils
