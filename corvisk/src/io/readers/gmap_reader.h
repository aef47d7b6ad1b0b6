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

    // Reads the map (load) and logs it (report).
    void readGeneticMapFile(std::string filename);
    // Appends every map point of the file; stops the run on a malformed line,
    // naming the columns expected and those found, without logging anything
    // else. The driver reads the map this way before the genotypes.
    void load(const std::string& filename);
    // Stops the run unless the map holds at least 2 distinct positions.
    void check_distinct(const std::string& filename) const;
    // The lines that announce the map read from `filename` and its size.
    void report(const std::string& filename) const;
};
