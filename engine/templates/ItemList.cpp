/*
 * Stores strings compactly: all text sits in one buffer with an end offset per item, and runs mark
 * where consecutive items sharing one prefix begin, the prefix written once. StartPrefix only
 * remembers a prefix and the first AppendWithPrefix writes it, so a prefix without items costs
 * nothing. Reading joins a run's prefix to the item's own text, and each string built is counted
 * per thread.
 */
#include "engine/templates/ItemList.h"

#include <algorithm>
#include <utility>

namespace {

thread_local std::uint64_t itemsCopied = 0;

} // namespace

TFerroxItemList::TFerroxItemList(const TFerroxItemList& AOther)
    : text_(AOther.text_), ends_(AOther.ends_), runs_(AOther.runs_), pendingPrefix_(AOther.pendingPrefix_),
      prefixPending_(AOther.prefixPending_), prefixStart_(AOther.prefixStart_), prefixEnd_(AOther.prefixEnd_)
{
    CountCopied(size());
}

TFerroxItemList& TFerroxItemList::operator=(const TFerroxItemList& AOther)
{
    if (this != &AOther) {
        // Going through the copy constructor counts the copied items once before the copy is moved
        // in.
        TFerroxItemList copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

std::uint64_t TFerroxItemList::ItemsCopiedOnThisThread() { return itemsCopied; }

void TFerroxItemList::CountCopied(std::size_t ACount) { itemsCopied += ACount; }

void TFerroxItemList::clear()
{
    text_.clear();
    ends_.clear();
    runs_.clear();
    // The pending prefix is reset too, so it is not written into the next list.
    pendingPrefix_.clear();
    prefixPending_ = false;
    prefixStart_ = prefixEnd_ = 0;
}

void TFerroxItemList::StartPrefix(std::string_view APrefix)
{
    pendingPrefix_.assign(APrefix);
    prefixPending_ = true;
}

std::string_view TFerroxItemList::CurrentPrefix() const
{
    if (prefixPending_)
        return pendingPrefix_;
    return {text_.data() + prefixStart_, prefixEnd_ - prefixStart_};
}

void TFerroxItemList::UseRunWithPrefix(std::uint64_t APrefixStart, std::uint64_t APrefixEnd)
{
    if (!runs_.empty()) {
        const TRun& last = runs_.back();
        // Plain items have empty prefixes at different offsets; without this case every push_back
        // would start a run.
        const bool bothEmpty = last.PrefixStart == last.PrefixEnd && APrefixStart == APrefixEnd;
        if (bothEmpty || (last.PrefixStart == APrefixStart && last.PrefixEnd == APrefixEnd))
            return;
    }
    runs_.push_back({ends_.size(), APrefixStart, APrefixEnd});
}

void TFerroxItemList::Append(std::string_view AText)
{
    text_.append(AText);
    ends_.push_back(text_.size());
}

void TFerroxItemList::AppendWithPrefix(std::string_view ARest)
{
    if (prefixPending_) {
        // Its first item: the prefix goes in right before it, in a run of its own.
        prefixStart_ = text_.size();
        text_.append(pendingPrefix_);
        prefixEnd_ = text_.size();
        prefixPending_ = false;
        pendingPrefix_.clear();
        runs_.push_back({ends_.size(), prefixStart_, prefixEnd_});
    } else {
        // A prefix used again after other items broke its run gets a new run pointing back at the
        // text already written.
        UseRunWithPrefix(prefixStart_, prefixEnd_);
    }
    Append(ARest);
}

void TFerroxItemList::push_back(std::string_view AItem)
{
    UseRunWithPrefix(text_.size(), text_.size());
    Append(AItem);
}

void TFerroxItemList::AppendSharingFolder(std::string_view AItem)
{
    const auto slash = AItem.rfind('/');
    if (slash == std::string_view::npos) {
        push_back(AItem);
        return;
    }
    const std::string_view folder = AItem.substr(0, slash + 1);
    // Only a change of folder starts a prefix, so items grouped by folder store each folder once.
    if (folder != CurrentPrefix())
        StartPrefix(folder);
    AppendWithPrefix(AItem.substr(slash + 1));
}

std::size_t TFerroxItemList::RunOf(std::size_t AIndex) const
{
    // The last run starting at or before AINDEX; runs are in item order.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), AIndex,
                                        [](std::size_t index, const TRun& run) { return index < run.FirstItem; });
    // The first item always opens a run at index 0, so this finds one for any AIndex below size().
    return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

std::uint64_t TFerroxItemList::OwnTextStart(const TRun& ARun, std::size_t AIndex) const
{
    // Example: StartPrefix("/a/"), items x and y, push_back z, then AppendWithPrefix w give text
    // "/a/xyzw" and ends 4,5,6,7; x starts at max(3,0)=3, and w, whose reused prefix ends at 3,
    // starts at max(3,6)=6.
    const std::uint64_t previousEnd = AIndex == 0 ? 0 : ends_[AIndex - 1];
    // A run's prefix lies right before its first item when it entered the text for that item;
    // a prefix used again lies further back.
    return AIndex == ARun.FirstItem ? std::max(ARun.PrefixEnd, previousEnd) : previousEnd;
}

std::string TFerroxItemList::operator[](std::size_t AIndex) const
{
    const TRun& run = runs_[RunOf(AIndex)];
    const std::uint64_t start = OwnTextStart(run, AIndex);
    const std::string_view prefix(text_.data() + run.PrefixStart, run.PrefixEnd - run.PrefixStart);
    const std::string_view rest(text_.data() + start, ends_[AIndex] - start);
    CountCopied(1);
    std::string item;
    item.reserve(prefix.size() + rest.size());
    item.append(prefix).append(rest);
    return item;
}

std::vector<std::string> TFerroxItemList::ToVector() const
{
    std::vector<std::string> items;
    CopyItems(0, size(), items);
    return items;
}

void TFerroxItemList::CopyItems(std::size_t AFirst, std::size_t ACount, std::vector<std::string>& AOut) const
{
    AOut.clear();
    // Clamps without overflow: with 10 items, AFirst 8 and any ACount give end 10, while AFirst 12
    // gives end 12, an empty range.
    const std::size_t end = AFirst + std::min(ACount, size() - std::min(AFirst, size()));
    if (AFirst >= end)
        return;
    AOut.reserve(end - AFirst);
    CountCopied(end - AFirst);
    // One search for the first run, then run by run.
    for (std::size_t r = RunOf(AFirst), i = AFirst; i < end; ++r) {
        const TRun& run = runs_[r];
        const std::size_t last = std::min(r + 1 < runs_.size() ? runs_[r + 1].FirstItem : size(), end);
        const std::string_view prefix(text_.data() + run.PrefixStart, run.PrefixEnd - run.PrefixStart);
        for (; i < last; ++i) {
            const std::uint64_t start = OwnTextStart(run, i);
            std::string& item = AOut.emplace_back();
            item.reserve(prefix.size() + (ends_[i] - start));
            item.append(prefix).append(text_.data() + start, ends_[i] - start);
        }
    }
}

std::size_t TFerroxItemList::TextBytes() const
{
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const TRun& run = runs_[r];
        const std::size_t last = r + 1 < runs_.size() ? runs_[r + 1].FirstItem : size();
        if (last == run.FirstItem)
            continue;
        // Within a run the items' own texts lie back to back, so the run costs one span plus its
        // prefix once per item.
        bytes += (last - run.FirstItem) * (run.PrefixEnd - run.PrefixStart) +
                 (ends_[last - 1] - OwnTextStart(run, run.FirstItem));
    }
    return bytes;
}

std::size_t TFerroxItemList::HeldBytes() const
{
    return text_.capacity() + ends_.capacity() * sizeof(std::uint64_t) + runs_.capacity() * sizeof(TRun) +
           pendingPrefix_.capacity();
}

bool operator==(const TFerroxItemList& ALeft, const std::vector<std::string>& ARight)
{
    if (ALeft.size() != ARight.size())
        return false;
    for (std::size_t i = 0; i < ARight.size(); ++i) {
        // Each comparison goes through operator[] and so adds one to the copy count.
        if (ALeft[i] != ARight[i])
            return false;
    }
    return true;
}
