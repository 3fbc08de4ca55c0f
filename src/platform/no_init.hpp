// An allocator whose resize() leaves new values uninitialised, for large
// tables that are cleared or written in parallel right after: one thread
// writing them first would cost more than the work on them. Its memory
// starts on a cache line, so that the solver's tiles of 8 doubles in a
// column are one line each.
#pragma once

#include <cstddef>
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
    static constexpr std::align_val_t LINE{64};
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), LINE)); }
    void deallocate(T* p, std::size_t) noexcept { ::operator delete(p, LINE); }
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
