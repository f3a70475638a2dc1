#pragma once
// A signed permutation of three axes: how a server maps the controller's physical axes onto the
// reported ones. Entry r says which physical axis reported axis r carries, and with which sign.
//
// Written as text: three comma-separated names in reported order, each optionally signed:
// "pitch,-roll,yaw" reads "reported pitch carries pitch, reported yaw carries minus roll,
// reported roll carries yaw". Gyro names are pitch, yaw, roll; accelerometer names x, y, z.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nem {

enum class AxisKind { Accel, Gyro };

struct SignedAxis {
    int axis = 0; // physical axis: 0, 1, 2 (x, y, z or pitch, yaw, roll)
    int sign = 1; // +1 or -1
    friend bool operator==(const SignedAxis&, const SignedAxis&) = default;
};

class SignedPermutation {
public:
    SignedPermutation(); // the identity
    explicit SignedPermutation(const std::array<SignedAxis, 3>& entries);

    // One of the 48, numbered 0..47 (0 is the identity).
    static SignedPermutation fromIndex(int index);
    static constexpr int kCount = 48;

    // nullopt unless the text names each axis exactly once.
    static std::optional<SignedPermutation> parse(std::string_view text, AxisKind kind);
    std::string toText(AxisKind kind) const;

    const SignedAxis& carried(int reportedAxis) const {
        return entries[static_cast<std::size_t>(reportedAxis)];
    }
    // The reported axis that carries physical axis p, with the sign it carries it with.
    SignedAxis reportedOf(int physicalAxis) const;
    bool isIdentity() const;

    // What a server with this mapping reports for the physical values.
    std::array<double, 3> apply(const std::array<double, 3>& physical) const;
    // The physical values behind what a server with this mapping reported: apply undone.
    std::array<double, 3> physicalOf(const std::array<double, 3>& reported) const;

    friend bool operator==(const SignedPermutation&, const SignedPermutation&) = default;

private:
    std::array<SignedAxis, 3> entries;
};

// "pitch", "yaw", "roll" or "x", "y", "z".
std::string_view axisName(AxisKind kind, int axis);

} // namespace nem
