#pragma once
// Reference counting shared by every object of the software device.

#include "D3D9Interfaces.h"

#include <atomic>

namespace nem {

template <typename Interface> class RefCountedObject : public Interface {
public:
    unsigned long AddRef() override { return references.fetch_add(1) + 1; }
    unsigned long Release() override {
        const unsigned long left = references.fetch_sub(1) - 1;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    RefCountedObject() = default;
    ~RefCountedObject() override = default;

private:
    std::atomic<unsigned long> references{1};
};

} // namespace nem
