// Bit-packed copies of the current haplotypes of the three panels, for the
// mismatch counts of the informed choice of copying states: one bit per site
// of the table (set when the allele is not 0), each haplotype a contiguous
// row of 64-bit words, so that a count is a popcount of (a ^ b) & mask. The
// diploid forward sweeps read their states' alleles at the study sites from
// the same copies where those rows are exact (study_row_exact).
//
// The copies follow the haplotypes the MCMC rewrites: the informed chooser
// packs the whole panels the first time it needs them (or after
// invalidate()); every chooser remembers the rows of the unit it chooses
// for, which are the rows the update after it rewrites, and the next
// informed choice re-reads them in its pass over the sites.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class data;
struct snp;

class packed_haplotypes {
public:
    // Whether the copies have the shape of the run's current table and
    // panels (and have been built since the last invalidate()).
    bool current(const data& run) const;
    // Packs every row of every panel.
    void build(data& run);
    // Forces the next build; for whatever rewrites haplotypes in bulk.
    void invalidate() { built_ = false; }

    std::size_t words() const { return words_; }
    const std::uint64_t* row(int panel, std::size_t r) const {
        return bits_[static_cast<std::size_t>(panel)].data() + r * words_;
    }

    // A second copy over the study sites only (type 2 and above, which all
    // the sites an update of the study panel compares are): bit x is the
    // x-th such site in table order. A count over them reads a tenth of the
    // words on a panel typed at a few percent of its sites. Kept only for a
    // build on the frozen table (has_site_summary()).
    static constexpr int study_type = 2;
    std::size_t study_words() const { return study_words_; }
    const std::uint64_t* study_row(int panel, std::size_t r) const {
        return study_bits_[static_cast<std::size_t>(panel)].data() + r * study_words_;
    }
    // The study-site rank of site k, or -1 where it is of a lower type.
    long study_rank(std::size_t k) const { return study_rank_[k]; }
    // Whether row r of `panel` has in its study-site copy its alleles as
    // they stand, each bit that of an allele 1: there is a study-site copy,
    // the row has not been remembered since its last re-read (a remembered
    // row may have been rewritten), and it held no code above 1 at a study
    // site when it was read (its bit would say 1 for that code).
    bool study_row_exact(int panel, std::size_t r) const;

    // A row the MCMC may rewrite before the next choice: re-read at the
    // next pass over the sites (refresh_site). Ignored before a build.
    void remember(int panel, long r);
    // During a pass: site k (table order) re-read for the remembered rows.
    void refresh_site(const snp& s, std::size_t k);
    // Prefetches the bytes refresh_site will read at s (its row heads
    // fetched already).
    void prefetch_rows(const snp& s) const;
    // After a pass: forgets the re-read rows.
    void forget_rows() {
        pending_.clear();
        pending_panels_ = 0;
    }

    // What the build saw of each site (table order), so that a pass can
    // pass over the sites it has nothing to do at without reading their
    // records (several kilobytes apart, a memory and page miss each): the
    // site type, and whether panel p holds rows there (bit p). Both are
    // fixed once the table is frozen; empty when the build was on the
    // table as read.
    bool has_site_summary() const { return !site_type_.empty(); }
    int site_type(std::size_t k) const { return site_type_[k]; }
    // Where the frozen table keeps site k's alleles (a build with a site
    // summary only): the table's rows keep their storage once frozen, so a
    // pass can read the alleles, and re-read the remembered rows, without
    // the site record (several kilobytes from the next).
    struct site_alleles {
        const std::uint8_t* head[3];  // panel p's alleles (p < panels)
        std::uint32_t count[3];       // how many
        std::uint8_t panels;          // the site's number of panel slots, at most 3
    };
    const site_alleles& alleles_at(std::size_t k) const { return alleles_[k]; }
    // refresh_site and prefetch_rows from those.
    void refresh_site(std::size_t k);
    void prefetch_rows(std::size_t k) const;
    // Whether a remembered row's panel holds rows at site k (elsewhere
    // refresh_site leaves the bits as they are: clear since the build).
    bool refresh_needed(std::size_t k) const { return (panels_held_[k] & pending_panels_) != 0; }
    // The panels of the remembered rows (bit p for panel p), and the number
    // of builds so far: what the site summary and refresh_needed depend on.
    std::uint8_t pending_panels() const { return pending_panels_; }
    std::size_t builds() const { return builds_; }

private:
    bool built_ = false;
    std::size_t builds_ = 0;
    std::size_t sites_ = 0, words_ = 0;
    std::array<std::size_t, 3> rows_{};
    std::array<std::vector<std::uint64_t>, 3> bits_;
    std::vector<std::pair<int, std::size_t>> pending_;
    std::uint8_t pending_panels_ = 0;  // bit p: a remembered row of panel p
    // Re-reads the remembered rows at site k from `at`; prefetches them.
    void refresh(const site_alleles& at, std::size_t k);
    void prefetch(const site_alleles& at) const;

    std::vector<site_alleles> alleles_;
    std::vector<std::int8_t> site_type_;
    std::vector<std::uint8_t> panels_held_;
    std::size_t study_words_ = 0;
    std::vector<long> study_rank_;
    std::array<std::vector<std::uint64_t>, 3> study_bits_;
    // Per row of each panel: a code above 1 read at a study site since the
    // build (never cleared before the next one).
    std::array<std::vector<std::uint8_t>, 3> study_unknown_;
};

// Mismatches between a packed row and the packed query haplotypes x (and y)
// over the sites of `mask`: sums of popcount((row ^ x) & mask).
std::uint32_t count_mismatches(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* mask,
                               std::size_t words);
void count_mismatches2(const std::uint64_t* row, const std::uint64_t* x, const std::uint64_t* y,
                       const std::uint64_t* mask, std::size_t words, std::uint32_t& to_x, std::uint32_t& to_y);
