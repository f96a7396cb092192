#include "engine/templates/PopulatedArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

// Below this the pages fault in as usual: a few faults cost less than the system call.
constexpr std::size_t kPopulatedFrom = 256 * 1024;
// How far ahead of the end pages are made present: what a list may hold beyond its size.
constexpr std::size_t kPopulateStep = 256 * 1024;
constexpr std::size_t kFirstCapacity = 256;

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

TPopulatedBytes::~TPopulatedBytes() { std::free(data_); }

TPopulatedBytes::TPopulatedBytes(const TPopulatedBytes& AOther)
{
    if (AOther.size_ > 0)
        std::memcpy(Extend(AOther.size_), AOther.data_, AOther.size_);
}

TPopulatedBytes& TPopulatedBytes::operator=(const TPopulatedBytes& AOther)
{
    if (this != &AOther) {
        TPopulatedBytes copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

TPopulatedBytes::TPopulatedBytes(TPopulatedBytes&& AOther) noexcept
    : data_(std::exchange(AOther.data_, nullptr)), size_(std::exchange(AOther.size_, 0)),
      capacity_(std::exchange(AOther.capacity_, 0)), present_(std::exchange(AOther.present_, 0))
{
}

TPopulatedBytes& TPopulatedBytes::operator=(TPopulatedBytes&& AOther) noexcept
{
    if (this != &AOther) {
        std::free(data_);
        data_ = std::exchange(AOther.data_, nullptr);
        size_ = std::exchange(AOther.size_, 0);
        capacity_ = std::exchange(AOther.capacity_, 0);
        present_ = std::exchange(AOther.present_, 0);
    }
    return *this;
}

char* TPopulatedBytes::Extend(std::size_t AMore)
{
    const std::size_t needed = size_ + AMore;
    if (needed < size_)
        throw std::bad_alloc();
    if (needed > capacity_)
        Grow(needed);
    if (needed > present_)
        Populate(needed);
    char* const start = data_ + size_;
    size_ = needed;
    return start;
}

void TPopulatedBytes::clear()
{
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = present_ = 0;
}

void TPopulatedBytes::Grow(std::size_t ANeeded)
{
    const std::size_t capacity = std::max({ANeeded, capacity_ * 2, kFirstCapacity});
    // A new block made present before the bytes are copied in, so the copy faults in no page.
    char* const grown = static_cast<char*>(std::malloc(capacity));
    if (grown == nullptr)
        throw std::bad_alloc();
    char* const old = std::exchange(data_, grown);
    capacity_ = capacity;
    present_ = 0;
    Populate(ANeeded);
    if (size_ > 0)
        std::memcpy(data_, old, size_);
    std::free(old);
}

void TPopulatedBytes::Populate(std::size_t ANeeded)
{
    if (capacity_ < kPopulatedFrom) {
        present_ = capacity_;
        return;
    }
    // Whole pages inside the block only, from the first one not known to be present.
    const std::size_t page = PageSize();
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    const std::uintptr_t from = (base + present_ + page - 1) / page * page;
    const std::size_t end = std::min(capacity_, ANeeded + kPopulateStep);
    const std::uintptr_t to = (base + end) / page * page;
    // Where the system cannot, the pages fault in one by one as before.
    if (to > from)
        (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    present_ = end;
}
