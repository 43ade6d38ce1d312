// The rough cost model by which the uniform method picks its size sampler
// (choice.h): nanoseconds of each kind of work, as measured on the build
// machine (bench/notes.md). Only the choice depends on them, never the law.
#ifndef VARNOKEL_CORE_UNIFORM_COST_H
#define VARNOKEL_CORE_UNIFORM_COST_H

namespace varnokel {
namespace cost {

constexpr double kWalkStep = 4;       // one step of a table walk
constexpr double kUnit = 8;           // one unit() drawn
constexpr double kCellBuild = 6;      // one cell of a table without a box
constexpr double kCellBuildLog = 3;   // one cell of a box table (a log and an exp)
constexpr double kTermBuild = 1.2;    // one term of a box table's convolution
constexpr double kPoissonDraw = 30;   // one truncated Poisson draw
constexpr double kHalvingDraws = 1.6;  // draws per cluster of the halving sampler
constexpr double kTransformPoint = 10;  // per point and level of a transform
// A table's build is charged as if shared by this many partitions: the
// choice must not depend on how many partitions a call draws.
constexpr double kAmortisedPartitions = 32;

}  // namespace cost
}  // namespace varnokel

#endif
