// Array helpers: argmax, Mendel-consistency tests and the random cut of a list
// into overlapping runs.
#pragma once

#include <utility>
#include <vector>

namespace autils {

// Index of the first largest element (0 for an empty vector, or when no
// element is above -1e300).
int max(const std::vector<double>& v);
// The same for ints, starting from -1000000000.
int max(const std::vector<int>& v);

// Allele codes of two individuals: -1 when they share no allele, 1 when the
// first is heterozygous and the second homozygous, else 0 (also 0 when a code
// is neither 0 nor 1).
int checkDuo(int a1, int a2, int b1, int b2);
// Allele codes of two parents (p, q) and their child (c): -1 on a Mendel
// inconsistency, else the number of parents whose transmitted allele the trio
// determines; 0 when a code is neither 0 nor 1.
int checkTrio(int p1, int p2, int q1, int q2, int c1, int c2);

// out = the indices i with B[i] set, in increasing order.
void findUniqueSet(const std::vector<bool>& B, std::vector<int>& out);

// Random recursive cut of `items` into runs of min + 1 to 2 min - 1 items
// (a list shorter than 2 min, or of two items, stays whole); consecutive runs
// share two items. One draw from the shared generator per cut, depth first.
// A `min` below 2 is taken as 2, since smaller values would never shorten a
// list of three items.
void decompose(int min, std::vector<std::vector<int>>& items,
               std::vector<std::vector<std::vector<int>>>& runs);
// The same cut (the same draws) of a list of n items, as the index ranges
// [first, last] of the runs appended to `runs`, in order; copies nothing.
void decompose(int min, int n, std::vector<std::pair<int, int>>& runs);

}  // namespace autils
