// The copy-state records of "-show_diploid_copy_states" and
// "-show_haploid_copy_states": for every kind of update [ploidy][panel
// updated][panel drawn from] and every unit (study individual or study
// haplotype) a row of one int per state slot, all in one block.
#pragma once

#include <cstddef>
#include <vector>

class copy_state_table {
public:
    // Every kind gets `units` rows of `slots` copies of `value`.
    void assign(std::size_t units, std::size_t slots, int value = 0) {
        units_ = units;
        slots_ = slots;
        values_.assign(kinds * units * slots, value);
    }
    bool empty() const { return values_.empty(); }
    std::size_t units() const { return units_; }
    std::size_t slots() const { return slots_; }
    std::size_t capacity() const { return values_.capacity(); }
    // The row of `unit` for the kind (ploidy 0/1, updated 0..2, drawn 0..2).
    int* row(int ploidy, int updated, int drawn, std::size_t unit) {
        return values_.data() + offset(ploidy, updated, drawn, unit);
    }
    const int* row(int ploidy, int updated, int drawn, std::size_t unit) const {
        return values_.data() + offset(ploidy, updated, drawn, unit);
    }

    // Slot `slot` of that row, or nullptr when the table holds no such cell.
    int* cell(int ploidy, int updated, int drawn, long unit, long slot) {
        if (ploidy < 0 || ploidy > 1 || updated < 0 || updated > 2 || drawn < 0 || drawn > 2 || unit < 0 ||
            slot < 0 || static_cast<std::size_t>(unit) >= units_ || static_cast<std::size_t>(slot) >= slots_)
            return nullptr;
        return row(ploidy, updated, drawn, static_cast<std::size_t>(unit)) + slot;
    }

private:
    static constexpr std::size_t kinds = 2 * 3 * 3;
    std::size_t offset(int ploidy, int updated, int drawn, std::size_t unit) const {
        const std::size_t kind = static_cast<std::size_t>((ploidy * 3 + updated) * 3 + drawn);
        return (kind * units_ + unit) * slots_;
    }
    std::size_t units_ = 0, slots_ = 0;
    std::vector<int> values_;
};
