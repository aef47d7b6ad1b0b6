// The result window, the labels of a result line and the probability
// printing rule.
#include "output/result_window.h"

#include <charconv>
#include <cmath>

// With both buffer flags set this returns the interval while haplotype_window returns the wider
// region, so genotype and haplotype files of one run can then cover different sites.
result_window genotype_window(const data& run) {
    const parameters& p = run.params;
    if (p.include_buffer_in_output && !p.include_buffer_in_output_haps_only)
        return {run.region_start, run.region_end};
    return {run.interval_start, run.interval_end};
}

result_window haplotype_window(const data& run) {
    const parameters& p = run.params;
    if (p.include_buffer_in_output || p.include_buffer_in_output_haps_only)
        return {run.region_start, run.region_end};
    return {run.interval_start, run.interval_end};
}

// A negative type or one past the end of the table counts as not written; the sign test must come
// before the cast to an unsigned index.
bool written_type(const data& run, int type) {
    return type >= 0 && static_cast<std::size_t>(type) < run.output_types.size() &&
           run.output_types[static_cast<std::size_t>(type)];
}

allele_labels result_labels(const parameters& p, const snp& s) { return result_labels(p, s, s.type); }

// The labels are references into s, so they are valid only while that record lives. An absent "-h"
// shows as an empty p.h, but an absent "-g_ref" as the text "NULL".
allele_labels result_labels(const parameters& p, const snp& s, int type) {
    const bool panel0 = !p.h.empty();
    switch (type) {
        case 0:
            return {s.p0_a0, s.p0_a1};
        case 1:
            if (panel0) return {s.p0_a0, s.p0_a1};
            return {s.p1_a0, s.p1_a1};
        case 2:
            if (panel0) return {s.p0_a0, s.p0_a1};
            if (p.g_ref != "NULL") return {s.p1_a0, s.p1_a1};
            return {s.p2_a0, s.p2_a1};
        default:
            return {s.p2_a0, s.p2_a1};
    }
}

void append_site_fields(std::string& line, const parameters& p, long position, const snp& s) {
    append_site_fields(line, position, s, result_labels(p, s));
}

// Leaves no trailing blank: callers put a blank before each value they append.
void append_site_fields(std::string& line, long position, const snp& s, const allele_labels& labels) {
    line += s.snp_id;
    line += ' ';
    line += s.rs_id;
    line += ' ';
    line += std::to_string(position);
    line += ' ';
    line += labels.a0;
    line += ' ';
    line += labels.a1;
}

probability_printer::probability_printer(int decimals)
    : decimals_(decimals), low_(std::pow(10.0, -static_cast<double>(decimals))), high_(1.0 - low_) {}

void probability_printer::append(std::string& out, double v) const {
    if (v < low_) {
        out += '0';
    } else if (v > high_) {
        out += '1';
    } else {
        // Between e and 1 - e: |v| <= 1, so the digits always fit.
        append_fixed(out, v, decimals_);
    }
}

void append_fixed(std::string& out, double v, int decimals) {
    // The fallback serves a value that is not a number, or one too large for
    // the buffer.
    char buffer[400];
    // At most 340 decimals leaves 60 characters of the buffer for the sign, integer digits and
    // point.
    const int d = decimals < 0 ? 0 : decimals > 340 ? 340 : decimals;
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, d);
    if (r.ec == std::errc())
        out.append(buffer, r.ptr);
    else
        out += "nan";
}

std::string probability_printer::text(double v) const {
    std::string out;
    append(out, v);
    return out;
}
