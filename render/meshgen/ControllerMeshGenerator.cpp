// Builds the controller preview's model and writes it as C++ tables.
//
// The model is a game controller lying flat, top along +z, grips toward -y: a rounded body, two
// tapering grips ending in round caps, two thumb sticks with dished tops, a d-pad, four face
// buttons, a touchpad, three small centre buttons, and shoulder buttons and triggers on the back
// edge. The first mesh table is the upper shell (body top and the upper halves of the grips); the
// second is the lower shell and everything mounted on the top. Every piece is a parametric
// surface whose triangles are wound so that (v1 - v0) x (v2 - v0) points outward, along the
// vertex normals.
//
// The counts are fixed: each part is tessellated a little below its count and then filled up by
// splitting its longest edges. Each part is finally fitted to its bounding box and the part's
// reference triangle is put first.
//
// Usage: ControllerMeshGenerator <output.cpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <queue>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec3 a) {
    return std::sqrt(dot(a, a));
}
Vec3 normalized(Vec3 a) {
    const double l = length(a);
    return l > 0 ? a * (1.0 / l) : a;
}

struct Vertex {
    Vec3 p;
    Vec3 n;
    double u = 0, v = 0;
};
struct Triangle {
    std::array<Vertex, 3> v;
};
using Mesh = std::vector<Triangle>;

// sign(c) * |c|^e: superellipse coordinates.
double signedPow(double c, double e) {
    return std::copysign(std::pow(std::abs(c), e), c);
}

double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

using Surface = std::function<Vec3(double u, double v)>;

// Outward normal of the surface at (u, v), from its parameter derivatives. At a pole, where the
// u derivative vanishes, the normal is taken just beside it.
Vec3 surfaceNormal(const Surface& f, double u, double v, double sign) {
    const double h = 1e-5;
    for (double nudge : {0.0, 1e-3, -1e-3, 3e-3, -3e-3}) {
        const double vv = std::clamp(v + nudge, 0.0, 1.0);
        const Vec3 du = f(u + h, vv) - f(u - h, vv);
        const double v0 = std::max(vv - h, 0.0), v1 = std::min(vv + h, 1.0);
        const Vec3 dv = f(u, v1) - f(u, v0);
        const Vec3 n = cross(du, dv);
        if (length(n) > 1e-14) {
            return normalized(n) * sign;
        }
    }
    std::fprintf(stderr, "no normal at %g, %g\n", u, v);
    std::exit(1);
}

// Tessellates f over a grid of nu x nv cells, u periodic when wrapU. Cells that collapse at a
// pole give one triangle. The winding follows du x dv, flipped when that points inward (judged
// against a point inside the piece).
void tessellate(Mesh& out, const Surface& f, int nu, int nv, bool wrapU, Vec3 inside,
                double u0 = 0.0, double u1 = 1.0) {
    // Which way du x dv points, judged over the whole piece.
    double votes = 0;
    for (int j = 0; j <= nv; ++j) {
        for (int i = 0; i <= nu; ++i) {
            const double u = u0 + (u1 - u0) * i / nu, v = double(j) / nv;
            const Vec3 n = surfaceNormal(f, u, v, 1.0);
            votes += dot(n, normalized(f(u, v) - inside));
        }
    }
    const double sign = votes >= 0 ? 1.0 : -1.0;

    auto vertexAt = [&](int i, int j) {
        const int ii = wrapU ? i % nu : i;
        const double u = u0 + (u1 - u0) * ii / nu, v = double(j) / nv;
        Vertex vertex;
        vertex.p = f(u, v);
        vertex.n = surfaceNormal(f, u, v, sign);
        return vertex;
    };
    auto emit = [&](const Vertex& a, const Vertex& b, const Vertex& c) {
        const Vec3 face = cross(b.p - a.p, c.p - a.p);
        const double shortest = std::min({length(b.p - a.p), length(c.p - b.p), length(a.p - c.p)});
        if (shortest < 1e-2 || length(face) < 1e-4) {
            return; // collapsed at a pole
        }
        if (dot(face, a.n + b.n + c.n) * 1.0 < 0) {
            out.push_back({{a, c, b}});
        } else {
            out.push_back({{a, b, c}});
        }
    };
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            const Vertex a = vertexAt(i, j), b = vertexAt(i + 1, j);
            const Vertex c = vertexAt(i + 1, j + 1), d = vertexAt(i, j + 1);
            emit(a, b, c);
            emit(a, c, d);
        }
    }
}

