/*
 * Stateless helpers on vectors and allele codes; only the random cut touches outside state,
 * drawing from putils. The genotype tests return 0 unless every code is 0 or 1. The item-copying
 * cut takes its index ranges from the recursive one, so both consume the same draws.
 */
#include "utils/autils.h"

#include "utils/putils.h"

#include <cmath>

namespace autils {

namespace {

// Index of the first element strictly above every earlier one and `best`.
template <typename T>
int argmax(const std::vector<T>& v, T best) {
    int index = 0;
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] > best) {
            best = v[i];
            index = (int)i;
        }
    return index;
}

}  // namespace

int max(const std::vector<double>& v) {
    return argmax(v, -1e300);
}

int max(const std::vector<int>& v) {
    return argmax(v, -1000000000);
}

namespace {

inline bool is_code(int a) {
    return a == 0 || a == 1;
}

}  // namespace

int checkDuo(int a1, int a2, int b1, int b2) {
    if (!is_code(a1) || !is_code(a2) || !is_code(b1) || !is_code(b2)) return 0;
    bool a_hom = a1 == a2, b_hom = b1 == b2;
    if (a_hom && b_hom && a1 != b1) return -1;
    if (!a_hom && b_hom) return 1;
    return 0;
}

int checkTrio(int p1, int p2, int q1, int q2, int c1, int c2) {
    // Must come first: c1 and c2 index the two-element arrays below.
    if (!is_code(p1) || !is_code(p2) || !is_code(q1) || !is_code(q2) || !is_code(c1) || !is_code(c2))
        return 0;
    bool p_has[2] = {p1 == 0 || p2 == 0, p1 == 1 || p2 == 1};
    bool q_has[2] = {q1 == 0 || q2 == 0, q1 == 1 || q2 == 1};
    bool consistent = (p_has[c1] && q_has[c2]) || (p_has[c2] && q_has[c1]);
    if (!consistent) return -1;
    int het_parents = (p1 != p2) + (q1 != q2);
    if (c1 == c2) return het_parents;
    // Two heterozygous parents could each have passed either allele. With one, the other settles
    // it: for 0/1, 1/1 and child 0/1, q gave 1, so p gave 0, and the result is 1.
    if (het_parents == 2) return 0;
    return het_parents;
}

void findUniqueSet(const std::vector<bool>& B, std::vector<int>& out) {
    out.clear();
    for (size_t i = 0; i < B.size(); i++)
        if (B[i]) out.push_back((int)i);
}

namespace {

// Cuts items [a, b) depth first: the draw for this cut, then the left part's
// draws, then the right part's.
void decomposeRange(int min, int a, int b, std::vector<std::pair<int, int>>& runs) {
    const int N = b - a;
    if (N < 2 * min || N == 2) {
        runs.emplace_back(a, b - 1);
        return;
    }
    const int x = (int)std::floor(putils::getRandom() * (N - 2 * min));
    const int c = min + x;
    // With min 4, 10 items and a draw of 0.6, x is 1 and c is 5: the parts [0, 6) and [4, 10)
    // share items 4 and 5. Since min is at least 2, both are shorter than the whole, so the
    // recursion ends.
    decomposeRange(min, a, a + c + 1, runs);
    decomposeRange(min, a + c - 1, b, runs);
}

}  // namespace

void decompose(int min, int n, std::vector<std::pair<int, int>>& runs) {
    decomposeRange(min < 2 ? 2 : min, 0, n, runs);
}

void decompose(int min, std::vector<std::vector<int>>& items,
               std::vector<std::vector<std::vector<int>>>& runs) {
    std::vector<std::pair<int, int>> ranges;
    decompose(min, (int)items.size(), ranges);
    // The ranges are inclusive, hence the + 1; an empty list gives (0, -1), so one empty run.
    for (const std::pair<int, int>& r : ranges)
        runs.emplace_back(items.begin() + r.first, items.begin() + r.second + 1);
}

}  // namespace autils
