#pragma once
// Vectors that leave the items they grow by unset.
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// An allocator whose vectors leave the items they grow by unset. For lists
// of millions of items that are sized at once and then written item by item,
// often from several threads: zeroing them first, on one thread, took longer
// than filling them. Only for types whose storage is their object (trivially
// copyable and destroyed), so an item not yet written merely holds an
// unspecified value; whoever grows such a vector writes every item it keeps.
template <typename T> struct UnsetOnGrow : std::allocator<T> {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    template <typename U> struct rebind { using other = UnsetOnGrow<U>; };
    UnsetOnGrow() = default;
    template <typename U> explicit UnsetOnGrow(const UnsetOnGrow<U>&) noexcept {}
    template <typename U> void construct(U*) noexcept {}
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename T> using UnsetVector = std::vector<T, UnsetOnGrow<T>>;