// Body plan: a superellipse around (0, bodyCenterY).
constexpr double bodyCenterY = 15.0;
constexpr double bodyHalfWidth = 178.0; // x
constexpr double bodyHalfDepth = 90.0;  // y
constexpr double bodyPlanExponent = 4.0;
constexpr double bodyEquatorZ = 0.0;
constexpr double rollFraction = 0.12; // outer part of the plan that rolls over to the equator
constexpr double flatPart = 0.8;      // share of v for the flat top

// Height of the body's top above the equator at plan point (x, y): a gentle rise toward the back
// and a raised rear edge around the touchpad.
double topHeight(double /*x*/, double y) {
    return 30.5 + 0.046 * y + 10.0 * smoothstep(35.0, 100.0, y);
}
constexpr double bottomDepth = 30.0;

// A point of the body's top (upper) or bottom shell.
Vec3 bodyShell(double u, double v, bool upper) {
    const double theta = 2 * pi * u;
    const double e = 2.0 / bodyPlanExponent;
    const double px = bodyHalfWidth * signedPow(std::cos(theta), e);
    const double py = bodyHalfDepth * signedPow(std::sin(theta), e);
    double scale, height;
    if (v <= flatPart) {
        scale = (1 - rollFraction) * (v / flatPart);
        height = 1.0;
    } else {
        const double a = (v - flatPart) / (1 - flatPart) * pi / 2;
        scale = (1 - rollFraction) + rollFraction * std::sin(a);
        height = std::cos(a);
    }
    const double x = px * scale, y = bodyCenterY + py * scale;
    // The roll's height follows the top at the start of the roll.
    const double rimX = px * (1 - rollFraction), rimY = bodyCenterY + py * (1 - rollFraction);
    const double full =
        upper ? topHeight(v <= flatPart ? x : rimX, v <= flatPart ? y : rimY) : bottomDepth;
    return {x, y, bodyEquatorZ + (upper ? full : -full) * height};
}

// Grip centre line, from inside the body to the tip; side = -1 left, +1 right.
struct Grip {
    double side;
    Vec3 at(double s) const {
        const Vec3 p0{side * 128.0, -5.0, -4.0}, p1{side * 190.0, -65.0, -68.0},
            p2{side * 203.0, -140.0, -77.0};
        return p0 * ((1 - s) * (1 - s)) + p1 * (2 * s * (1 - s)) + p2 * (s * s);
    }
    double radius(double s) const { return 46.0 - 12.0 * s; }
};

// A grip surface: v runs along the tube (to 0.82) and over the end cap; u runs half way round,
// over the top (upper) or the bottom.
Vec3 gripSurface(const Grip& grip, double u, double v, bool upper) {
    constexpr double tubeShare = 0.82;
    const double s = std::min(v / tubeShare, 1.0);
    const double h = 1e-4;
    const Vec3 tangent = normalized(grip.at(std::min(s + h, 1.0)) - grip.at(std::max(s - h, 0.0)));
    const Vec3 up{0, 0, 1};
    const Vec3 b = normalized(up - tangent * dot(up, tangent));
    const Vec3 n = normalized(cross(tangent, b));
    const double psi = (upper ? 0.0 : pi) + pi * u;
    const Vec3 ring = n * std::cos(psi) + b * std::sin(psi);
    if (v <= tubeShare) {
        return grip.at(s) + ring * grip.radius(s);
    }
    const double beta = (v - tubeShare) / (1 - tubeShare) * pi / 2;
    return grip.at(1.0) + (ring * std::cos(beta) + tangent * std::sin(beta)) * grip.radius(1.0);
}

// A solid of revolution about a vertical axis through (cx, cy): the profile gives (radius, z)
// for v from 0 (on the axis, top) to 1.
using Profile = std::function<std::pair<double, double>(double v)>;
Surface revolve(double cx, double cy, Profile profile) {
    return [=](double u, double v) {
        const auto [r, z] = profile(v);
        const double a = 2 * pi * u;
        return Vec3{cx + r * std::cos(a), cy + r * std::sin(a), z};
    };
}

// Piecewise-linear profile through (radius, z) points, evenly in v per segment.
Profile polyline(std::vector<std::pair<double, double>> points) {
    return [points](double v) {
        const double t = std::clamp(v, 0.0, 1.0) * double(points.size() - 1);
        const auto i = std::min(static_cast<std::size_t>(t), points.size() - 2);
        const double f = t - double(i);
        return std::pair{points[i].first + (points[i + 1].first - points[i].first) * f,
                         points[i].second + (points[i + 1].second - points[i].second) * f};
    };
}

