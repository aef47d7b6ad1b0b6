// Strand files: per position, the strand on which a panel writes its allele
// labels. A position listed "-" has its labels complemented before the
// panel's sites are matched, so that every panel speaks of the forward
// strand. The study panel is aligned once its sites are all read; the
// reference readers apply the map to each record themselves
// (apply_strand_map) and this step only reports their counts.
#include "data.h"
#include "input/file_names.h"
#include "input/input_lines.h"

namespace {

const char* strand_suffix(int panel) {
    switch (panel) {
        case 2: return "_g";
        case 1: return "_g_ref";
        default: return "_h";
    }
}

}  // namespace

void data::read_strand_file(const std::string& file, int panel, std::map<long, std::string>& map) {
    const std::string suffix = strand_suffix(panel);
    say("\n-reading strand info for Panel " + stringify(panel) + " from -strand" + suffix +
        " file\n --filename=[" + file + "]\n");
    expect_input_file(*this, "-strand" + suffix, file);
    input_lines lines(*this, "strand file");
    if (!lines.open(file)) fail("ERROR: The strand file [" + file + "] could not be opened.");
    reading.strand_found = reading.strand_flipped = 0;

    // A line without a position and a label (a header, say) lists nothing.
    long inside = 0;
    while (lines.next()) {
        long position = 0;
        if (lines.size() < 2 || !parse_whole_number(lines.field(0), position)) continue;
        if (position < region_start || position > region_end) continue;
        ++inside;
        map.emplace(position, lines.text_field(1));  // the first line of a position counts
    }
    say(" --read strand info for " + stringify(inside) + " SNPs in the analysis region\n");
}

void data::align_panel_strand(int panel) {
    if (panel == 2) {
        reading.strand_found = reading.strand_flipped = 0;
        for (auto& [position, s] : snps) apply_strand_map(s.p2_a0, s.p2_a1, s.p2_strand, position);
    }
    say("\n-using -strand" + std::string(strand_suffix(panel)) + " file to align Panel " +
        stringify(panel) + " allele labels\n --flipped strand at " + stringify(reading.strand_flipped) +
        " out of " + stringify(reading.strand_found) + " SNPs\n");
}
