// Hap-sample files: the current haplotypes of a panel, one gzip file per
// panel and iteration (prefix + "_hapsamp" + iteration + 1 + ".gz"), one line
// per site the panel informs. The same layout is read back by the
// "-hap_samp_in_" readers.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data.h"
#include "output/result_file.h"

namespace {

const std::string null_name = "NULL";

// One column group of a line: the haplotype row of its first code, whether
// a second code follows (row + 1), or else whether a "-" stands for a
// haplotype the individual lacks.
struct column {
    std::size_t row;
    bool two;
    bool dash;
};

bool is_male(const std::vector<std::vector<int>>& sexes, std::size_t panel, std::size_t i) {
    return panel < sexes.size() && i < sexes[panel].size() && sexes[panel][i] != 2;
}

std::size_t first_row(const std::vector<std::vector<int>>& index, std::size_t panel, std::size_t i) {
    return panel < index.size() && i < index[panel].size() ? static_cast<std::size_t>(std::max(index[panel][i], 0))
                                                         : 2 * i;
}

std::size_t count(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

// Individuals of a genotype panel (0 Panel 1, 1 Panel 2): two codes each, or
// with haploid males one code and a dash for a male.
std::vector<column> individuals(const data& run, std::size_t panel, std::size_t n) {
    std::vector<column> plan;
    for (std::size_t i = 0; i < n; ++i) {
        if (run.chrx_haploid_males) {
            const bool male = is_male(run.sex, panel, i);
            plan.push_back({first_row(run.hap_index, panel, i), !male, male});
        } else {
            plan.push_back({2 * i, true, false});
        }
    }
    return plan;
}

std::vector<column> haplotypes(std::size_t n, bool dash) {
    std::vector<column> plan;
    for (std::size_t h = 0; h < n; ++h) plan.push_back({h, false, dash});
    return plan;
}

std::vector<column> column_plan(const data& run, int panel) {
    const parameters& p = run.params;
    if (panel == 0) return haplotypes(count(run.n_haps_panel0), false);
    if (panel == 1) {
        if (p.g_ref != null_name) return individuals(run, 0, count(run.n_inds_panel1));
        return haplotypes(count(run.n_haps_panel1), false);
    }
    // "-nind" counts the study individuals written; before set-up sizes the
    // work storage it may still be 0 (every individual), and it never names
    // more individuals than the panel has.
    const std::size_t all = count(run.n_inds_panel2);
    const std::size_t n = p.nind > 0 ? std::min(count(p.nind), all) : all;
    if (p.haploid_g) return haplotypes(n, run.chrx_haploid_males);
    return individuals(run, 1, n);
}

std::string input_file(const parameters& p, int panel) {
    if (panel == 0) return p.h.empty() ? null_name : p.h[0];
    if (panel == 1) return p.g_ref != null_name ? p.g_ref : p.h.size() > 1 ? p.h[1] : null_name;
    return p.known_haps_g != null_name ? p.known_haps_g : p.g;
}

const std::string& prefix(const parameters& p, int panel) {
    return panel == 0 ? p.hap_samp_out_h : panel == 1 ? p.hap_samp_out_g_ref : p.hap_samp_out_g;
}

// The codes of one site, or false when the panel's row at the site lacks a
// haplotype the plan names (the line is then left out).
bool codes_of(const std::vector<std::uint8_t>& row, const std::vector<column>& plan, std::string& codes) {
    codes.clear();
    for (const column& c : plan) {
        const std::size_t last = c.two ? c.row + 1 : c.row;
        if (last >= row.size()) return false;
        codes += static_cast<char>('0' + row[c.row]);
        if (c.two)
            codes += static_cast<char>('0' + row[c.row + 1]);
        else if (c.dash)
            codes += '-';
    }
    return true;
}

}  // namespace

void data::output_current_haps(int iter) {
    const parameters& p = params;
    const std::string k = stringify(iter + 1);
    const bool no_reference = input_file(p, 0) == null_name && input_file(p, 1) == null_name;
    for (int panel = 0; panel < 3; ++panel) {
        std::set<int> types;
        if (no_reference && input_file(p, 2) != null_name) types.insert(3);
        if (prefix(p, panel) == null_name || input_file(p, panel) == null_name) continue;
        for (int t = panel; t <= 2; ++t) types.insert(t);
        if (panel == 2 && p.use_panel1_for_type0_imputation && p.stage_one) types.insert(0);

        // Written through result_file: a full disk ends the run naming the
        // file (and removes it) instead of leaving the compressor retrying.
        result_file out(*this, prefix(p, panel) + "_hapsamp" + k, true);

        const std::vector<column> plan = column_plan(*this, panel);
        std::string codes, line;
        for_each_site([&](long position, const snp& s) {
            if (!types.count(s.hap_type)) return;
            const std::size_t r = static_cast<std::size_t>(panel);
            if (r >= s.haps.size() || !codes_of(s.haps[r], plan, codes)) return;
            const std::string& a0 = panel == 0 ? s.p0_a0 : panel == 1 ? s.p1_a0 : s.p2_a0;
            const std::string& a1 = panel == 0 ? s.p0_a1 : panel == 1 ? s.p1_a1 : s.p2_a1;
            line.assign(s.snp_id).append(1, ' ').append(s.rs_id).append(1, ' ').append(std::to_string(position));
            line.append(1, ' ').append(a0).append(1, ' ').append(a1).append(1, ' ').append(codes).append(1, '\n');
            out.write(line);
        });
        out.close();
    }
}
