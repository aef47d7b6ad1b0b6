// Buffer clean-up and the split of ambiguous study sites: the first steps of
// set-up, on the site table as the readers left it. Sites of the "-int"
// interval (both ends included) are never removed here.
#include <algorithm>
#include <utility>

#include "setup/setup_steps.h"

namespace {

const std::string absent = "*";

bool has_panel2_data(const snp& s) { return s.p2_a0 != absent; }

bool has_reference_labels(const snp& s) {
    return s.p0_a0 != absent || s.p0_a1 != absent || s.p1_a0 != absent || s.p1_a1 != absent;
}

// Erases the buffer sites that `drop` selects, under a heading and a count
// line; one walk, each erase constant time.
template <typename Drop>
void remove_from_buffer(data& run, const std::string& heading, Drop drop) {
    run.say("\n" + heading + "\n");
    long removed = 0;
    for (auto it = run.snps.begin(); it != run.snps.end();) {
        const bool in_interval = it->first >= run.interval_start && it->first <= run.interval_end;
        if (!in_interval && drop(it->second)) {
            it = run.snps.erase(it);
            ++removed;
        } else {
            ++it;
        }
    }
    run.say(" --removed " + run.stringify(removed) + " SNPs\n");
}

}  // namespace

void remove_buffer_snps(data& run) {
    const parameters& p = run.params;
    if (p.restrict_buffer_to_scaffold)
        remove_from_buffer(run, "-removing non-scaffold SNPs from buffer region",
                           [](const snp& s) { return !has_panel2_data(s); });
    if (!p.keep_buffer_ref_snps && (run.has_panel0() || run.has_panel1()))
        remove_from_buffer(run, "-removing reference-only SNPs from buffer region",
                           [](const snp& s) { return s.type == 0 || s.type == 1; });
}

void convert_multi_match_snps(data& run) {
    if (run.multi_match_posns.empty()) return;
    run.say("\n-converting Panel 2 SNPs that match multiple reference SNPs to Type 3 (will not "
            "inform the imputation)\n");
    long converted = 0;
    for (const long position : run.multi_match_posns) {
        const auto range = run.snps.equal_range(position);
        const auto found = std::find_if(range.first, range.second, [](const auto& entry) {
            const snp& s = entry.second;
            return (s.p2_a0 != absent || s.p2_a1 != absent) && has_reference_labels(s);
        });
        if (found == range.second) continue;
        ++converted;
        snp study, reference;
        run.copy_snp(found->second, study, {2});
        run.copy_snp(std::move(found->second), reference, {0, 1});
        run.snps.erase(found);
        // A multimap places a new record after those of equal key.
        run.snps.emplace(position, std::move(study));
        run.snps.emplace(position, std::move(reference));
    }
    run.say(" --converted " + run.stringify(converted) + " SNPs\n");
}
