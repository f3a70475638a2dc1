// The runs of edges that the software rasterizer passes over when all their triangles face away,
// held to the facing test of each triangle: a run with a kept triangle is always walked. The
// triangles lie nearly edge-on to the eye, where the rounding of each triangle's determinant
// decides its facing, at sizes from determinants below the normal numbers to products near
// overflow.
#include "PreviewTransforms.h"
#include "software/TriangleFacingTest.h"
#include "software/TriangleListShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace nem;

namespace {

struct BundleCase {
    std::string name;
    double size;     // of the triangles, model units
    double distance; // from the eye to the triangles, model units
    D3DCULL cull;
    bool somePassed; // whether some runs are to be passed over, for the case to test them
};

void PrintTo(const BundleCase& row, std::ostream* os) {
    *os << row.name;
}

struct Position {
    float x, y, z;
};

// Triangles on one side of the eye, in groups: copies of one triangle whose plane passes the eye
// at 1e-9 to 1e-5 of the triangle's size either way, so that a run of copies is decided by the
// rounding of one determinant, then triangles at random near them.
std::vector<Position> trianglesBeside(const float eye[3], const BundleCase& row,
                                      std::mt19937& random) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> exponent(-9.0, -5.0);
    std::vector<Position> corners;
    auto add = [&](const double offset[3]) {
        corners.push_back({static_cast<float>(eye[0] + offset[0]),
                           static_cast<float>(eye[1] + offset[1]),
                           static_cast<float>(eye[2] + offset[2])});
    };
    for (int group = 0; group < 20; ++group) {
        // Around q, seen from the eye: a and b, and c in the plane of the eye, a and b (a sum
        // of them as offsets from the eye), moved off it a little.
        double q[3], a[3], b[3], c[3];
        for (int k = 0; k < 3; ++k) {
            q[k] = row.distance * (2.0 + unit(random));
            a[k] = q[k] + row.size * unit(random);
            b[k] = q[k] + row.size * unit(random);
        }
        const double lambda = 0.5 + 0.2 * unit(random);
        const double mu = 1.0 + row.size / row.distance * (0.5 + 0.4 * unit(random)) - lambda;
        const double away = std::pow(10.0, exponent(random)) * (unit(random) < 0 ? -1 : 1);
        for (int k = 0; k < 3; ++k) {
            c[k] = lambda * a[k] + mu * b[k] + (k == 0 ? away * row.size : 0.0);
        }
        // 64 triangles, 192 edges: whole runs.
        for (int copy = 0; copy < 64; ++copy) {
            add(a);
            add(b);
            add(c);
        }
        for (int other = 0; other < 64; ++other) {
            for (int corner = 0; corner < 3; ++corner) {
                double p[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = q[k] + row.size * unit(random);
                }
                add(p);
            }
        }
    }
    return corners;
}

class FacingBundles : public ::testing::TestWithParam<BundleCase> {};

TEST_P(FacingBundles, RunWithAKeptTriangleIsWalked) {
    const BundleCase& row = GetParam();
    std::mt19937 random(20251218);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::size_t keptRuns = 0, passedRuns = 0;
    for (int view = 0; view < 40; ++view) {
        float eye[3], target[3];
        for (int k = 0; k < 3; ++k) {
            eye[k] = static_cast<float>(row.distance * 3.0 * unit(random));
            target[k] = eye[k] + static_cast<float>(row.distance * (2.0 + unit(random)));
        }
        const std::vector<Position> corners = trianglesBeside(eye, row, random);
        const auto triangleCount = static_cast<std::uint32_t>(corners.size() / 3);
        const auto shape = TriangleListShape::measure(
            reinterpret_cast<const std::byte*>(corners.data()), sizeof(Position), triangleCount);
        ASSERT_TRUE(shape.has_value());
        // Every edge in exactly one run, in order.
        std::uint32_t next = 0;
        for (const TriangleListShape::EdgeRun& run : shape->edgeRuns) {
            ASSERT_EQ(run.begin, next);
            ASSERT_LT(run.begin, run.end);
            next = run.end;
        }
        ASSERT_EQ(next, shape->edges.size());

        const float up[3] = {0.0f, 1.0f, 0.0f};
        const D3DMATRIX transform = preview::multiply(preview::lookAtLeftHanded(eye, target, up),
                                                      preview::previewProjection(1.5f));
        const TriangleFacingTest facing(transform, row.cull);
        const FacingBundleTest bundles(facing, shape->bundleLimits);
        auto kept = [&](std::uint32_t t) {
            return t < triangleCount &&
                   facing.keeps(facing.determinant(shape->normalX[t], shape->normalY[t],
                                                   shape->normalZ[t], shape->planeOffset[t]));
        };
        for (std::size_t r = 0; r < shape->edgeRuns.size(); ++r) {
            const TriangleListShape::EdgeRun& run = shape->edgeRuns[r];
            bool anyKept = false;
            for (std::uint32_t e = run.begin; e < run.end; ++e) {
                anyKept =
                    anyKept || kept(shape->edges[e].forward) || kept(shape->edges[e].backward);
            }
            const bool walked = bundles.mayKeepSomeOf(run.bundle);
            EXPECT_TRUE(walked || !anyKept) << "view " << view << ", run " << r;
            keptRuns += anyKept ? 1 : 0;
            passedRuns += walked ? 0 : 1;
        }
    }
    EXPECT_GT(keptRuns, 0u) << "some triangles are kept";
    if (row.somePassed) {
        EXPECT_GT(passedRuns, 0u) << "the case reaches the runs passed over";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FacingBundles,
    ::testing::Values(BundleCase{"ModelSized", 30.0, 200.0, D3DCULL_CCW, true},
                      BundleCase{"ModelSizedCullClockwise", 30.0, 200.0, D3DCULL_CW, true},
                      BundleCase{"SmallAndFar", 1e-3, 1e3, D3DCULL_CCW, true},
                      BundleCase{"DeterminantsBelowNormalNumbers", 1e-15, 1e-9, D3DCULL_CCW, false},
                      BundleCase{"ProductsNearOverflow", 1e15, 1e15, D3DCULL_CCW, false}),
    [](const auto& row) { return row.param.name; });

} // namespace
