// Comparison of the study panel's typed genotypes with imputed genotype
// probabilities, shared by the info table, the per-sample info table and the
// accuracy block: the true genotype, the best guess, concordance, the dosage
// and the squared correlation of true genotypes with dosages.
#pragma once

#include <cstddef>

// One typed genotype against one probability triple.
struct typed_call {
    int truth = 0;        // g, halved (integer division) for a haploid individual
    int best = 0;         // position of the largest probability (earliest on ties), halved alike
    double largest = 0;   // the largest of the three probabilities
    double dosage = 0;    // P1 + 2 P2 (diploid) or P2 (haploid)
    bool concordant() const { return truth == best; }
};

// g is the typed call (0, 1, 2 copies of allele 1; not 3); p1 and p2 the
// probabilities of one and two copies (p1 is taken as 0 for a haploid
// individual); P0 = 1 - (p1 + p2).
typed_call compare_typed(int g, double p1, double p2, bool haploid);

// Concordance and squared correlation over a stream of compared genotypes.
// The correlation is accumulated with running means and co-moments, so that
// it needs no list of the pairs and stays exact when the dosages vary little.
class typed_agreement {
public:
    void clear() { *this = typed_agreement(); }
    void add(const typed_call& call);
    std::size_t count() const { return n_; }
    std::size_t concordant() const { return concordant_; }
    // concordant / count; only meaningful when count() > 0.
    double concordance() const;
    // -1.0 when nothing was added, when every true genotype equals the first,
    // or when every dosage lies within 1e-10 of the first; otherwise the
    // squared sample correlation of true genotypes and dosages.
    double r2() const;

private:
    std::size_t n_ = 0, concordant_ = 0;
    int first_truth_ = 0;
    double first_dosage_ = 0;
    bool truth_varies_ = false, dosage_varies_ = false;
    double mean_t_ = 0, mean_d_ = 0, m2_t_ = 0, m2_d_ = 0, co_td_ = 0;
};
