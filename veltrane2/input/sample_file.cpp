// SAMPLE files: two header lines, then one entry (an individual, or a
// haplotype column of a reference panel) per line. The reader flags the
// excluded entries, keeps the study panel's identifiers, reads sexes on
// chromosome X and writes the filtered copy of the study sample file.
#include <cstdlib>
#include <fstream>

#include "data.h"
#include "documentation.h"
#include "input/file_names.h"
#include "input/input_lines.h"
#include "printable.hpp"

// Reads one sample file in a single pass and spreads the result over the caller's mask and this
// object's lists. The mask gets a flag for each entry in file order, while identifiers, sexes and
// haplotype rows are stored for the kept entries alone, so their indexes are ranks among kept
// entries and not line positions. The mask starts afresh on each call; the other lists and the sex
// counts are added to. study_sex and study_hap_slot later answer by that same rank from slot 1,
// which only a Panel 2 call that reads sexes fills.
void data::read_sample_file(const std::string& file, const std::set<std::string>& excluded,
                            const std::set<std::string>& included, std::vector<bool>& mask,
                            int panel, bool for_known_haps, bool is_main_diploid) {
    const std::string p = stringify(panel);
    if (is_main_diploid && panel < 1)
        fail("ERROR: Panel code [" + p + "] should not be used with 'is_main_diploid' in "
             "read_sample_file().");
    mask.clear();
    std::string word;
    switch (panel) {
        case 0: word = "h"; break;
        case 1: word = "g_ref"; break;
        case 2: word = for_known_haps ? "known_haps_g" : "g"; break;
        default: fail("ERROR: Panel code [" + p + "] for sample file is not valid.");
    }

    const bool write_filtered = panel == 2 && is_main_diploid;
    const std::string filtered_name = params.o + "_samples";
    // The filtered copy is written once the whole file has been read, so a
    // bad sample file leaves no half-written copy behind.
    std::string filtered;

    say("\n-reading sample list for Panel " + p + " from -sample_" + word + " file\n --filename=[" +
        file + "]\n");
    expect_input_file(*this, "-sample_" + word, file);
    input_lines lines(*this, "sample file");
    if (!lines.open(file)) fail("ERROR: The sample file [" + file + "] could not be opened.");

    // Appends the line the reader currently holds, so it must be called before the next read
    // replaces that line.
    auto copy_line = [&] {
        if (write_filtered) filtered.append(lines.text()).push_back('\n');
    };

    lines.next_any();
    copy_line();
    if (lines.size() < 2 || lines.field(0) != "ID_1" || lines.field(1) != "ID_2")
        fail("ERROR: The sample file [" + file +
             "] does not contain the correct header format. Please consult " + std::string(format_sample) +
             " and try again.");

    // Sexes matter only on chromosome X and only in the main diploid file of a panel; other calls
    // accept a file with no 'sex' column.
    const bool read_sexes = (chrx_haploid_males || chrx_all_diploid) && is_main_diploid;
    std::size_t sex_column = 0;
    if (read_sexes) {
        bool found = false;
        // The column is found by name, so it may stand anywhere in the header; the first one named
        // 'sex' wins.
        for (std::size_t i = 0; i < lines.size() && !found; ++i)
            if (lines.field(i) == "sex") {
                sex_column = i;
                found = true;
            }
        if (!found) fail("ERROR: There is no column named 'sex' in the sample file [" + file + "].");
    }

    lines.next_any();
    copy_line();
    // The size test comes first because the second header line may be shorter than the first, and
    // field() would then be asked for a column that is not there.
    if (read_sexes && (lines.size() <= sex_column || lines.field(sex_column) != "D"))
        fail("ERROR: The sample file column named 'sex' must have variable type 'D', for 'discrete "
             "covariate'. (line 2 of the sample file [" + file + "])");

    // Sexes and first-haplotype rows go to the genotype panel's slot.
    const std::size_t slot = panel == 2 ? 1 : 0;
    if (read_sexes) {
        // Both slots are made even when only one panel is read, since slot 1 must exist for Panel
        // 2 without Panel 1. An outer vector that already has two keeps what the other panel
        // stored.
        if (sex.size() < 2) sex.resize(2);
        if (hap_index.size() < 2) hap_index.resize(2);
    }
    int next_row = 0;
    long stored = 0;
    while (lines.next()) {
        if (lines.size() < 2)
            fail("ERROR: Line " + stringify(lines.line_number()) + " of the sample file [" + file +
                 "] has only one field; every entry needs an ID_1 and an ID_2.");
        const std::string id1 = lines.text_field(0), id2 = lines.text_field(1);
        // An inclusion list that is not empty keeps only the entries it names.
        const bool left_out = excluded.count(id1) || excluded.count(id2) ||
                              (!included.empty() && !included.count(id1) && !included.count(id2));
        // Pushed before the skip below, so mask[i] is true exactly when entry i of the file is
        // left out.
        mask.push_back(left_out);
        if (left_out) continue;
        ++stored;
        if (panel == 2) {
            copy_line();
            auto& ids = for_known_haps ? sample_ids_known_haps_g : sample_ids_g;
            ids[0].push_back(id1);
            ids[1].push_back(id2);
        }
        // Runs after the skip, so the sex value of an excluded entry is neither checked nor
        // counted.
        if (read_sexes) {
            if (lines.size() <= sex_column)
                fail("ERROR: Line " + stringify(lines.line_number()) + " of the sample file [" +
                     file + "] has no value in the column named 'sex'.");
            const std::string value = lines.text_field(sex_column);
            // Text that does not start with a number, such as "M", converts to 0 and is refused
            // below.
            const long s = std::strtol(value.c_str(), nullptr, 10);
            if (s == 1)
                ++n_haploid_inds[slot];
            else if (s == 2)
                ++n_diploid_inds[slot];
            else
                fail("ERROR: All sex indicators must be either '1' (male) or '2' (female): line " +
                     stringify(lines.line_number()) + " of the sample file [" + file + "] gives '" +
                     textio::printable(value) + "'.");
            sex[slot].push_back(static_cast<int>(s));
            // The first haplotype row of this entry: a male takes one row and a female two. Kept
            // sexes 1, 2, 1 give rows 0, 1, 3.
            hap_index[slot].push_back(next_row);
            next_row += s == 1 ? 1 : 2;
        }
    }

    // The mask also counts excluded entries, so this fails only on a file with no entries; a file
    // whose entries are all excluded passes with 0 stored.
    if (mask.empty())
        fail("ERROR: The sample file [" + file + "] lists no individuals after its two header lines.");
    if (write_filtered) {
        std::ofstream out(filtered_name, std::ios::out | std::ios::trunc | std::ios::binary);
        opened_output made;
        // Noted only once the file is open, so a failed open leaves nothing for remove() to
        // delete.
        if (out.is_open()) made.note(filtered_name);
        out << filtered;
        // Closing flushes the buffer, so a full disk may show only now; the stream is tested after
        // it. A failed open is caught by the same test.
        out.close();
        if (!out) {
            made.remove();  // a part of the list is no list
            fail("ERROR: Could not write the filtered sample file [" + filtered_name + "].");
        }
    }

    std::string report = " --read " + stringify(static_cast<long>(mask.size())) + " sample IDs";
    if (read_sexes)
        report += " (" + stringify(n_diploid_inds[slot]) + " females, " +
                  stringify(n_haploid_inds[slot]) + " males)";
    report += "\n --stored " + stringify(stored) + "/" + stringify(static_cast<long>(mask.size())) +
              " sample IDs\n";
    if (write_filtered) report += " --wrote filtered sample file [" + filtered_name + "]\n";
    say(report);
}

// Returns 1 for male, 2 for female, and 0 when no sex was stored for this rank.
int data::study_sex(std::size_t rank) const {
    if (sex.size() < 2 || rank >= sex[1].size()) return 0;
    return sex[1][rank];
}

// Gives the first haplotype row of the kept study entry at this rank. With haploid males the rows
// are uneven and come from hap_index: for sexes 1, 2, 1, rank 2 starts at row 3, where two rows
// per entry would give 4. Otherwise the row follows from the rank alone.
std::size_t data::study_hap_slot(std::size_t rank) const {
    if (chrx_haploid_males && hap_index.size() > 1 && rank < hap_index[1].size())
        return static_cast<std::size_t>(hap_index[1][rank]);
    return params.haploid_g ? rank : 2 * rank;
}
