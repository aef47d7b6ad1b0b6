#include "parameters.hpp"

#include "error.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

double to_double(const char* s) { return std::strtod(s, nullptr); }
int32_t to_int(const char* s) { return static_cast<int32_t>(std::strtol(s, nullptr, 10)); }

// The value word(s) of the option at argv[i]; ends the run when missing.
const char* value(int argc, const char* const* argv, int i, int offset = 1) {
    if (i + offset >= argc) {
        const char* need = std::strcmp(argv[i], "-int") == 0 ? "two values" : "a value";
        stop(std::string("ERROR : the option ") + argv[i] + " needs " + need);
    }
    return argv[i + offset];
}

bool same_file(const std::string& a, const std::string& b) {
    if (a == "NULL" || b == "NULL") return false;
    if (a == b) return true;
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

void scan_command_line(int argc, const char* const* argv, parameters& p) {
    for (int i = 0; i < argc; ++i) {
        const char* w = argv[i];
        if (w[0] != '-') continue;
        std::string o(w);
        if (o == "-h") p.ref_hap_file = value(argc, argv, i);
        else if (o == "-l") p.legend_file = value(argc, argv, i);
        else if (o == "-g") p.study_haps_file = value(argc, argv, i);
        else if (o == "-m") p.map_file = value(argc, argv, i);
        else if (o == "-strand") p.strand_file = value(argc, argv, i);
        else if (o == "-s") p.sample_file = value(argc, argv, i);
        else if (o == "-include") { p.include_file = value(argc, argv, i); p.include_mode = 1; }
        else if (o == "-include_new") { p.include_file = value(argc, argv, i); p.include_mode = 2; }
        else if (o == "-o") p.out_prefix = value(argc, argv, i);
        else if (o == "-d") p.debug_file = value(argc, argv, i);
        else if (o == "-d2") p.debug_file2 = value(argc, argv, i);
        else if (o == "-o_gz") p.o_gz = true;
        else if (o == "-xv") { p.xv = true; p.snp_blocks = true; }
        else if (o == "-out_included_only") p.out_included_only = true;
        else if (o == "-detail") p.detail = true;
        else if (o == "-cp") p.cp = true;
        else if (o == "-debug") p.debug = to_int(value(argc, argv, i));
        else if (o == "-maf_align") p.maf_align = true;
        else if (o == "-no_maf_align") p.maf_align = false;
        else if (o == "-nowarn") p.warn = false;
        else if (o == "-outhaps") p.outhaps = true;
        else if (o == "-outped") p.outped = true;
        else if (o == "-outphase") p.outphase = true;
        else if (o == "-chrX") p.chrX = true;
        else if (o == "-no_gen") p.no_gen = true;
        else if (o == "-maxhap") p.maxhap = true;
        else if (o == "-maxgen") p.maxgen = true;
        else if (o == "-chr") p.chr = to_int(value(argc, argv, i));
        else if (o == "-int") {
            p.int_start = to_double(value(argc, argv, i, 1));
            p.int_end = to_double(value(argc, argv, i, 2));
        }
        else if (o == "-buffer") p.buffer = static_cast<double>(to_int(value(argc, argv, i)));
        else if (o == "-snp_blocks") p.snp_blocks = true;
        else if (o == "-flip") p.flip = false;
        else if (o == "-approxF") p.approxF = false;
        else if (o == "-epsilon") p.epsilon = to_double(value(argc, argv, i));
        else if (o == "-block_rec") p.block_rec = static_cast<float>(to_double(value(argc, argv, i)));
        else if (o == "-jumplim") p.jumplim = to_double(value(argc, argv, i));
        else if (o == "-nind") p.nind = to_int(value(argc, argv, i));
        else if (o == "-Ne") p.Ne = static_cast<float>(to_double(value(argc, argv, i)));
        else if (o == "-theta") p.theta = static_cast<float>(to_double(value(argc, argv, i)));
    }
}

bool check_option(const std::string& name, int argc, const char* const* argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i][0] == '-' && name == argv[i]) return true;
    return false;
}

void check_file(const std::string& path, const std::string& label) {
    if (path == "NULL") return;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return;
    throw run_error("\nERROR: The " + label + " file you provided [" + path +
                    "] does not exist. Please check the file, and try again.\n\n");
}

void check_start_up(const parameters& p, int argc, const char* const* argv) {
    if (!check_option("-maf_align", argc, argv) && !check_option("-no_maf_align", argc, argv))
        stop("ERROR : you must supply either -maf_align or -no_maf_align");
    if (!check_option("-int", argc, argv)) stop("ERROR : you must supply the -int option");
    check_file(p.ref_hap_file, "-h");
    check_file(p.legend_file, "-l");
    check_file(p.study_haps_file, "-g");
    check_file(p.map_file, "-m");
    check_file(p.sample_file, "-s");
    check_file(p.include_file, "-include");
    if (p.epsilon != -1 && !(p.epsilon > 0))
        stop("ERROR : the -epsilon value must be above 0 (or -1, which turns it off)");
    const std::string* inputs[] = {&p.ref_hap_file, &p.legend_file, &p.study_haps_file, &p.map_file,
                                   &p.sample_file,  &p.strand_file, &p.include_file};
    const std::pair<const char*, const std::string*> debug_files[] = {{"-d", &p.debug_file},
                                                                      {"-d2", &p.debug_file2}};
    for (const auto& d : debug_files)
        for (const std::string* in : inputs)
            if (same_file(*d.second, *in))
                stop(std::string("ERROR : the ") + d.first + " file [" + *d.second +
                     "] is one of the input files; choose another name");
}
