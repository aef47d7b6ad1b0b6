// The certainty table of the consensus phasing ("-o" + "_haps_confidence"):
// the rows and leading columns of the phased haplotypes file, then one value
// per study individual: "-" for a phase-known individual, "*" where nothing
// was phased (homozygous consensus, or a study-only site), else the share of
// stored iterations that agree with the chosen phase of the site relative to
// the individual's previous heterozygote.
#include <string>
#include <vector>

#include "data.h"
#include "output/result_file.h"
#include "output/result_window.h"
#include "output/study_results.h"

namespace {

bool flag(const std::vector<bool>& v, std::size_t i) { return i < v.size() && v[i]; }

}  // namespace

void data::output_pairwise_certainties() {
    const parameters& p = params;
    const std::size_t n = listed_study_count(*this);
    std::size_t unknown = 0;
    for (std::size_t i = 0; i < n; ++i) unknown += !flag(phase_known_panel2, i);
    if (unknown == 0) return;

    result_file out(*this, p.o + "_haps_confidence", p.o_gz);
    const probability_printer printer(p.outdp);
    std::string line;
    for_each_written_site(*this, haplotype_window(*this), [&](long position, const snp& s) {
        const int t = s.type;
        if ((t == type_bound && !p.include_unphased_sites_in_output_haps) || (t < 2 && !p.mc_vazuri)) return;
        line.clear();
        append_site_fields(line, p, position, s);
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            line += ' ';
            if (flag(phase_known_panel2, i)) {
                line += '-';
                continue;
            }
            // A site without certainties (a study-only site) was not phased.
            const double c = t != type_bound && k < s.phase_certainty.size() ? s.phase_certainty[k] : -1.0;
            if (c < -1e-10)
                line += '*';
            else
                printer.append(line, c);
            ++k;
        }
        line += '\n';
        out.write(line);
    });
    out.close();
}
