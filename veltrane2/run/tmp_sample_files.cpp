// Temporary sample files of the memory-saving phasing: at each stored
// iteration the study haplotypes go to one gzip file (prefix +
// "_tmpsamp_iter" + iteration + 1 + ".gz"), and after the loop the phasing
// reads them back one individual at a time.
//
// Reading one individual from every file would decompress every file once
// per individual. Instead the first read of a phasing pass decompresses each
// file once and moves its alleles into a binary copy ordered by individual
// (an unlinked file of this run, so it vanishes with the process); each
// read then takes one individual's bits from it. Memory stays bounded: the
// sites of a file are moved in groups of at most `group_budget` bytes.
//
// Every file is created new (O_EXCL, mode 0600) and removed with unlink; the
// run's private directory with rmdir. No shell is involved.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "data.h"
#include "fields.hpp"
#include "input/file_names.h"
#include "line_reader.hpp"
#include "output/result_file.h"

namespace {

// Bytes of one group of sites for all individuals in memory at a time.
constexpr std::size_t group_budget = std::size_t{16} << 20;

std::size_t count(int n) { return static_cast<std::size_t>(std::max(n, 0)); }

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Whether the file of a study individual holds two alleles, and its first
// haplotype row.
struct individual {
    bool diploid;
    std::size_t row;
};

std::vector<individual> individuals(const data& run) {
    const parameters& p = run.params;
    const std::size_t n = std::min(count(p.nind > 0 ? p.nind : run.n_inds_panel2), count(run.n_inds_panel2));
    std::vector<individual> list(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (p.haploid_g) {
            list[i] = {false, i};
        } else if (run.chrx_haploid_males) {
            const bool female = run.sex.size() > 1 && i < run.sex[1].size() && run.sex[1][i] == 2;
            const std::size_t row = run.hap_index.size() > 1 && i < run.hap_index[1].size()
                                        ? count(run.hap_index[1][i])
                                        : 2 * i;
            list[i] = {female, row};
        } else {
            list[i] = {true, 2 * i};
        }
    }
    return list;
}

// The sites the files hold, in table order.
std::vector<std::pair<long, snp*>> written_sites(data& run) {
    const parameters& p = run.params;
    const long lo = p.include_buffer_in_output ? run.region_start : run.interval_start;
    const long hi = p.include_buffer_in_output ? run.region_end : run.interval_end;
    std::vector<std::pair<long, snp*>> list;
    bool past = false;
    run.for_each_site([&](long position, snp& s) {
        if (past || position < lo) return;
        if (position > hi) {
            past = true;
            return;
        }
        if (s.type == run.type_bound - 1 || (p.mc_vazuri && (s.type == 0 || s.type == 1)))
            list.emplace_back(position, &s);
    });
    return list;
}

void write_all(int fd, const std::uint8_t* bytes, std::size_t n, off_t at, bool& ok) {
    while (ok && n > 0) {
        const ssize_t done = pwrite(fd, bytes, n, at);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            ok = false;
            return;
        }
        bytes += done;
        n -= static_cast<std::size_t>(done);
        at += done;
    }
}

bool read_all(int fd, std::uint8_t* bytes, std::size_t n, off_t at) {
    while (n > 0) {
        const ssize_t done = pread(fd, bytes, n, at);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        n -= static_cast<std::size_t>(done);
        at += done;
    }
    return true;
}

}  // namespace

std::string data::tmp_sample_file(int iter) {
    return params.mem_save_str + "_tmpsamp_iter" + stringify(iter + 1) + ".gz";
}

void data::output_current_haps_to_tmp(int iter) {
    const std::string name = tmp_sample_file(iter);
    // The copy by individual no longer covers every file.
    close_tmp_sample_copy();
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("ERROR: Could not create the temporary sampled haplotypes file [" + name + "]: " +
             std::strerror(errno) + ".");
    tmp_files_created.push_back(name);

    // A refused write (a full disk) ends the run here, naming this file,
    // not later when the file is read back.
    result_file out(*this, name, fd, "temporary sampled haplotypes file");
    const std::vector<individual> people = individuals(*this);
    std::string line;
    for (const auto& [position, site] : written_sites(*this)) {
        const snp& s = *site;
        static const std::vector<std::uint8_t> none;
        const std::vector<std::uint8_t>& row = s.haps.size() > 2 ? s.haps[2] : none;
        line.clear();
        line.append(s.snp_id).append(" ").append(s.rs_id).append(" ").append(std::to_string(position));
        line.append(" ").append(s.p2_a0).append(" ").append(s.p2_a1);
        for (const individual& who : people) {
            const std::size_t last = who.diploid ? who.row + 1 : who.row;
            if (last >= row.size())
                fail("ERROR: The study haplotypes at position " + stringify(position) +
                     " do not cover every individual. Please contact the authors for assistance.");
            line.append(" ").append(std::to_string(row[who.row]));
            if (who.diploid)
                line.append(" ").append(std::to_string(row[who.row + 1]));
            else if (chrx_haploid_males)
                line.append(" -");
        }
        line.push_back('\n');
        out.write(line);
    }
    out.close();
}

