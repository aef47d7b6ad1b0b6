// All variants of a run, in input order and by physical position. The set
// owns its variants.
#pragma once

#include "containers/snp.h"

#include <map>
#include <vector>

class snp_set {
public:
    std::vector<snp*> vec_snp;          // input order
    std::multimap<int, snp*> map_snp;  // by position; equal positions keep input order

    snp_set();
    ~snp_set();
    snp_set(const snp_set&) = delete;
    snp_set& operator=(const snp_set&) = delete;

    int size();
    snp* getByIndex(int i);
    // Appends s and takes ownership.
    void put(snp* s);
    // All variants at exactly bp, in input order.
    std::vector<snp*> getByPos(int bp);
    // idx := rank in input order, then fill() on every variant.
    void indexing();
    std::vector<int> getIndexes();

    // Gives every variant at a map position that position's genetic position;
    // returns the number of assignments.
    int setCentiMorgan(std::vector<int>& pos, std::vector<double>& cm);
    // Fills the genetic position of every variant that is not on a map point
    // (those setCentiMorgan set, whatever their sign) by linear
    // interpolation between map points, or by extrapolation with the map's
    // average rate outside it, then
    // shifts all values up when the first one is negative. Returns the number
    // filled. The map must have at least two distinct positions for the
    // extrapolation to have a slope; without one, the slope is taken as 0.
    int interpolateCentiMorgan(std::vector<int>& pos, std::vector<double>& cm);
    // Random window boundaries over the variants for windows of about `size`
    // bp: out[0] = 0, out[n] = number of variants; returns n. Every window
    // holds at least 2 variants whenever the set has 2 or more.
    int rpartition(double size, std::vector<int>& out);
};
