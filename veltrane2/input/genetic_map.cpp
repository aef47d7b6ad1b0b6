// The genetic map: reading the stretch of a HapMap-format map that covers the
// analysis region (with one point on each side of it), and converting
// base-pair positions to scaled genetic positions.
#include <algorithm>
#include <cstdio>

#include "data.h"
#include "documentation.h"
#include "input/file_names.h"
#include "input/input_checks.h"
#include "input/input_lines.h"
#include "vcf_input.hpp"

namespace {

std::string fixed10(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10f", value);
    return text;
}

}  // namespace

void data::read_genetic_map() {
    const std::string& name = params.m;
    // Every run reads a map: without "-m" the name is "NULL".
    if (name == "NULL")
        fail("ERROR: The -m option is required: give the genetic map file of the region (" +
             std::string(format_map) + ").");
    say("\n-reading genetic map from -m file\n --filename=[" + name + "]\n");
    expect_input_file(*this, "-m", name);
    input_lines map(*this, "genetic map file");
    if (!map.open(name)) fail("ERROR: The genetic map file [" + name + "] could not be opened.");

    map.next_any();  // the header: three names, whatever they say
    if (map.size() != 3)
        fail("ERROR: The genetic map file [" + name +
             "] does not conform to the required three-column format. Please review " +
             std::string(format_map) + " and try again.");
    // A map written without its header loses its first point to it.
    double ignored = 0;
    if (parse_number(map.field(0), ignored) && parse_number(map.field(1), ignored) &&
        parse_number(map.field(2), ignored))
        warning("WARNING: The first line of the genetic map file [" + name + "] is made of numbers (" +
                map.text_field(0) + " " + map.text_field(1) + " " + map.text_field(2) +
                "); it is read as the file's header line, so the point it holds is not used.");

    const double scale = 0.04 * reading.effective_ne;
    long previous = -1;
    double previous_cm = -1.0;
    bool before_region = true;
    long inside = 0, points = 0;
    map_pos.clear();
    map_gen.clear();
    while (map.next()) {
        // Fields after the third (a chromosome, a note) are not read.
        if (map.size() < 3) map.expect_fields(3);
        const long position = map.whole_number(0);
        const double cm = map.number(2);  // the rate (field 2) is not used
        ++points;
        // Checked before the order, whose test starts from -1: a negative
        // first position is no fall from an earlier line.
        if (position < 0)
            fail("ERROR: Line " + stringify(map.line_number()) + " of the genetic map file [" + name +
                 "] has the physical position " + stringify(position) +
                 " (first column), which is negative; base-pair positions are 0 or more.");
        if (position <= previous)
            fail("ERROR: The physical positions in the genetic map file (first column) are not "
                 "strictly increasing and unique, as seen from consecutive positions " +
                 stringify(previous) + " and " + stringify(position) + ". (line " +
                 stringify(map.line_number()) + " of the genetic map file [" + name + "])" +
                 (position < previous ? std::string(" ") + positions_falling_back : std::string()));
        // Only differences matter: the first point may lie anywhere, below
        // 0 cM too (-1 above is no point of the file).
        if (points > 1 && cm - previous_cm < -1e-10)
            fail("ERROR: The genetic map positions in the genetic map file (third column) fall from " +
                 fixed10(previous_cm) + " to " + fixed10(cm) +
                 " between consecutive points; they must be never decreasing. (line " +
                 stringify(map.line_number()) + " of the genetic map file [" + name + "])");
        if (position >= region_start) {
            if (before_region) {
                // The last point before the region anchors the interpolation.
                before_region = false;
                if (previous != -1) {
                    map_pos.push_back(previous);
                    map_gen.push_back(previous_cm * scale);
                }
            }
            if (position <= region_end) ++inside;
            map_pos.push_back(position);
            map_gen.push_back(0.04 * cm * reading.effective_ne);
        }
        previous = position;
        previous_cm = cm;
        if (position > region_end) break;
    }
    if (points == 0) fail("ERROR: The genetic map file [" + name + "] has no data lines.");
    // Reading stops past the region; a second point may lie beyond it.
    if (points == 1 && !map.next())
        fail("ERROR: The genetic map file [" + name +
             "] holds 1 point after its header line; a genetic map needs at least 2 points to give "
             "recombination rates.");
    // Genetic positions are interpolated between map points; a map that
    // ends before the region, or starts beyond it, gives no rates there.
    const std::string region = " the analysis region with its buffer (" + stringify(region_start) + " to " +
                               stringify(region_end) + ")";
    if (map_pos.empty())
        warning("WARNING: The genetic map file [" + name + "] ends at position " + stringify(previous) +
                ", before" + region + " begins: every site gets the same genetic position, so the model sees no "
                "recombination in the region.");
    else if (map_pos.front() > region_end)
        warning("WARNING: The genetic map file [" + name + "] starts at position " + stringify(map_pos.front()) +
                ", beyond" + region + ": genetic positions in the region are extrapolated from that point at "
                "1 cM per Mb.");
    say(" --read " + stringify(inside) + " SNPs in the analysis interval+buffer region\n");
}

double data::phys2gen(long position) const {
    const std::size_t n = map_pos.size();
    if (n == 0) return 0.0;
    // chrX scaling applies here whether or not the pseudo-autosomal flag is set.
    const double ne = params.chrX ? params.Ne * 0.75 : params.Ne;
    if (position < map_pos[0])
        return map_gen[0] - 4e-8 * ne * static_cast<double>(map_pos[0] - position);
    // The last map point at or before the position.
    const std::size_t i =
        static_cast<std::size_t>(std::upper_bound(map_pos.begin(), map_pos.end(), position) -
                                 map_pos.begin()) -
        1;
    if (i == n - 1) return map_gen[i] + 4e-8 * ne * static_cast<double>(position - map_pos[i]);
    return map_gen[i] + static_cast<double>(position - map_pos[i]) /
                            static_cast<double>(map_pos[i + 1] - map_pos[i]) *
                            (map_gen[i + 1] - map_gen[i]);
}
