#include "io/checker/file_checks.h"

#include "utils/futils.h"
#include "utils/lfile.h"

#include "path_checks.hpp"
#include "vcf_input.hpp"

namespace file_checks {

void input_file(const std::string& file) {
    // A directory opens for reading, and its first read fails.
    if (paths::is_directory(file)) LOG.error(file + " is a directory, not a file: check the name of the input file");
    if (!futils::isFile(file))
        LOG.error(file + " is impossible to open, check file existence or reading permissions");
}

void not_vcf(const std::string& file) {
    if (paths::starts_as_vcf(file))
        LOG.error(file + " is a VCF file (its first line starts with ##fileformat=VCF); corvisk reads PLINK "
                  "BED/BIM/FAM or GEN/SAMPLE genotypes, HAP/LEGEND/SAMPLE reference panels and a genetic map, not "
                  "VCF: convert it first as " + std::string(vcf_recipe_page) + " shows");
}

}  // namespace file_checks
