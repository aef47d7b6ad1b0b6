// SNP and sample identifier lists: one identifier per line (the first field;
// the rest of the line is ignored), stored as a set.
#include "data.h"
#include "input/file_names.h"
#include "input/input_lines.h"

namespace {

// Any code other than 0 to 2 gets an empty suffix. read_snp_list depends on this for panel -1,
// whose option becomes plain "-include_snps", while panel 2 gives "-exclude_snps_g".
const char* panel_suffix(int panel) {
    switch (panel) {
        case 2: return "_g";
        case 1: return "_g_ref";
        case 0: return "_h";
        default: return "";
    }
}

// `kind` is "SNP" or "sample"; `option` the option that names the file.
void read_id_list(data& run, const std::string& file, std::set<std::string>& ids, int panel,
                         bool inclusion, const std::string& kind, const std::string& option) {
    const std::string word = inclusion ? "in" : "ex";
    run.say("\n-reading " + kind + " " + word + "clusion list for Panel " + run.stringify(panel) +
            " from " + option + " file\n --filename=[" + file + "]\n");
    expect_input_file(run, option, file);
    // Cleared before reading, so the set ends up with this file's identifiers only; a second call
    // with the same set replaces its content.
    ids.clear();
    input_lines list(run, kind + " " + word + "clusion file");
    if (!list.open(file))
        run.fail("ERROR: The " + kind + " " + word + "clusion file [" + file + "] could not be opened.");
    while (list.next()) ids.insert(list.text_field(0));
    // The size of the set, not the number of lines: four lines with one repeated identifier report
    // 3.
    run.say(" --read " + run.stringify(static_cast<long>(ids.size())) + " " + kind + " IDs\n");
}

}  // namespace

void data::read_snp_list(const std::string& file, std::set<std::string>& ids, int panel) {
    if (panel < -1 || panel > 2)
        fail("ERROR: Panel code [" + stringify(panel) + "] for a SNP list is not valid.");
    // The code alone picks the direction: -1 is the one inclusion list, 0 to 2 the exclusion list
    // of that panel.
    const bool inclusion = panel == -1;
    const std::string option =
        std::string("-") + (inclusion ? "in" : "ex") + "clude_snps" + panel_suffix(panel);
    read_id_list(*this, file, ids, panel, inclusion, "SNP", option);
}

void data::read_sample_inclusion_exclusion_list(const std::string& file, std::set<std::string>& ids,
                                                int panel, bool inclusion) {
    // Unlike for SNP lists, -1 is refused: `inclusion` carries the direction here, and the suffix
    // needs a real panel.
    if (panel < 0 || panel > 2)
        fail("ERROR: Panel code [" + stringify(panel) + "] for a sample list is not valid.");
    const std::string option = std::string("-") + (inclusion ? "in" : "ex") + "clude_samples" +
                               panel_suffix(panel);
    read_id_list(*this, file, ids, panel, inclusion, "sample", option);
}
