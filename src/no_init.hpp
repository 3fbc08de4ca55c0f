// An allocator whose resize() leaves new values uninitialised, for large
// tables that are cleared or written in parallel right after: one thread
// writing them first would cost more than the work on them.
#pragma once

#include <memory>
#include <new>
#include <utility>

namespace planefe {

template <class T>
struct NoInit : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = NoInit<U>;
    };
    NoInit() = default;
    template <class U>
    NoInit(const NoInit<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... a) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
    }
};

}  // namespace planefe
