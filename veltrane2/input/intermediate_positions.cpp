// The "-intermed_posns" list and the write_iter_counts flag of each stored site.
#include "input/intermediate_positions.h"

#include "data.h"
#include "input/file_names.h"
#include "input/input_lines.h"

namespace {

bool counts_requested(const parameters& p) { return p.counts_per_iter || p.counts_wt_per_iter; }
// The text "NULL" stands for an option that was not given.
bool positions_listed(const parameters& p) { return p.intermed_posns != "NULL"; }

}  // namespace

void read_intermediate_positions(data& run) {
    const parameters& p = run.params;
    // Without a count option the list is not even opened, so a wrong file name goes unnoticed in
    // such a run.
    if (!counts_requested(p) || !positions_listed(p)) return;
    const std::string& file = p.intermed_posns;
    run.say("\n-reading positions of SNPs for intermediate gtype count printing\n --filename=[" + file +
            "]\n");
    expect_input_file(run, "-intermed_posns", file);
    input_lines lines(run, "-intermed_posns file");
    if (!lines.open(file)) run.fail("ERROR: The SNP positions file [" + file + "] could not be opened.");
    run.intermed_positions.clear();
    // next_any rather than next, so that a blank line is seen and refused instead of skipped. Only
    // the first field of a line is read; further fields are ignored.
    while (lines.next_any()) {
        if (lines.size() == 0)
            run.fail("ERROR: Line " + std::to_string(lines.line_number()) + " of the -intermed_posns file [" +
                     file + "] is blank; every line must start with a base-pair position.");
        run.intermed_positions.push_back(lines.whole_number(0));
    }
}

intermediate_count_flags::intermediate_count_flags(const data& run) : run_(run) {}

// Walks the list alongside the sites, so both must ascend. With 100 and 200 listed, a site at 150
// moves the cursor to 200 and is turned off; a site at 200 then matches without moving it.
void intermediate_count_flags::flag(long position, snp& s) {
    const parameters& p = run_.params;
    if (!counts_requested(p)) return;
    if (positions_listed(p)) {
        const std::vector<long>& listed = run_.intermed_positions;
        while (cursor_ < listed.size() && listed[cursor_] < position) ++cursor_;
        if (cursor_ == listed.size() || listed[cursor_] != position) {
            s.write_iter_counts = false;
            return;
        }
    }
    // When both count options are given, this one decides. Sites of type 0 or 1 pass at once;
    // others need vazuri_missing_typed and as many genotype counts as calls.
    if (p.counts_per_iter) {
        const std::size_t calls = s.gen_calls.size() > 1 ? s.gen_calls[1].size() : 0;
        s.write_iter_counts = s.type == 0 || s.type == 1 ||
                              (run_.vazuri_missing_typed && !s.gt_counts.empty() && s.gt_counts[0].size() == calls);
    } else {
        s.write_iter_counts =
            !s.gt_sums.empty() && s.gt_sums[0].size() == static_cast<std::size_t>(run_.n_inds_panel2);
    }
}
