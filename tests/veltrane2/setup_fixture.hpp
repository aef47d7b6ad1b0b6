// Site records and captured output for the tests of the set-up steps, which
// run on a run object whose table a test fills by hand.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "setup/setup_steps.h"

namespace setup_fixture {

// Splits "A/G" into its two labels; "" gives "*" twice (panel lacks the site).
inline std::pair<std::string, std::string> labels(const std::string& pair) {
    if (pair.empty()) return {"*", "*"};
    const auto slash = pair.find('/');
    return {pair.substr(0, slash), pair.substr(slash + 1)};
}

// A site of `type` with these labels per panel, strand fields "*", unknown
// frequencies and empty data rows.
inline snp site(int type, const std::string& p0, const std::string& p1, const std::string& p2) {
    snp s;
    s.type = s.hap_type = type;
    std::tie(s.p0_a0, s.p0_a1) = labels(p0);
    std::tie(s.p1_a0, s.p1_a1) = labels(p1);
    std::tie(s.p2_a0, s.p2_a1) = labels(p2);
    s.p0_strand = s.p1_strand = s.p2_strand = "*";
    s.haps.assign(3, {});
    s.gen_calls.assign(2, {});
    s.gen_probs.assign(2, {});
    return s;
}

// The same, identified as "s" and "rs" followed by its position.
inline snp named_site(long position, int type, const std::string& p0, const std::string& p1,
                      const std::string& p2) {
    snp s = site(type, p0, p1, p2);
    s.snp_id = "s" + std::to_string(position);
    s.rs_id = "rs" + std::to_string(position);
    return s;
}

// What `step` prints on standard output; a run it ends leaves its status in
// `status` (-1 when it returns).
template <typename Step>
std::string printed(Step step, int& status) {
    status = -1;
    testing::internal::CaptureStdout();
    try {
        step();
    } catch (const run_end& end) {
        status = end.status;
    }
    return testing::internal::GetCapturedStdout();
}

template <typename Step>
std::string printed(Step step) {
    int status;
    return printed(step, status);
}

}  // namespace setup_fixture
