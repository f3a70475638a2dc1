#pragma once
// The count of software device objects that must be released before the device can be reset.

#include <atomic>
#include <memory>

namespace nem {

// Counts the objects that must be released before the device can be reset: additional swap
// chains, surfaces and default-pool buffers. Shared with the objects, which may outlive the
// device.
struct ResetBlockers {
    std::atomic<int> count{0};
};

// Registers an object with the counter for its lifetime.
class ResetBlocker {
public:
    explicit ResetBlocker(std::shared_ptr<ResetBlockers> blockers_)
        : blockers(std::move(blockers_)) {
        if (blockers) {
            ++blockers->count;
        }
    }
    ~ResetBlocker() {
        if (blockers) {
            --blockers->count;
        }
    }
    ResetBlocker(const ResetBlocker&) = delete;
    ResetBlocker& operator=(const ResetBlocker&) = delete;

private:
    std::shared_ptr<ResetBlockers> blockers;
};

} // namespace nem