// A rounded box (superellipsoid) centred at c with half sizes h, tilted about x by tilt radians.
Surface roundedBox(Vec3 c, Vec3 h, double planExponent, double sideExponent, double tilt = 0) {
    return [=](double u, double v) {
        const double theta = 2 * pi * u, phi = pi * v; // phi 0 = top
        const double s = signedPow(std::sin(phi), 2.0 / sideExponent);
        const double x = h.x * s * signedPow(std::cos(theta), 2.0 / planExponent);
        const double y = h.y * s * signedPow(std::sin(theta), 2.0 / planExponent);
        const double z = h.z * signedPow(std::cos(phi), 2.0 / sideExponent);
        const double ty = y * std::cos(tilt) - z * std::sin(tilt);
        const double tz = y * std::sin(tilt) + z * std::cos(tilt);
        return Vec3{c.x + x, c.y + ty, c.z + tz};
    };
}

Mesh buildPart1() {
    Mesh mesh;
    tessellate(
        mesh, [](double u, double v) { return bodyShell(u, v, true); }, 128, 27, true,
        Vec3{0, bodyCenterY, -10});
    for (double side : {-1.0, 1.0}) {
        const Grip grip{side};
        tessellate(
            mesh, [grip](double u, double v) { return gripSurface(grip, u, v, true); }, 20, 30,
            false, grip.at(0.6) - Vec3{0, 0, 10});
    }
    return mesh;
}

Mesh buildPart2() {
    Mesh mesh;
    tessellate(
        mesh, [](double u, double v) { return bodyShell(u, v, false); }, 128, 16, true,
        Vec3{0, bodyCenterY, 10});
    for (double side : {-1.0, 1.0}) {
        const Grip grip{side};
        tessellate(
            mesh, [grip](double u, double v) { return gripSurface(grip, u, v, false); }, 16, 24,
            false, grip.at(0.6) + Vec3{0, 0, 10});
    }
    // Thumb sticks: a dished cap on a short neck.
    for (double side : {-1.0, 1.0}) {
        const double cx = side * 78.0, cy = -36.0;
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i <= 5; ++i) {
            const double r = 24.0 * i / 5;
            points.push_back({r, 38.0 + 7.5 * (r / 24) * (r / 24)});
        }
        for (auto p : std::initializer_list<std::pair<double, double>>{
                 {26.0, 44.5}, {27.0, 42.0}, {26.5, 38.0}, {15.0, 35.0}, {14.0, 24.0}}) {
            points.push_back(p);
        }
        tessellate(mesh, revolve(cx, cy, polyline(points)), 26, 10, true, Vec3{cx, cy, 36.0});
    }
    // D-pad: two crossed bars.
    const Vec3 pad{-140.0, 18.0, 33.0};
    tessellate(mesh, roundedBox(pad, {25, 8, 4.5}, 8, 6), 16, 8, true, pad);
    tessellate(mesh, roundedBox(pad, {8, 25, 4.5}, 8, 6), 16, 8, true, pad);
    // Face buttons: round caps in a diamond.
    for (auto [dx, dy] :
         std::initializer_list<std::pair<double, double>>{{0, 22}, {22, 0}, {0, -22}, {-22, 0}}) {
        const double cx = 140.0 + dx, cy = 18.0 + dy;
        tessellate(mesh,
                   revolve(cx, cy, polyline({{0, 37.5}, {6, 37}, {9, 35}, {9.5, 30}, {9, 26}})), 16,
                   4, true, Vec3{cx, cy, 31});
    }
    // Touchpad: a thin rounded slab, slightly proud of the top.
    const Vec3 touch{0.0, 62.0, 37.0};
    tessellate(mesh, roundedBox(touch, {64, 32, 5}, 8, 8), 32, 8, true, touch);
    // Centre buttons: two small ones beside the touchpad and a round one below it.
    for (double side : {-1.0, 1.0}) {
        const Vec3 c{side * 80.0, 62.0, 34.0};
        tessellate(mesh, roundedBox(c, {4, 8, 4}, 4, 4), 12, 6, true, c);
    }
    tessellate(mesh, revolve(0.0, 2.0, polyline({{0, 34}, {6, 33}, {8.5, 30}, {8.5, 26}})), 12, 6,
               true, Vec3{0, 2, 28});
    // Shoulder buttons along the back edge, triggers above and behind them.
    for (double side : {-1.0, 1.0}) {
        const Vec3 shoulder{side * 138.0, 98.0, 16.0};
        tessellate(mesh, roundedBox(shoulder, {40, 12, 8}, 6, 4), 16, 6, true, shoulder);
        const Vec3 trigger{side * 138.0, 96.0, 46.0};
        tessellate(mesh, roundedBox(trigger, {34, 10, 22}, 6, 4, 0.35), 16, 6, true, trigger);
    }
    return mesh;
}

