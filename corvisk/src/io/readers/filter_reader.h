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
    // How many variants checkSnp was offered, how many of them lay inside
    // the window, and how many of those the inclusion list named.
    long snp_met, window_snp_met, incl_window_met;
    std::string excl_ind_file, incl_ind_file, excl_snp_file, incl_snp_file;

    filter_reader();
    ~filter_reader();

    void initialise(int from, int to);
    // One entry per line: its first word, words being separated by blanks,
    // tabs and carriage returns; the rest of the line is ignored and blank
    // lines are skipped. Position lists: the word, a whole number from 0 to
    // 2147483647 (any other word stops the run, naming it). ID lists: the
    // word. An empty list, or one of blank lines only, draws a warning.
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
    // Once the reference sample list `samples` is read, when the lists of
    // individuals (which apply to the reference panel too) kept none of its
    // individuals: a warning names the list that did it. `incl_before` and
    // `excl_before`: incl_ind_met and excl_ind_met before the list was read.
    void warn_no_reference(const std::string& samples, long incl_before, long excl_before);
};