void data::read_current_haps_from_tmp(int ind) {
    const std::size_t n_iter = stored_iterations.size();
    if (n_iter == 0) return;
    if (tmp_copy.fd < 0) build_tmp_sample_copy();
    const tmp_sample_copy& c = tmp_copy;
    if (ind < 0 || static_cast<std::size_t>(ind) >= c.diploid.size())
        fail("ERROR: Study individual " + stringify(ind + 1) +
             " is not in the temporary sampled haplotypes files. Please contact the authors for assistance.");
    const std::size_t i = static_cast<std::size_t>(ind);
    const bool diploid = c.diploid[i];
    std::vector<std::uint8_t> record;
    for (std::size_t k = 0; k < n_iter; ++k) {
        for (std::size_t g = 0; g + 1 < c.group_start.size(); ++g) {
            const std::size_t first = c.group_start[g], sites = c.group_start[g + 1] - first;
            const std::size_t bytes = (2 * sites + 7) / 8;
            record.resize(bytes);
            const off_t at = static_cast<off_t>(k * c.iteration_bytes + c.group_offset[g] + i * bytes);
            if (!read_all(c.fd, record.data(), bytes, at))
                fail("ERROR: Could not read the temporary sampled haplotypes of study individual " +
                     stringify(ind + 1) + ".");
            for (std::size_t w = 0; w < sites; ++w) {
                sample_bits& bits = c.sites[first + w]->phase_samples;
                if (bits.slots() == 0 || bits.iterations() <= k) continue;
                const std::size_t b = 2 * w;
                bits.set(0, 0, k, (record[b / 8] >> (b % 8)) & 1);
                if (diploid && bits.rows() > 1) bits.set(0, 1, k, (record[(b + 1) / 8] >> ((b + 1) % 8)) & 1);
            }
        }
    }
}

