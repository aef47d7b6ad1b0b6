#include "utils/sutils.h"

#include <cstdio>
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

std::string date2str(const time_t* t, const std::string& format) {
    struct tm local;
    localtime_r(t, &local);
    char buffer[128];
    size_t n = strftime(buffer, sizeof(buffer), format.c_str(), &local);
    return std::string(buffer, n);
}

}  // namespace sutils
