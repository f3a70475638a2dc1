#pragma once
// An owning reference to a reference-counted layer object: copying adds a reference, dropping
// releases it.

#include <utility>

namespace nem {

template <typename T> class D3DRef {
public:
    D3DRef() = default;
    // Adopts a reference the caller already owns (for example from a creation call).
    static D3DRef adopt(T* object) {
        D3DRef ref;
        ref.object = object;
        return ref;
    }
    // Takes a new reference to an object owned elsewhere.
    static D3DRef share(T* object) {
        if (object != nullptr) {
            object->AddRef();
        }
        return adopt(object);
    }

    D3DRef(const D3DRef& other) : object(other.object) {
        if (object != nullptr) {
            object->AddRef();
        }
    }
    D3DRef(D3DRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    D3DRef& operator=(D3DRef other) noexcept {
        std::swap(object, other.object);
        return *this;
    }
    ~D3DRef() { reset(); }

    // Empties the reference first, then releases the object.
    void reset() {
        if (T* old = std::exchange(object, nullptr)) {
            old->Release();
        }
    }
    // Releases the current object and returns the slot for an out-parameter.
    T** put() {
        reset();
        return &object;
    }

    T* get() const { return object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object = nullptr;
};

} // namespace nem