void data::build_tmp_sample_copy() {
    close_tmp_sample_copy();
    tmp_sample_copy& c = tmp_copy;
    const std::vector<individual> people = individuals(*this);
    const std::vector<std::pair<long, snp*>> sites = written_sites(*this);
    const std::size_t n = people.size(), n_sites = sites.size();
    c.diploid.clear();
    for (const individual& who : people) c.diploid.push_back(who.diploid);
    c.sites.clear();
    for (const auto& entry : sites) c.sites.push_back(entry.second);

    // Groups of sites whose records for every individual fit the budget; a
    // record holds two bits per site (first and second allele).
    const std::size_t per_site_all = std::max<std::size_t>(1, (2 * n + 7) / 8);
    const std::size_t group = std::max<std::size_t>(4, (group_budget / per_site_all) / 4 * 4);
    c.group_start.clear();
    c.group_offset.clear();
    c.iteration_bytes = 0;
    for (std::size_t first = 0; first < n_sites; first += group) {
        c.group_start.push_back(first);
        c.group_offset.push_back(c.iteration_bytes);
        c.iteration_bytes += n * ((2 * std::min(group, n_sites - first) + 7) / 8);
    }
    c.group_start.push_back(n_sites);

    const std::string copy_name = params.mem_save_str + "_tmpsamp_by_individual";
    c.fd = open(copy_name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (c.fd < 0)
        fail("ERROR: Could not create the temporary sampled haplotypes file [" + copy_name + "]: " +
             std::strerror(errno) + ".");
    unlink(copy_name.c_str());

    std::vector<std::uint8_t> chunk;
    std::vector<std::string_view> fields;
    textio::line_reader input;
    bool written = true;
    for (std::size_t k = 0; k < stored_iterations.size(); ++k) {
        const std::string name = tmp_sample_file(stored_iterations[k]);
        if (!input.open(name)) fail("ERROR: The Panel 2 tmp sampled haplotypes file [" + name + "] could not be opened.");
        for (std::size_t g = 0; g + 1 < c.group_start.size(); ++g) {
            const std::size_t first = c.group_start[g], count_g = c.group_start[g + 1] - first;
            const std::size_t bytes = (2 * count_g + 7) / 8;
            chunk.assign(n * bytes, 0);
            for (std::size_t w = 0; w < count_g; ++w) {
                const auto& [position, site] = sites[first + w];
                const snp& s = *site;
                std::string_view line;
                fields.clear();
                if (input.next(line)) textio::split_fields(line, fields);
                auto field = [&](std::size_t f) { return f < fields.size() ? std::string(fields[f]) : std::string(); };
                long read_position = 0;
                bool fits = fields.size() >= 5 && textio::parse_whole(fields[2], read_position) &&
                            read_position == position && fields[3] == s.p2_a0 && fields[4] == s.p2_a1;
                // The alleles of every individual: an integer, then a second
                // one (diploid) or a "-" (a haploid male on chromosome X).
                std::size_t f = 5;
                for (std::size_t i = 0; fits && i < n; ++i) {
                    long a = 0, b = 0;
                    fits = f < fields.size() && textio::parse_whole(fields[f++], a);
                    if (fits && people[i].diploid)
                        fits = f < fields.size() && textio::parse_whole(fields[f++], b);
                    else if (fits && chrx_haploid_males)
                        fits = f++ < fields.size();
                    if (!fits) break;
                    const std::size_t bit = 2 * w;
                    std::uint8_t* record = chunk.data() + i * bytes;
                    if (a != 0) record[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
                    if (b != 0) record[(bit + 1) / 8] |= static_cast<std::uint8_t>(1u << ((bit + 1) % 8));
                }
                if (!fits)
                    fail_text("ERROR: Incompatibility found between stored information and Panel 2 tmp sampled "
                              "haplotypes file [" + name + "]. See below for details, and please contact the "
                              "authors for assistance.\n\nDETAILS: |" + stringify(position) + "| |" + s.p2_a0 +
                              "| |" + s.p2_a1 + "| != |" + field(2) + "| |" + field(3) + "| |" + field(4) +
                              "|\n\n");
            }
            write_all(c.fd, chunk.data(), chunk.size(),
                      static_cast<off_t>(k * c.iteration_bytes + c.group_offset[g]), written);
            if (!written)
                fail("ERROR: Could not write the temporary sampled haplotypes file [" + copy_name + "]: " +
                     std::strerror(errno) + ".");
        }
        input.close();
    }
}

void data::close_tmp_sample_copy() {
    if (tmp_copy.fd >= 0) close(tmp_copy.fd);
    tmp_copy = tmp_sample_copy{};
}

void data::remove_tmp_sampled_haps() {
    say("\n-deleting temporary files used to reduce memory requirements\n");
    close_tmp_sample_copy();
    const bool whole_directory = !mem_save_dir.empty() && params.remove_mem_save_dir;
    if (whole_directory) {
        // Only what this run put there goes, then the directory itself; a
        // directory someone else filled stays, with a warning.
        for (const std::string& name : tmp_files_created) unlink(name.c_str());
        tmp_files_created.clear();
        rmdir(mem_save_dir.c_str());
        if (exists(mem_save_dir))
            warning("WARNING: The temporary sampled haplotypes directory could not be deleted: [" + mem_save_dir +
                    "]");
        mem_save_dir.clear();
        return;
    }
    for (const int t : stored_iterations) {
        const std::string name = tmp_sample_file(t);
        if (!exists(name))
            warning("WARNING: Could not find the following temporary sampled haplotypes file for automatic "
                    "deletion: [" + name + "]");
        unlink(name.c_str());
        if (exists(name))
            warning("WARNING: The following temporary sampled haplotypes file could not be deleted: [" + name + "]");
    }
    tmp_files_created.clear();
}

void data::discard_tmp_files() {
    close_tmp_sample_copy();
    for (const std::string& name : tmp_files_created) unlink(name.c_str());
    tmp_files_created.clear();
    if (!mem_save_dir.empty() && params.remove_mem_save_dir) rmdir(mem_save_dir.c_str());
    mem_save_dir.clear();
}