Vertex midpoint(const Vertex& a, const Vertex& b) {
    Vertex m;
    m.p = (a.p + b.p) * 0.5;
    m.n = normalized(a.n + b.n);
    return m;
}

// Splits the longest edges until the mesh has exactly `count` triangles.
void fillTo(Mesh& mesh, std::size_t count) {
    if (mesh.size() > count) {
        std::fprintf(stderr, "tessellation gives %zu triangles, more than %zu\n", mesh.size(),
                     count);
        std::exit(1);
    }
    auto longest = [](const Triangle& t) {
        double best = 0;
        for (std::size_t e = 0; e < 3; ++e) {
            best = std::max(best, length(t.v[(e + 1) % 3].p - t.v[e].p));
        }
        return best;
    };
    using Entry = std::pair<double, std::size_t>;
    std::priority_queue<Entry> queue;
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        queue.push({longest(mesh[i]), i});
    }
    while (mesh.size() < count) {
        const std::size_t i = queue.top().second;
        queue.pop();
        const Triangle t = mesh[i];
        std::size_t edge = 0;
        double best = -1;
        for (std::size_t e = 0; e < 3; ++e) {
            const double l = length(t.v[(e + 1) % 3].p - t.v[e].p);
            if (l > best) {
                best = l;
                edge = e;
            }
        }
        const Vertex& a = t.v[edge];
        const Vertex& b = t.v[(edge + 1) % 3];
        const Vertex& c = t.v[(edge + 2) % 3];
        const Vertex m = midpoint(a, b);
        // (a, m, c) and (m, b, c) keep the winding of (a, b, c).
        mesh[i] = {{a, m, c}};
        mesh.push_back({{m, b, c}});
        queue.push({longest(mesh[i]), i});
        queue.push({longest(mesh.back()), mesh.size() - 1});
    }
}

struct Box {
    Vec3 lo, hi;
};

// Maps the mesh onto the box, axis by axis; normals follow the inverse scale.
void fitTo(Mesh& mesh, const Box& target) {
    Box box{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    for (const Triangle& t : mesh) {
        for (const Vertex& v : t.v) {
            box.lo = {std::min(box.lo.x, v.p.x), std::min(box.lo.y, v.p.y),
                      std::min(box.lo.z, v.p.z)};
            box.hi = {std::max(box.hi.x, v.p.x), std::max(box.hi.y, v.p.y),
                      std::max(box.hi.z, v.p.z)};
        }
    }
    const Vec3 scale{(target.hi.x - target.lo.x) / (box.hi.x - box.lo.x),
                     (target.hi.y - target.lo.y) / (box.hi.y - box.lo.y),
                     (target.hi.z - target.lo.z) / (box.hi.z - box.lo.z)};
    std::fprintf(stderr, "fit scale %.4f %.4f %.4f\n", scale.x, scale.y, scale.z);
    for (Triangle& t : mesh) {
        for (Vertex& v : t.v) {
            v.p = {target.lo.x + (v.p.x - box.lo.x) * scale.x,
                   target.lo.y + (v.p.y - box.lo.y) * scale.y,
                   target.lo.z + (v.p.z - box.lo.z) * scale.z};
            v.n = normalized({v.n.x / scale.x, v.n.y / scale.y, v.n.z / scale.z});
            v.u = (v.p.x - target.lo.x) / (target.hi.x - target.lo.x);
            v.v = (v.p.y - target.lo.y) / (target.hi.y - target.lo.y);
        }
    }
}

// Rounds to the four decimals written out, so that the checks see what the program gets.
double rounded(double value) {
    const double r = std::round(value * 10000.0) / 10000.0;
    return r == 0.0 ? 0.0 : r;
}

void roundAll(Mesh& mesh) {
    for (Triangle& t : mesh) {
        for (Vertex& v : t.v) {
            v.p = {rounded(v.p.x), rounded(v.p.y), rounded(v.p.z)};
            v.n = normalized(v.n);
            v.n = {rounded(v.n.x), rounded(v.n.y), rounded(v.n.z)};
            v.u = rounded(std::clamp(v.u, 0.0, 1.0));
            v.v = rounded(std::clamp(v.v, 0.0, 1.0));
        }
    }
}

void check(const Mesh& mesh, const char* name) {
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const Triangle& t = mesh[i];
        const Vec3 face = cross(t.v[1].p - t.v[0].p, t.v[2].p - t.v[0].p);
        for (const Vertex& v : t.v) {
            if (!(dot(face, v.n) > 0)) {
                std::fprintf(stderr, "%s: triangle %zu is wound against its normals\n", name, i);
                for (const Vertex& w : t.v) {
                    std::fprintf(stderr, "  p %g %g %g n %g %g %g\n", w.p.x, w.p.y, w.p.z, w.n.x,
                                 w.n.y, w.n.z);
                }
                std::exit(1);
            }
            if (std::abs(length(v.n) - 1.0) > 1e-3) {
                std::fprintf(stderr, "%s: triangle %zu has a normal of length %g\n", name, i,
                             length(v.n));
                std::exit(1);
            }
        }
    }
}

