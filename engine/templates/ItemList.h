#pragma once

// A template's work items kept compactly: items that start with the same text (the files of one
// folder) share it, and every item costs its own text plus one offset, with no string object per
// item. A walk over a million files keeps a few bytes per file beyond the names; the items become
// strings only when they are asked for (shown or queued).

#include "engine/templates/PopulatedArray.h"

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
    // A copy counts its items in ItemsCopiedOnThisThread.
    TFerroxItemList(const TFerroxItemList& AOther);
    TFerroxItemList& operator=(const TFerroxItemList& AOther);
    TFerroxItemList(TFerroxItemList&&) noexcept = default;
    TFerroxItemList& operator=(TFerroxItemList&&) noexcept = default;

    // How many items this thread has copied out of item lists so far: every item made into a
    // string and every item of a list copied whole counts one. Lists are handed on by sharing;
    // this tells where they are copied after all.
    [[nodiscard]] static std::uint64_t ItemsCopiedOnThisThread();

    [[nodiscard]] std::size_t size() const { return ends_.size(); }
    [[nodiscard]] bool empty() const { return ends_.empty(); }
    void clear();

    // Appends one item whose whole text is AITEM. The prefix started last stays current.
    void push_back(std::string_view AItem);
    // Makes APREFIX the prefix AppendWithPrefix puts before its items, until the next StartPrefix
    // or clear. A prefix no item used takes no room.
    void StartPrefix(std::string_view APrefix);
    // Appends the item APREFIX (the one started last, "" before any) + AREST, whatever whole items
    // were pushed since that prefix was started.
    void AppendWithPrefix(std::string_view ARest);

    // Appends the item AITEM whole, sharing its text up to its last '/' with the items before it
    // when theirs is the same (the files of one folder in a row). Makes that folder the prefix
    // AppendWithPrefix uses.
    void AppendSharingFolder(std::string_view AItem);

    // The item at AINDEX (< size()) as one string.
    [[nodiscard]] std::string operator[](std::size_t AIndex) const;
    [[nodiscard]] std::string front() const { return (*this)[0]; }
    [[nodiscard]] const_iterator begin() const { return {this, 0}; }
    [[nodiscard]] const_iterator end() const { return {this, size()}; }

    // Every item as a string, in order: what the files page shows.
    [[nodiscard]] std::vector<std::string> ToVector() const;
    // Replaces AOUT's contents with the items [AFIRST, AFIRST + ACOUNT) (cut at size()), in
    // order: a part of a long list read without making strings of the rest.
    void CopyItems(std::size_t AFirst, std::size_t ACount, std::vector<std::string>& AOut) const;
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
    // Where the own text of the item AINDEX of the run ARUN starts.
    [[nodiscard]] std::uint64_t OwnTextStart(const TRun& ARun, std::size_t AIndex) const;
    // The current prefix's text.
    [[nodiscard]] std::string_view CurrentPrefix() const;
    // Makes the last run one whose prefix is text_[APREFIXSTART, APREFIXEND), starting one at the
    // next item unless the last run has that prefix already.
    void UseRunWithPrefix(std::uint64_t APrefixStart, std::uint64_t APrefixEnd);
    void Append(std::string_view AText);

    static void CountCopied(std::size_t ACount);

    TPopulatedText text_;
    TPopulatedArray<std::uint64_t> ends_;
    TPopulatedArray<TRun> runs_;
    // The prefix StartPrefix made current. It enters text_ just before the first item that uses
    // it (so an item's own text always follows the item before, or its fresh prefix), and is then
    // text_[prefixStart_, prefixEnd_): whole items pushed after it leave it there for later items.
    std::string pendingPrefix_;
    bool prefixPending_ = false;
    std::uint64_t prefixStart_ = 0;
    std::uint64_t prefixEnd_ = 0;
};
