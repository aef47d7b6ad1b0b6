#include "io/readers/gmap_reader.h"

#include "io/readers/input_fields.h"
#include "utils/ifile.h"
#include "utils/lfile.h"
#include "utils/sutils.h"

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
        // Data line i (from 0) is line i + 2 of the file.
        const long n = i + 2;
        int count = sutils::tokenize(line, tokens);
        if (count != 3)
            LOG.error("Parsing line " + sutils::int2str(i) + " : incorrect number of columns, observed: " +
                      sutils::int2str(count) + " expected: 3" + input_fields::at_line(filename, n));
        int pos = input_fields::position(input_fields::token_of(tokens[0]), filename, n, 1);
        double cm = input_fields::number(input_fields::token_of(tokens[2]), filename, n, 3);
        if (pos < prev_pos || cm < prev_cm)
            LOG.error("Wrong order in your genetic map file " + sutils::int2str(prev_pos) + "bp / " +
                      sutils::double2str(prev_cm, 5) + "cM > " + sutils::int2str(pos) + "bp / " +
                      sutils::double2str(cm, 5) + "cM" + input_fields::at_line(filename, n));
        vec_pos.push_back(pos);
        vec_cm.push_back(cm);
        prev_pos = pos;
        prev_cm = cm;
        i++;
    }
    fd.close();
    LOG.println("  * " + sutils::int2str(i) + " genetic positions found");
}
