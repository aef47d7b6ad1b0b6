/*
 * Keeps one variant's labels and settles, by exact string comparison, which code a label or a pair
 * of labels has.
 */
#include "containers/snp.h"

#include "utils/sutils.h"

snp::snp(int _bp, std::string _A, std::string _B)
    : id(sutils::int2str(_bp)), A(std::move(_A)), B(std::move(_B)), cm(-1.0), bp(_bp), idx(-1), in_ref(false) {}

snp::snp(snp* other)
    : id(other->id), A(other->A), B(other->B), cm(other->cm), bp(other->bp), idx(-1), in_ref(false) {}

bool snp::isSNP() {
    return A.size() == 1 && B.size() == 1 && A != B;
}

void snp::fill() {
    if (B.empty()) B = A;
}

std::string snp::get(bool b) {
    return b ? B : A;
}

void snp::flip() {
    std::swap(A, B);
}

// Starting from two empty labels, "A" then "G" return 0 and 1, and a later "T" returns -1.
int snp::put(std::string& label) {
    if (A.empty()) A = label;
    if (label == A) return 0;
    if (B.empty()) B = label;
    if (label == B) return 1;
    return -1;
}

int snp::strand(std::string& a, std::string& b) {
    if (A != B) {
        // A row that repeats one label is matched on that label alone.
        if (a == b) {
            if (a == A) return 0;
            if (a == B) return 1;
            return -1;
        }
        if (a == A && b == B) return 0;
        if (a == B && b == A) return 1;
        return -1;
    }
    // With a single known label "A", the row "A", "G" gives 0 and "G", "A" gives 1.
    if (a == b) return a == A ? 0 : -1;
    if (a == A) return 0;
    if (b == A) return 1;
    return -1;
}
