// Genetic map in HapMap format: a header line, then one line per map point
// with a position (bp), a rate (ignored) and a genetic position (cM).
// Positions and genetic positions must not decrease.
#pragma once

#include <string>
#include <vector>

class gmap_reader {
public:
    std::vector<int> vec_pos;
    std::vector<double> vec_cm;

    gmap_reader();
    ~gmap_reader();

    // Appends every map point of the file; stops the run on a malformed line.
    void readGeneticMapFile(std::string filename);
};
