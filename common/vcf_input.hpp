// VCF files given where one of the programs' own text formats is expected:
// the readers recognise them by their first line and send the user to the
// conversion recipes.
#pragma once

#include <string_view>

// Whether `line` starts as the first line of a VCF file does.
inline bool looks_like_vcf(std::string_view line) { return line.substr(0, 16) == "##fileformat=VCF"; }

// Added to a message about positions that go back: a file converted from a
// VCF of several chromosomes starts again at a low position where the next
// chromosome begins.
inline constexpr const char* positions_falling_back =
    "(positions that fall back may mean that the file holds more than one chromosome: convert one chromosome per "
    "file, as docs/vcf.md shows)";

// The page, relative to the repository root, with the commands that convert
// VCF files to the programs' inputs and their outputs back.
inline constexpr const char* vcf_recipe_page = "docs/vcf.md";
