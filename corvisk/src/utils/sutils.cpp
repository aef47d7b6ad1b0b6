#include "utils/sutils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace sutils {

std::string int2str(int n) {
    return std::to_string(n);
}

std::string long2str(long n) {
    return std::to_string(n);
}

std::string double2str(double x, int p) {
    std::ostringstream s;
    s.setf(std::ios::fixed, std::ios::floatfield);
    s.precision(p > 0 ? p : 6);
    s << x;
    return s.str();
}

std::string double2str(const std::vector<double>& v, int p) {
    std::ostringstream s;
    s.setf(std::ios::fixed, std::ios::floatfield);
    s.precision(p >= 0 ? p : 6);
    for (double x : v) s << x << ' ';
    return s.str();
}

std::string int2str(const std::vector<int>& v) {
    std::string s;
    for (int x : v) s += x < 0 ? std::string("-") : std::to_string(x);
    return s;
}

std::string bool2str(const std::vector<bool>& v) {
    std::string s(v.size(), '0');
    for (size_t i = 0; i < v.size(); i++)
        if (v[i]) s[i] = '1';
    return s;
}

namespace {

inline bool is_sep(char c) {
    return c == ' ' || c == '\t';
}

// Appends the tokens of `line` to `tokens` (assumed empty), at most `max` of
// them when max >= 0.
int split(const std::string& line, std::vector<std::string>& tokens, int max) {
    tokens.clear();
    const char* p = line.data();
    const char* end = p + line.size();
    while (max < 0 || (int)tokens.size() < max) {
        while (p < end && is_sep(*p)) p++;
        if (p == end) break;
        const char* start = p;
        while (p < end && !is_sep(*p)) p++;
        tokens.emplace_back(start, p - start);
    }
    return (int)tokens.size();
}

}  // namespace

int tokenize(const std::string& line, std::vector<std::string>& tokens) {
    int n = split(line, tokens, -1);
    if (n > 0 && !tokens.back().empty() && tokens.back().back() == '\r') tokens.back().pop_back();
    return n;
}

int tokenize(const std::string& line, std::vector<std::string>& tokens, int max) {
    return split(line, tokens, max);
}

bool token::operator==(const token& o) const {
    return n == o.n && std::memcmp(p, o.p, n) == 0;
}

int tokenize(const std::string& line, std::vector<token>& tokens) {
    tokens.clear();
    const char* p = line.data();
    const char* end = p + line.size();
    for (;;) {
        while (p < end && is_sep(*p)) p++;
        if (p == end) break;
        const char* start = p;
        while (p < end && !is_sep(*p)) p++;
        tokens.push_back({start, (size_t)(p - start)});
    }
    if (!tokens.empty() && tokens.back().n > 0 && tokens.back().p[tokens.back().n - 1] == '\r') tokens.back().n--;
    return (int)tokens.size();
}

// strtol and strtod skip leading white space: a token made only of white
// space other than blanks and tabs (a stray carriage return) could let them
// run on into the next token, which a copy of the token would not allow.
// Conversions that end past the token therefore give 0.
long token2long(const token& t) {
    char* stop;
    long v = strtol(t.p, &stop, 10);
    return stop <= t.p + t.n ? v : 0;
}

double token2double(const token& t) {
    // Hard calls ("0", "1") are the bulk of many probability files.
    if (t.n == 1 && t.p[0] >= '0' && t.p[0] <= '9') return t.p[0] - '0';
    char* stop;
    double v = strtod(t.p, &stop);
    return stop <= t.p + t.n ? v : 0.0;
}

std::string date2str(const time_t* t, const std::string& format) {
    struct tm local;
    localtime_r(t, &local);
    char buffer[128];
    size_t n = strftime(buffer, sizeof(buffer), format.c_str(), &local);
    return std::string(buffer, n);
}

}  // namespace sutils
