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

    filter_reader();
    ~filter_reader();

    void initialise(int from, int to);
    // Position lists: the leading integer of each line. ID lists: each whole
    // line, exactly as read.
    void readSnpIncludeList(std::string file);
    void readSnpExcludeList(std::string file);
    void readIndIncludeList(std::string file);
    void readIndExcludeList(std::string file);

    bool checkSnp(int pos);
    bool checkInd(std::string id);
};
