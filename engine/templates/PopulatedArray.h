#pragma once

// Memory for arrays that grow long (a listing of a million files keeps tens of MiB): once large,
// the pages ahead of the end are made present many at a time with one system call, where letting
// each new page fault in costs one trap per page. On a virtual machine a trap costs far more than
// the bytes it brings, and a listing then spent more time faulting pages in than reading folders.
// A larger block is made present before the bytes are copied into it.

#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

class TPopulatedBytes {
public:
    TPopulatedBytes() = default;
    ~TPopulatedBytes();
    TPopulatedBytes(const TPopulatedBytes& AOther);
    TPopulatedBytes& operator=(const TPopulatedBytes& AOther);
    TPopulatedBytes(TPopulatedBytes&& AOther) noexcept;
    TPopulatedBytes& operator=(TPopulatedBytes&& AOther) noexcept;

    [[nodiscard]] char* data() { return data_; }
    [[nodiscard]] const char* data() const { return data_; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    // Grows the size by AMORE bytes and returns where they start (their contents undefined).
    // Throws std::bad_alloc when the memory cannot be had.
    [[nodiscard]] char* Extend(std::size_t AMore);
    void clear();

private:
    void Grow(std::size_t ANeeded);
    void Populate(std::size_t ANeeded);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Bytes from the start known to be present in memory.
    std::size_t present_ = 0;
};

// An array of trivially copyable values on TPopulatedBytes.
template <typename T>
class TPopulatedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    [[nodiscard]] std::size_t size() const { return bytes_.size() / sizeof(T); }
    [[nodiscard]] bool empty() const { return bytes_.size() == 0; }
    [[nodiscard]] std::size_t capacity() const { return bytes_.capacity() / sizeof(T); }
    [[nodiscard]] const T* data() const { return reinterpret_cast<const T*>(bytes_.data()); }
    [[nodiscard]] const T* begin() const { return data(); }
    [[nodiscard]] const T* end() const { return data() + size(); }
    const T& operator[](std::size_t AIndex) const { return data()[AIndex]; }
    const T& back() const { return data()[size() - 1]; }
    void push_back(const T& AValue) { std::memcpy(bytes_.Extend(sizeof(T)), &AValue, sizeof(T)); }
    void clear() { bytes_.clear(); }

private:
    TPopulatedBytes bytes_;
};

// The text of many items end to end.
class TPopulatedText {
public:
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::size_t capacity() const { return bytes_.capacity(); }
    [[nodiscard]] const char* data() const { return bytes_.data(); }
    void append(std::string_view AText)
    {
        if (!AText.empty())
            std::memcpy(bytes_.Extend(AText.size()), AText.data(), AText.size());
    }
    void clear() { bytes_.clear(); }

private:
    TPopulatedBytes bytes_;
};
