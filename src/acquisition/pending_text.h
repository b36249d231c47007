#pragma once
// Storage of a channel's pending data-log text. While a disk is full this text is most of the
// program's memory, and is cut and grown all the time: from the allocator's heaps, the
// buffers freed would stay resident as holes between the live ones (some 15 % of the budget
// on top of it, measured). A large buffer therefore has pages of its own, which go back to
// the system when it is freed, so what the budget counts is what the process holds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <new>
#include <string>

namespace tessarin {

// From this size up a buffer has pages of its own; smaller ones come from the heap.
inline constexpr size_t kPendingMappedFrom = 16u << 10;
// In front of every buffer: whether it is mapped, so that one whose mapping was refused (too
// many mappings) can come from the heap instead.
inline constexpr size_t kPendingTag = alignof(std::max_align_t);

template <typename T>
struct PendingTextAllocator {
    using value_type = T;
    PendingTextAllocator() = default;
    template <typename U>
    PendingTextAllocator(const PendingTextAllocator<U>&) {}

    static size_t mappedBytes(size_t bytes) {
        static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
        return (bytes + page - 1) / page * page;
    }
    T* allocate(size_t n) {
        const size_t bytes = kPendingTag + n * sizeof(T);
        void* p = bytes < kPendingMappedFrom
                      ? MAP_FAILED
                      : ::mmap(nullptr, mappedBytes(bytes), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        const bool mapped = p != MAP_FAILED;
        if (!mapped) p = ::operator new(bytes);
        *static_cast<bool*>(p) = mapped;
        return reinterpret_cast<T*>(static_cast<char*>(p) + kPendingTag);
    }
    void deallocate(T* data, size_t n) {
        char* p = reinterpret_cast<char*>(data) - kPendingTag;
        if (*reinterpret_cast<bool*>(p))
            ::munmap(p, mappedBytes(kPendingTag + n * sizeof(T)));
        else
            ::operator delete(p);
    }
    template <typename U>
    bool operator==(const PendingTextAllocator<U>&) const {
        return true;
    }
};

using PendingText = std::basic_string<char, std::char_traits<char>, PendingTextAllocator<char>>;

// A capacity of at least `wanted` that fills the pages a mapped buffer takes anyway (the
// string adds its terminating zero).
inline size_t PendingTextCapacity(size_t wanted) {
    const size_t bytes = kPendingTag + wanted + 1;
    if (bytes < kPendingMappedFrom) return wanted;
    return PendingTextAllocator<char>::mappedBytes(bytes) - kPendingTag - 1;
}

// The memory a pending text holds: none while it fits in the string itself.
inline size_t PendingTextHeldBytes(const PendingText& text) {
    static const size_t inObject = PendingText().capacity();
    const size_t bytes = kPendingTag + text.capacity() + 1;
    if (text.capacity() <= inObject) return 0;
    return bytes < kPendingMappedFrom ? bytes : PendingTextAllocator<char>::mappedBytes(bytes);
}

}  // namespace tessarin
