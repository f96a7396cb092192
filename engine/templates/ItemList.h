#pragma once

// A template's work items kept compactly: items that start with the same text (the files of one
// folder) share it, and every item costs its own text plus one offset, with no string object per
// item. A walk over a million files keeps a few bytes per file beyond the names; the items become
// strings only when they are asked for (shown or queued).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class TFerroxItemList {
public:
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string;

        const_iterator() = default;
        const_iterator(const TFerroxItemList* AList, std::size_t AIndex) : list_(AList), index_(AIndex) {}
        std::string operator*() const { return (*list_)[index_]; }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++index_;
            return before;
        }
        const_iterator operator+(difference_type ACount) const
        {
            return {list_, static_cast<std::size_t>(static_cast<difference_type>(index_) + ACount)};
        }
        difference_type operator-(const const_iterator& AOther) const
        {
            return static_cast<difference_type>(index_) - static_cast<difference_type>(AOther.index_);
        }
        bool operator==(const const_iterator& AOther) const { return index_ == AOther.index_; }

    private:
        const TFerroxItemList* list_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = const_iterator;
    using value_type = std::string;
    using size_type = std::size_t;

    TFerroxItemList() = default;
    TFerroxItemList(std::initializer_list<std::string_view> AItems)
    {
        for (const std::string_view item : AItems)
            push_back(item);
    }

    [[nodiscard]] std::size_t size() const { return ends_.size(); }
    [[nodiscard]] bool empty() const { return ends_.empty(); }
    void clear();

    // Appends one item whose whole text is AITEM.
    void push_back(std::string_view AItem);
    // Starts a group of items that all begin with APREFIX; AppendWithPrefix adds them. A group
    // left without items takes no room.
    void StartPrefix(std::string_view APrefix);
    // Appends the item APREFIX (the last one started) + AREST.
    void AppendWithPrefix(std::string_view ARest);

    // The item at AINDEX (< size()) as one string.
    [[nodiscard]] std::string operator[](std::size_t AIndex) const;
    [[nodiscard]] std::string front() const { return (*this)[0]; }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, size()}; }

    // Every item as a string, in order: what the worker's queue and the files page take.
    [[nodiscard]] std::vector<std::string> ToVector() const;
    // The length of all items' text together, as strings would hold it.
    [[nodiscard]] std::size_t TextBytes() const;
    // The bytes the items take here (text and offsets, reserved room included).
    [[nodiscard]] std::size_t HeldBytes() const;

    friend bool operator==(const TFerroxItemList& ALeft, const std::vector<std::string>& ARight);

private:
    // Items ARUN holds: [FirstItem, next run's FirstItem). Its prefix is text_[PrefixStart,
    // PrefixEnd); each item's own text follows, up to its entry in ends_.
    struct TRun {
        std::size_t FirstItem;
        std::uint64_t PrefixStart;
        std::uint64_t PrefixEnd;
    };

    [[nodiscard]] std::size_t RunOf(std::size_t AIndex) const;
    void Append(std::string_view AText);

    std::string text_;
    std::vector<std::uint64_t> ends_;
    std::vector<TRun> runs_;
};
