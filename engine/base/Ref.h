#pragma once
// Intrusive reference counting. Objects start with a count of zero; a RefPtr
// holds one reference. Game code never calls retain/release by hand.

#include <atomic>
#include <cassert>
#include <cstddef>
#include <utility>

namespace engine {

class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    void retain() { _refs.fetch_add(1, std::memory_order_relaxed); }
    void release() {
        int before = _refs.fetch_sub(1, std::memory_order_acq_rel);
        assert(before > 0 && "release of an object with no references");
        if (before == 1) delete this;
    }
    int getReferenceCount() const { return _refs.load(std::memory_order_relaxed); }

protected:
    Ref() = default;
    virtual ~Ref() = default;

private:
    std::atomic<int> _refs{0};
};

template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* p) : _p(p) {
        if (_p) _p->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o._p) {}
    RefPtr(RefPtr&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
    template <class U>
    RefPtr(const RefPtr<U>& o) : RefPtr(o.get()) {}
    template <class U>
    RefPtr(RefPtr<U>&& o) noexcept : _p(o.detach()) {}
    ~RefPtr() {
        if (_p) _p->release();
    }

    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(_p, o._p);
        return *this;
    }

    T* get() const { return _p; }
    T* operator->() const { return _p; }
    T& operator*() const { return *_p; }
    operator T*() const { return _p; }
    explicit operator bool() const { return _p != nullptr; }

    void reset() { RefPtr().swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(_p, o._p); }
    // Gives up ownership without releasing; used by the converting move.
    T* detach() { return std::exchange(_p, nullptr); }

private:
    T* _p = nullptr;
};

template <class T, class U>
RefPtr<T> static_pointer_cast(const RefPtr<U>& p) {
    return RefPtr<T>(static_cast<T*>(p.get()));
}
template <class T, class U>
RefPtr<T> dynamic_pointer_cast(const RefPtr<U>& p) {
    return RefPtr<T>(dynamic_cast<T*>(p.get()));
}

// Helper for the static factories: builds T, runs its initialiser, and
// answers null when the initialiser fails.
template <class T, class... Args>
RefPtr<T> makeInit(Args&&... args) {
    RefPtr<T> p(new T());
    if (!p->init(std::forward<Args>(args)...)) return nullptr;
    return p;
}

}  // namespace engine