Triangle referenceTriangle(const std::array<std::array<double, 8>, 3>& rows) {
    Triangle t;
    for (int i = 0; i < 3; ++i) {
        const auto& r = rows[static_cast<std::size_t>(i)];
        t.v[static_cast<std::size_t>(i)] = {{r[0], r[1], r[2]}, {r[3], r[4], r[5]}, r[6], r[7]};
    }
    return t;
}

Mesh finish(Mesh mesh, std::size_t vertexCount, const Box& extents, const Triangle& first,
            const char* name) {
    const std::size_t triangles = vertexCount / 3;
    std::fprintf(stderr, "%s: %zu triangles tessellated, %zu wanted\n", name, mesh.size() + 1,
                 triangles);
    fillTo(mesh, triangles - 1);
    fitTo(mesh, extents);
    roundAll(mesh);
    mesh.insert(mesh.begin(), first);
    check(mesh, name);
    return mesh;
}

void write(std::FILE* out, const Mesh& mesh, const char* name, const char* countName) {
    std::fprintf(out, "const ModelVertex %s[%s] = {\n", name, countName);
    for (const Triangle& t : mesh) {
        for (const Vertex& v : t.v) {
            std::fprintf(out, "{%.4ff,%.4ff,%.4ff,%.4ff,%.4ff,%.4ff,%.4ff,%.4ff},\n", v.p.x, v.p.y,
                         v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v);
        }
    }
    std::fprintf(out, "};\n\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    const Mesh part1 =
        finish(buildPart1(), 28113, Box{{-237.22, -175.93, -77.41}, {237.22, 104.95, 45.60}},
               referenceTriangle(
                   {{{6.3519, -11.0994, 30.1143, -0.0001, -0.0459, 0.9989, 0.9288, 0.9666},
                     {-0.0395, -24.3090, 29.5067, 0.0000, -0.0459, 0.9989, 0.8750, 0.7520},
                     {8.5967, -12.5032, 30.0525, -0.0001, -0.0461, 0.9989, 0.9477, 0.9438}}}),
               "meshPart1Vertices");
    const Mesh part2 = finish(
        buildPart2(), 26856, Box{{-236.49, -175.81, -111.29}, {236.60, 113.53, 70.13}},
        referenceTriangle({{{73.0822, -46.7655, 40.5438, 0.1398, 0.3843, 0.9126, 0.1559, 0.9321},
                            {71.4257, -51.5027, 42.3239, 0.1145, 0.3140, 0.9425, 0.1472, 0.9311},
                            {73.9415, -52.6751, 42.3239, 0.1677, 0.2899, 0.9423, 0.1488, 0.9051}}}),
        "meshPart2Vertices");

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by ControllerMeshGenerator. Do not edit.\n");
    std::fprintf(out, "#include \"ControllerModel.h\"\n\nnamespace nem {\n\n");
    write(out, part1, "meshPart1Vertices", "meshPart1VertexCount");
    write(out, part2, "meshPart2Vertices", "meshPart2VertexCount");
    std::fprintf(out, "} // namespace nem\n");
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
