// Which variants and individuals take part in a run: a physical-position
// window [from, to) and the lists of variants and individuals to include or
// exclude. Exclusion wins over inclusion; an empty include list restricts
// nothing.
#pragma once

#include <set>
#include <string>

class filter_reader {
public:
    std::set<std::string> excl_ind;
    std::set<std::string> incl_ind;
    std::set<int> excl_snp;
    std::set<int> incl_snp;
    int from;
    int to;
    // How many of the variants or individuals offered to checkSnp and
    // checkInd each list named (kept or not), and the files of the lists.
    long excl_ind_met, incl_ind_met, excl_snp_met, incl_snp_met;
    std::string excl_ind_file, incl_ind_file, excl_snp_file, incl_snp_file;

    filter_reader();
    ~filter_reader();

    void initialise(int from, int to);
    // One entry per line: its first word, words being separated by blanks,
    // tabs and carriage returns; the rest of the line is ignored and blank
    // lines are skipped. Position lists: the leading integer of that word.
    // ID lists: the word.
    void readSnpIncludeList(std::string file);
    void readSnpExcludeList(std::string file);
    void readIndIncludeList(std::string file);
    void readIndExcludeList(std::string file);

    bool checkSnp(int pos);
    bool checkInd(std::string id);

    // Once the main panel is read, with `n_kept` variants (individuals) kept
    // from `input`, the name of its file in brackets: the run stops when a
    // list leaves nothing to phase, naming the list; an exclusion list of
    // variants that names none of them draws a warning.
    void check_snp_lists(const std::string& input, int n_kept);
    void check_ind_lists(const std::string& input, int n_kept);
    // Once every input is read (`inputs`: their files, in brackets): an
    // exclusion list of individuals that names none of them draws a warning.
    void warn_unmet_ind_list(const std::string& inputs);
};
