// Legend filter rules ("-filt_rules_l"): each rule names an extra column of
// the Panel 0 legend, an operator and a value, and drops the legend rows for
// which it holds. A value that reads completely as a number is a numeric
// threshold (usable with every operator); any other value is text, usable
// only with "==" and "!=".
#include <cstdio>
#include <cstdlib>

#include "data.h"
#include "input/input_lines.h"

namespace {

// The non-empty pieces of `text` between occurrences of `op`.
std::vector<std::string> pieces_around(const std::string& text, const std::string& op) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(op, from);
        const std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!piece.empty()) pieces.push_back(piece);
        if (at == std::string::npos) return pieces;
        from = at + op.size();
    }
}

// A threshold as the error message shows it: shortest general form, six
// significant digits.
std::string threshold_text(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The number at the start of a legend value (leading white space and
// trailing text allowed, as a C "%lf" conversion reads it).
bool leading_number(const std::string& value, double& number) {
    const char* start = value.c_str();
    char* end = nullptr;
    number = std::strtod(start, &end);
    return end != start;
}

// Index of the first legend column named `field`, or -1.
long column_of(const std::vector<std::string>& header, const std::string& field) {
    for (std::size_t k = 0; k < header.size(); ++k)
        if (header[k] == field) return static_cast<long>(k);
    return -1;
}

}  // namespace

void data::parse_legend_filters() {
    say(" --parsing legend filters provided via -filt_rules_l\n");
    static const char* const operators[] = {"<=", "<", ">=", ">", "==", "!="};
    std::vector<std::string> bad_delimiters;
    for (const std::string& rule : params.filt_rules_l) {
        if (rule.empty())
            fail("ERROR: Something went wrong when parsing filter strings provided via the "
                 "-filt_rules_l option; please contact the authors for assistance.");
        std::string op;
        std::vector<std::string> parts;
        for (const char* candidate : operators) {
            parts = pieces_around(rule, candidate);
            if (parts.size() == 2) {
                op = candidate;
                break;
            }
        }
        if (op.empty()) {
            bad_delimiters.push_back(rule);
            continue;
        }
        filter_fields.push_back(parts[0]);
        filter_ops.push_back(op);
        double threshold = 0;
        if (parse_number(parts[1], threshold)) {
            filter_num_values.push_back(threshold);
            filter_str_values.push_back("NA");
            filter_is_numeric.push_back(true);
            has_numeric_filter = true;
        } else if (op == "==" || op == "!=") {
            filter_num_values.push_back(-1.0);
            filter_str_values.push_back(parts[1]);
            filter_is_numeric.push_back(false);
            has_text_filter = true;
        } else {
            fail("ERROR: The filter string |" + rule +
                 "| contains a non-numeric value field, so it can only be used with the '==' or "
                 "'!=' operators.");
        }
    }

    std::string unknown;
    for (const std::string& field : filter_fields)
        if (column_of(legend_header, field) < 0) unknown += " |" + field + "|";
    if (!unknown.empty())
        fail("ERROR: The following filter strings provided to the -filt_rules_l option were not "
             "found in the -l file:" +
             unknown);
    if (!bad_delimiters.empty()) {
        std::string listed;
        for (const std::string& rule : bad_delimiters) listed += " |" + rule + "|";
        fail("ERROR: The following filter strings provided to the -filt_rules_l option contain "
             "invalid delimiters:" +
             listed);
    }
}

bool data::filter_legend_snp_by_num(const std::vector<std::string>& values, const long& position) {
    constexpr double e = 1e-10;
    for (std::size_t i = 0; i < filter_fields.size(); ++i) {
        if (!filter_is_numeric[i]) continue;
        const long k = column_of(legend_header, filter_fields[i]);
        if (k < 0 || static_cast<std::size_t>(k) >= values.size()) continue;
        const std::string& value = values[static_cast<std::size_t>(k)];
        const double t = filter_num_values[i];
        const std::string& op = filter_ops[i];
        double x = 0;
        if (!leading_number(value, x))
            fail("ERROR: The -filt_rules_l value [" + value + "] at position " + stringify(position) +
                 " is not numeric, even though the corresponding filter rule [" + filter_fields[i] +
                 op + threshold_text(t) + "] uses a numeric criterion.");
        // ">" and ">=" are written as "not at or below", so a value "nan"
        // is dropped by them and kept by the others.
        bool drop = false;
        if (op == "<")
            drop = x < t;
        else if (op == "<=")
            drop = x < t + e;
        else if (op == ">")
            drop = !(x <= t);
        else if (op == ">=")
            drop = !(x <= t - e);
        else if (op == "==")
            drop = t - e < x && x < t + e;
        else
            drop = x < t - e || x > t + e;
        if (drop) return true;
    }
    return false;
}

bool data::filter_legend_snp_by_text(const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < filter_fields.size(); ++i) {
        if (filter_is_numeric[i]) continue;
        const long k = column_of(legend_header, filter_fields[i]);
        if (k < 0 || static_cast<std::size_t>(k) >= values.size()) continue;
        const bool same = values[static_cast<std::size_t>(k)] == filter_str_values[i];
        if (filter_ops[i] == "==" ? same : !same) return true;
    }
    return false;
}
