// Where the program's messages send the reader: sections of the README and
// of the file-format page that ship with the program (fixed text; nothing is
// fetched).
#pragma once

// The program's options.
inline constexpr const char* readme_veltrane2 = "README.md#veltrane2";
inline constexpr const char* options_reference_veltrane2 = "docs/options-veltrane2.md";
// Every file the programs read and write.
inline constexpr const char* file_formats = "docs/file-formats.md";
// The imputed genotypes, with -pgs and -pgs_miss.
inline constexpr const char* readme_imputed_genotypes = "README.md#imputed-genotypes";
// The accuracy block of the run summary.
inline constexpr const char* readme_accuracy_assessment = "README.md#imputation-accuracy-assessment";
// The input formats.
inline constexpr const char* format_gen = "docs/file-formats.md#gen-genotype-probabilities";
inline constexpr const char* format_sample = "docs/file-formats.md#sample";
inline constexpr const char* format_hap_legend = "docs/file-formats.md#reference-hap-and-legend";
inline constexpr const char* format_haps = "docs/file-formats.md#haps-phased-haplotypes";
inline constexpr const char* format_map = "docs/file-formats.md#genetic-map";
inline constexpr const char* format_hap_sample = "docs/file-formats.md#veltrane2-hap-sample-files";
