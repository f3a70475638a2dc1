#include "SignedPermutation.h"

#include <algorithm>

namespace nem {

namespace {

// The position in these lists is the axis number, used both for reading and for writing text.
constexpr std::array<std::string_view, 3> kGyroNames = {"pitch", "yaw", "roll"};
constexpr std::array<std::string_view, 3> kAccelNames = {"x", "y", "z"};

// Strips spaces but not tabs. An item of spaces alone becomes empty and then matches no axis name.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

} // namespace

std::string_view axisName(AxisKind kind, int axis) {
    const auto& names = kind == AxisKind::Gyro ? kGyroNames : kAccelNames;
    // axis must be 0, 1 or 2; it is used as an index unchecked.
    return names[static_cast<std::size_t>(axis)];
}

SignedPermutation::SignedPermutation() : entries{{{0, 1}, {1, 1}, {2, 1}}} {}

SignedPermutation::SignedPermutation(const std::array<SignedAxis, 3>& entries_)
    : entries(entries_) {}

SignedPermutation SignedPermutation::fromIndex(int index) {
    // Six orders of the axes times eight sign patterns.
    static constexpr std::array<std::array<int, 3>, 6> kOrders = {
        {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    // The low three bits choose the signs and the rest the order, so 0 to 47 give each mapping
    // once and larger values repeat. 13 is order 1 with bits 101: "-x,z,-y". index must not be
    // negative.
    const auto& order = kOrders[static_cast<std::size_t>((index / 8) % 6)];
    std::array<SignedAxis, 3> entries{};
    for (std::size_t r = 0; r < 3; ++r)
        entries[r] = {order[r], (index >> r) & 1 ? -1 : 1};
    return SignedPermutation(entries);
}

std::optional<SignedPermutation> SignedPermutation::parse(std::string_view text, AxisKind kind) {
    std::array<SignedAxis, 3> entries{};
    std::array<bool, 3> seen{};
    for (std::size_t r = 0; r < 3; ++r) {
        const std::size_t comma = text.find(',');
        // The first two items must be followed by a comma and the third must not, which rejects
        // both too few and too many items.
        if ((r < 2) != (comma != std::string_view::npos))
            return std::nullopt;
        std::string_view item = trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        int sign = 1;
        if (!item.empty() && (item.front() == '-' || item.front() == '+')) {
            sign = item.front() == '-' ? -1 : 1;
            // One sign is taken, with no space allowed after it: "-y" is read, "- y" fails.
            item.remove_prefix(1);
        }
        int axis = -1;
        for (int a = 0; a < 3; ++a)
            if (sameIgnoringCase(item, axisName(kind, a)))
                axis = a;
        // Refusing a repeated axis makes three accepted items a true permutation.
        if (axis < 0 || seen[static_cast<std::size_t>(axis)])
            return std::nullopt;
        seen[static_cast<std::size_t>(axis)] = true;
        entries[r] = {axis, sign};
    }
    return SignedPermutation(entries);
}

std::string SignedPermutation::toText(AxisKind kind) const {
    std::string text;
    for (std::size_t r = 0; r < 3; ++r) {
        if (r > 0)
            text += ',';
        // A plus sign is left out, and parse() with the same kind reads the result back to the
        // same mapping.
        if (entries[r].sign < 0)
            text += '-';
        text += axisName(kind, entries[r].axis);
    }
    return text;
}

SignedAxis SignedPermutation::reportedOf(int physicalAxis) const {
    for (int r = 0; r < 3; ++r)
        if (entries[static_cast<std::size_t>(r)].axis == physicalAxis)
            return {r, entries[static_cast<std::size_t>(r)].sign};
    return {};
}

bool SignedPermutation::isIdentity() const {
    return *this == SignedPermutation();
}

std::array<double, 3> SignedPermutation::apply(const std::array<double, 3>& physical) const {
    std::array<double, 3> reported{};
    // With "-y,x,z" a flat controller's (0, -1, 0) is reported as (1, 0, 0).
    for (std::size_t r = 0; r < 3; ++r)
        reported[r] = entries[r].sign * physical[static_cast<std::size_t>(entries[r].axis)];
    return reported;
}

std::array<double, 3> SignedPermutation::physicalOf(const std::array<double, 3>& reported) const {
    std::array<double, 3> physical{};
    for (std::size_t r = 0; r < 3; ++r)
        physical[static_cast<std::size_t>(entries[r].axis)] = entries[r].sign * reported[r];
    return physical;
}

} // namespace nem
