// Known answers: a hash of the labels of a fixed call per sampler of method
// uniform and per draw source (rand() after a fixed srand, the fast streams
// near their start and far into them), method complete under rand(), and the
// sampler (with its partition step and tail) chosen over a grid of shapes,
// each against a table committed beside this file. They catch any change of
// draws or of the cost model before it reaches users.
//
// A change that moves a known answer changes what callers get for the same
// seed: it needs a NEWS.md entry that names it, in the same commit as the new
// tables. Write the new tables with scripts/update-known-answers.sh (it runs
// this test with VARNOKEL_WRITE_KNOWN_ANSWERS=1, which writes them instead of
// comparing) and read the diff.
//
// The rand() rows are glibc's rand(); elsewhere they are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "c_rand_source.h"
#include "core/complete/generator.h"
#include "core/fast/run.h"
#include "core/repair/size_repair.h"
#include "core/uniform/partition.h"
#include "uniform_plan_fixture.h"

#ifndef VARNOKEL_KNOWN_DIR
#error "VARNOKEL_KNOWN_DIR: the folder of the known-answer tables (CMakeLists.txt)"
#endif

namespace {

using varnokel::DrawCost;
using varnokel::SizeSampler;
using varnokel::Status;
using varnokel::UniformShape;

const char* sampler_name(SizeSampler s) {
    switch (s) {
        case SizeSampler::fixed: return "fixed";
        case SizeSampler::table: return "table";
        case SizeSampler::pdc: return "pdc";
        case SizeSampler::two_level: return "two_level";
        case SizeSampler::given: return "given";
        case SizeSampler::iid: return "iid";
        case SizeSampler::halving: return "halving";
        case SizeSampler::blocks: return "blocks";
    }
    return "?";
}

// What the choice decides for s under draws: the sampler, the partition step
// and the tables' extent (the pdc and halving tails, the block levels).
std::string choice_of(const UniformShape& s, DrawCost draws) {
    const varnokel::UniformChoice ch = varnokel::choose_uniform_sampler(s, draws);
    std::ostringstream out;
    out << sampler_name(ch.sampler) << '/'
        << (varnokel::uniform_partition_step(s, ch.sampler) == varnokel::PartitionStep::transport
                ? "transport"
                : "shuffle");
    if (ch.sampler == SizeSampler::pdc || ch.sampler == SizeSampler::halving)
        out << "/tail" << ch.tail;
    if (ch.sampler == SizeSampler::blocks) out << "/levels" << ch.blocks.levels;
    return out.str();
}

// FNV-1a over the labels' 32-bit values, as 16 hex digits.
std::string label_hash(const std::vector<int32_t>& labels) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int32_t v : labels) {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int b = 0; b < 32; b += 8) {
            h ^= (u >> b) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// A table of lines: compared with the committed file, or written over it
// when VARNOKEL_WRITE_KNOWN_ANSWERS is set.
void check_table(const std::string& file, const std::vector<std::string>& lines) {
    const std::string path = std::string(VARNOKEL_KNOWN_DIR) + "/" + file;
    const char* write = std::getenv("VARNOKEL_WRITE_KNOWN_ANSWERS");
    if (write && *write) {
        std::ofstream out(path);
        for (const std::string& line : lines) out << line << '\n';
        ASSERT_TRUE(out.good()) << "could not write " << path;
        std::printf("wrote %s\n", path.c_str());
        return;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << "no table at " << path;
    std::vector<std::string> known;
    for (std::string line; std::getline(in, line);) known.push_back(line);
    EXPECT_EQ(known.size(), lines.size()) << file << ": rows added or removed";
    int shown = 0;
    for (size_t i = 0; i < std::min(known.size(), lines.size()); ++i) {
        if (known[i] == lines[i]) continue;
        ADD_FAILURE() << file << " row " << i + 1 << "\n  known: " << known[i]
                      << "\n  now:   " << lines[i];
        if (++shown == 20) break;
    }
    if (::testing::Test::HasFailure())
        std::printf("A change of draws under a fixed seed: if it is meant, name it in NEWS.md and "
                    "run scripts/update-known-answers.sh in the same commit.\n");
}

// The fixed calls of method uniform: one or more per sampler and step.
struct Call {
    const char* name;
    varnokel_params par;  // n_items, n_clusters, n_partitions, min_size
    int32_t max_size;
    std::vector<int32_t> sizes;
};

constexpr int32_t kNoBound = INT32_MAX;

const std::vector<Call>& calls() {
    static const std::vector<Call> c = {
        {"fixed", {12, 4, 50, 3}, kNoBound, {}},
        {"two_level", {20, 6, 50, 3}, 4, {}},
        {"given", {14, 5, 50, 0}, kNoBound, {3, 1, 4, 1, 5}},
        {"iid", {20, 3, 50, 0}, kNoBound, {}},
        {"table", {9, 6, 50, 0}, kNoBound, {}},
        {"box_table", {9, 5, 50, 0}, 3, {}},
        {"pdc", {60, 10, 20, 0}, 7, {}},
        {"halving", {1000, 300, 3, 0}, 4, {}},
        {"pdc_transport", {20000, 10, 2, 0}, 2001, {}},
        {"halving_transport", {20000, 300, 1, 33}, 67, {}},
        {"loose_box_transport", {1000000, 3000, 1, 0}, 501, {}},
        {"blocks", {20000, 3000, 2, 0}, kNoBound, {}},
        {"given_transport", {20000, 4, 1, 0}, kNoBound, {11000, 5000, 3000, 1000}},
    };
    return c;
}

std::string shape_text(const UniformShape& s) {
    std::ostringstream out;
    out << s.par.n_items << ' ' << s.par.n_clusters << ' ' << s.par.min_size << ' ';
    if (s.max_size == kNoBound) out << '-';
    else out << s.max_size;
    return out.str();
}

// Method uniform as uniform_partitions_rand runs it, after srand(seed).
std::vector<int32_t> uniform_under_rand(const UniformShape& s, unsigned seed) {
    std::vector<int32_t> labels(static_cast<size_t>(s.par.n_items) * s.par.n_partitions, -1);
    const varnokel::UniformCallSizes call = varnokel::size_uniform_call(s, DrawCost::words);
    std::vector<double> plan(call.plan_bytes / sizeof(double) + 1);
    std::vector<uint64_t> scratch(call.scratch_bytes / 8 + 1);
    std::srand(seed);
    varnokel::CRandUniformSource src;
    EXPECT_EQ(varnokel::uniform_partitions(labels.data(), s, call.choice, src, plan.data(),
                                           scratch.data()),
              Status::done);
    return labels;
}

// Method uniform as fast_partitions runs it on one thread, from stream
// first_stream of key on.
std::vector<int32_t> uniform_under_fast(const UniformShape& s, varnokel::FastKey key,
                                        int64_t first_stream) {
    std::vector<int32_t> labels(static_cast<size_t>(s.par.n_items) * s.par.n_partitions, -1);
    std::vector<double> memory(varnokel::uniform_plan_bytes(s, DrawCost::words) / sizeof(double) + 1);
    varnokel::UniformPlan plan;
    varnokel::PollBudget budget;
    varnokel::NeverStop never;
    EXPECT_EQ(varnokel::build_uniform_plan(&plan, s,
                                           varnokel::choose_uniform_sampler(s, DrawCost::words),
                                           memory.data(), never, budget),
              Status::done);
    varnokel::FastJob job{labels.data(), s.par, key, true};
    job.uniform = &plan;
    job.first_stream = first_stream;
    std::vector<unsigned char> scratch(varnokel::FastScratchLayout(job).bytes() + 8);
    EXPECT_EQ(varnokel::run_fast_job(job, 1, scratch.data(), never), Status::done);
    return labels;
}

constexpr bool kGlibcRand = RAND_MAX == 2147483647;
constexpr unsigned kSrandSeed = 20270105;
constexpr varnokel::FastKey kKey{0x6b6e6f776e, 0x616e73776572};
constexpr int64_t kFarStream = (int64_t{1} << 50) + 12345;

TEST(KnownAnswers, MethodUniformPerSamplerAndSource) {
    std::vector<std::string> lines;
    for (const Call& c : calls()) {
        const UniformShape s = shape_of(c);
        const std::string head = std::string(c.name) + " " + shape_text(s) + " x" +
                                 std::to_string(s.par.n_partitions);
        if (kGlibcRand)
            lines.push_back(head + " rand " + choice_of(s, DrawCost::words) + " " +
                            label_hash(uniform_under_rand(s, kSrandSeed)));
        const std::string fast = " fast " + choice_of(s, DrawCost::words) + " ";
        lines.push_back(head + fast + "first " + label_hash(uniform_under_fast(s, kKey, 0)));
        lines.push_back(head + fast + "far " + label_hash(uniform_under_fast(s, kKey, kFarStream)));
    }
    if (!kGlibcRand) GTEST_SKIP() << "the table's rand() rows are glibc's";
    check_table("known_answers_uniform.txt", lines);
}

// Every sampler of the enum and the transport step have a row above: a
// sampler added without its known answer fails here.
TEST(KnownAnswers, EverySamplerHasACall) {
    std::vector<std::string> seen;
    for (const Call& c : calls()) {
        const UniformShape s = shape_of(c);
        seen.push_back(choice_of(s, DrawCost::units));
        seen.push_back(choice_of(s, DrawCost::words));
    }
    auto has = [&](const std::string& part) {
        for (const std::string& x : seen)
            if (x.find(part) != std::string::npos) return true;
        return false;
    };
    for (int v = 0; v <= static_cast<int>(SizeSampler::blocks); ++v)
        EXPECT_TRUE(has(std::string(sampler_name(static_cast<SizeSampler>(v))) + "/"))
            << sampler_name(static_cast<SizeSampler>(v)) << " has no known answer";
    EXPECT_TRUE(has("/transport"));
}

TEST(KnownAnswers, MethodCompleteUnderRand) {
    if (!kGlibcRand) GTEST_SKIP() << "glibc's rand()";
    const varnokel_params pars[] = {{30, 4, 20, 0}, {30, 4, 20, 5}, {200, 70, 3, 2}, {8, 9, 10, 0}};
    std::vector<std::string> lines;
    for (const varnokel_params& par : pars) {
        std::vector<int32_t> labels(static_cast<size_t>(par.n_items) * par.n_partitions, -1);
        std::vector<unsigned char> gen(varnokel::generate_scratch_bytes(par) + 8);
        std::vector<unsigned char> rep(varnokel::repair_scratch_bytes(par) + 8);
        std::srand(kSrandSeed);
        varnokel::CRandSource src;
        ASSERT_EQ(varnokel::generate_partitions(labels.data(), par, src, gen.data()), Status::done);
        ASSERT_EQ(varnokel::repair_min_size(labels.data(), par, src, rep.data()), Status::done);
        std::ostringstream line;
        line << par.n_items << ' ' << par.n_clusters << ' ' << par.min_size << " x"
             << par.n_partitions << " rand " << label_hash(labels);
        lines.push_back(line.str());
    }
    check_table("known_answers_complete.txt", lines);
}

// The sampler each shape of a grid gets under both pricings of draws (units:
// R's generator; words: the fast streams, and rand() through them).
TEST(KnownAnswers, SamplerChosenOverAGrid) {
    const int64_t ns[] = {2, 5, 9, 20, 60, 100, 300, 1000, 5000, 20000, 100000, 1000000, 10000000};
    const int64_t ks[] = {1, 2, 3, 5, 10, 30, 100, 300, 1000, 3000, 10000, 100000, 1000000};
    std::vector<std::string> lines;
    for (int64_t n : ns) {
        for (int64_t k : ks) {
            if (k > n) continue;
            const int64_t mu = n / k;
            std::vector<int64_t> mins = {0, 2, mu / 2};
            std::vector<int64_t> maxes = {kNoBound, mu + 1, mu + mu / 2 + 1, 2 * mu + 1};
            for (size_t a = 0; a < mins.size(); ++a) {
                if ((a == 2 && mu / 2 <= 2) || mins[a] * k > n) continue;
                for (size_t b = 0; b < maxes.size(); ++b) {
                    if (b > 0 && maxes[b] >= n) continue;  // no bound: row b = 0
                    if (std::find(maxes.begin(), maxes.begin() + b, maxes[b]) != maxes.begin() + b)
                        continue;
                    UniformShape s;
                    s.par = {static_cast<int32_t>(n), static_cast<int32_t>(k), 1,
                             static_cast<int32_t>(mins[a])};
                    s.max_size = static_cast<int32_t>(maxes[b]);
                    if (varnokel::check_uniform_shape(s) != varnokel::ShapeFault::none) continue;
                    lines.push_back(shape_text(s) + " : " + choice_of(s, DrawCost::units) + " " +
                                    choice_of(s, DrawCost::words));
                }
            }
        }
    }
    check_table("known_samplers.txt", lines);
}

}  // namespace
