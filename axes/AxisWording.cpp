#include "AxisWording.h"

#include <cmath>
#include <cstdio>

namespace nem {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// Changes ASCII letters only, so the result doesn't depend on the locale.
std::string upper(std::string_view name) {
    std::string text(name);
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string axisText(AxisKind kind, int axis) {
    return kind == AxisKind::Accel ? upper(axisName(kind, axis))
                                   : std::string(axisName(kind, axis));
}

} // namespace

// The format has to hold one conversion, and for a double. Text beyond 255 characters is cut off.
std::string formatted(const char* format, double value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string vectorText(const std::array<double, 3>& v) {
    // Appended piece by piece: GCC 12 warns falsely about a literal plus a temporary string.
    std::string text("(");
    for (std::size_t a = 0; a < 3; ++a) {
        text += formatted("%+.2f", v[a]);
        text += a < 2 ? ", " : ")";
    }
    return text;
}

std::string fieldLabel(AxisKind kind, int reportedAxis) {
    std::string text(kind == AxisKind::Accel ? "accel " : "gyro ");
    text += axisText(kind, reportedAxis);
    return text;
}

std::string signedAxisLabel(AxisKind kind, const SignedAxis& axis) {
    std::string text(axis.sign < 0 ? "-" : "+");
    text += axisText(kind, axis.axis);
    return text;
}

// Index r of carried is the reported axis, and its entry is the physical axis and sign found
// there. Three passes look for a swap, a rotation, then single errors; described marks the axes
// already explained so that later passes leave them out. Unknown entries never produce a finding.
std::vector<std::string> describeMapping(AxisKind kind,
                                         const std::array<std::optional<SignedAxis>, 3>& carried) {
    std::vector<std::string> findings;
    const std::string prefix = kind == AxisKind::Accel ? "accel " : "gyro ";
    std::array<bool, 3> described{};
    // Two reported axes that carry each other: a swap.
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            const auto& ca = carried[static_cast<std::size_t>(a)];
            const auto& cb = carried[static_cast<std::size_t>(b)];
            // Both entries must be known and point at each other. With yaw carrying roll and roll
            // carrying minus yaw, the finding is "gyro yaw and roll are swapped, gyro roll with
            // the wrong sign". Three axes leave room for one such pair at most.
            if (ca && cb && ca->axis == b && cb->axis == a) {
                // "gyro pitch and yaw are swapped", then which of the two also has its sign
                // turned, in the same finding so that the pair reads as one mistake.
                std::string text =
                    prefix + axisText(kind, a) + " and " + axisText(kind, b) + " are swapped";
                if (ca->sign < 0 && cb->sign < 0)
                    text += ", each with the wrong sign";
                else if (ca->sign < 0 || cb->sign < 0)
                    text += ", " + fieldLabel(kind, ca->sign < 0 ? a : b) + " with the wrong sign";
                findings.push_back(text);
                described[static_cast<std::size_t>(a)] = described[static_cast<std::size_t>(b)] =
                    true;
            }
        }
    }
    // All three moved round: a rotation of the axes.
    bool allMoved = true;
    // One unknown, unmoved or already described axis rules a rotation out. When all three have
    // moved and no two are swapped, the entries can only form a cycle, such as X to Y, Y to Z and
    // Z to X.
    for (int r = 0; r < 3; ++r) {
        const auto& c = carried[static_cast<std::size_t>(r)];
        allMoved = allMoved && c && c->axis != r && !described[static_cast<std::size_t>(r)];
    }
    if (allMoved) {
        std::string text = prefix + "axes are rotated: ";
        for (int r = 0; r < 3; ++r) {
            const auto& c = *carried[static_cast<std::size_t>(r)];
            text += (r > 0 ? ", " : "") + fieldLabel(kind, r) + " carries " +
                    (c.sign < 0 ? "minus " : "") + axisText(kind, c.axis);
            described[static_cast<std::size_t>(r)] = true;
        }
        findings.push_back(text);
    }
    // What remains is an axis in its own place with its sign turned, including the third one
    // beside a swap, or a moved axis whose partners are unknown, as in "accel X carries -Z; +X
    // expected".
    for (int r = 0; r < 3; ++r) {
        const auto& c = carried[static_cast<std::size_t>(r)];
        if (!c || described[static_cast<std::size_t>(r)])
            continue;
        if (c->axis == r && c->sign < 0)
            findings.push_back(fieldLabel(kind, r) + " has the wrong sign");
        else if (c->axis != r)
            findings.push_back(fieldLabel(kind, r) + " carries " + signedAxisLabel(kind, *c) +
                               "; " + signedAxisLabel(kind, {r, 1}) + " expected");
    }
    return findings;
}

// The order of the tests matters: the specific unit mix-ups come before the general ranges that
// would also match them. A scale of 57.3 is above 5 too, and would otherwise be put down to raw
// counts.
std::string describeGyroScale(double scale, double tolerance) {
    if (std::fabs(scale - 1.0) <= tolerance)
        return {};
    // Zero and negative scales end here as well, which keeps the divisions 1.0 / scale below from
    // dividing by zero.
    if (scale <= 1e-6)
        return "gyro shows no turn at all";
    if (std::fabs(scale / kDegreesPerRadian - 1.0) < 0.05)
        return formatted("gyro reads %.1f times too much: degrees per second converted as if they "
                         "were radians per second?",
                         scale);
    if (std::fabs(scale * kDegreesPerRadian - 1.0) < 0.05)
        return formatted("gyro reads %.1f times too little: radians per second sent as degrees "
                         "per second?",
                         1.0 / scale);
    if (scale > 5.0)
        return formatted("gyro reads %.3g times too much: raw sensor counts?", scale);
    if (scale > 1.0)
        return formatted("gyro reads %.2f times too much", scale);
    // The factor is inverted to read naturally: a scale of 0.5 becomes "2.00 times too little".
    return formatted("gyro reads %.2f times too little", 1.0 / scale);
}

std::string describeAccelMagnitude(double magnitude, double tolerance) {
    if (std::fabs(magnitude - 1.0) <= tolerance)
        return {};
    std::string text = formatted("accel reads %.3g g at rest; 1 g expected", magnitude);
    if (const std::string hint = accelUnitHint(magnitude); !hint.empty())
        text += ": " + hint;
    return text;
}

std::string accelUnitHint(double magnitude) {
    if (std::fabs(magnitude / 9.80665 - 1.0) < 0.05)
        return "metres per second squared sent as g?";
    if (magnitude > 20.0)
        return "raw sensor counts?";
    return {};
}

std::string describeTimestampTicks(double ticksPerSecond) {
    if (ticksPerSecond == 1e6)
        return {};
    if (ticksPerSecond == 1e3)
        return "timestamps count milliseconds; microseconds expected";
    if (ticksPerSecond == 1e9)
        return "timestamps count nanoseconds; microseconds expected";
    return formatted("timestamps advance %.6g per second; 1000000 (microseconds) expected",
                     ticksPerSecond);
}

} // namespace nem
