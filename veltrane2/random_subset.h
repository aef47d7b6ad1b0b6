// Random subsets of a range of integers for the choice of copying states:
// a partial shuffle that draws M distinct values, and an in-place ascending
// sort of the drawn values. Every draw is one value of the process-wide
// generator (Random::RNG), so a fixed seed gives the same subsets.
#pragma once

#include <vector>

class RandomPermutation2 {
public:
    // Writes into p[0 .. M-1] M distinct values drawn uniformly without
    // replacement from start + i, i = 0 .. N-1, leaving out the offsets i
    // equal to immune1 or immune2 (-1 leaves nothing out). Takes exactly M
    // draws. Throws Logic_error ("Newran: N - n_immune < M in
    // RandomPermutation2") when fewer than M values remain.
    void Next(int N, int M, int* p, int start, int immune1, int immune2);

private:
    // The candidates of the shuffle; kept between calls so that a call does
    // not allocate once the largest range has been seen.
    std::vector<int> candidates_;
};

class RandomCombination2 : public RandomPermutation2 {
public:
    // Sorts p[0 .. n-1] ascending in place (Shell sort); takes no draw.
    static void SortAscending(int n, int* p);
};
