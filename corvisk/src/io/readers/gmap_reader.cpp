#include "io/readers/gmap_reader.h"

#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

#include <cstdlib>

gmap_reader::gmap_reader() {}

gmap_reader::~gmap_reader() {}

void gmap_reader::readGeneticMapFile(std::string filename) {
    LOG.println("\nReading genetic map in [" + filename + "]");
    ifile fd(filename);
    std::string line;
    std::vector<std::string> tokens;
    getline(fd, line);
    int prev_pos = -1;
    double prev_cm = -1.0;
    int i = 0;
    while (getline(fd, line)) {
        int count = sutils::tokenize(line, tokens);
        if (count != 3)
            LOG.error("Parsing line " + sutils::int2str(i) + " : incorrect number of columns, observed: " +
                      sutils::int2str(count) + " expected: 3");
        int pos = (int)strtol(tokens[0].c_str(), nullptr, 10);
        double cm = strtod(tokens[2].c_str(), nullptr);
        if (pos < prev_pos || cm < prev_cm)
            LOG.error("Wrong order in your genetic map file " + sutils::int2str(prev_pos) + "bp / " +
                      sutils::double2str(prev_cm, 5) + "cM > " + sutils::int2str(pos) + "bp / " +
                      sutils::double2str(cm, 5) + "cM");
        vec_pos.push_back(pos);
        vec_cm.push_back(cm);
        prev_pos = pos;
        prev_cm = cm;
        i++;
    }
    fd.close();
    LOG.println("  * " + sutils::int2str(i) + " genetic positions found");
}
