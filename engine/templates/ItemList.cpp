#include "engine/templates/ItemList.h"

#include <algorithm>

void TFerroxItemList::clear()
{
    text_.clear();
    ends_.clear();
    runs_.clear();
}

void TFerroxItemList::StartPrefix(std::string_view APrefix)
{
    // The last group got no item: its prefix is dropped rather than kept for nothing.
    if (!runs_.empty() && runs_.back().FirstItem == ends_.size()) {
        text_.resize(runs_.back().PrefixStart);
        runs_.pop_back();
    }
    const std::uint64_t start = text_.size();
    text_.append(APrefix);
    runs_.push_back({ends_.size(), start, text_.size()});
}

void TFerroxItemList::Append(std::string_view AText)
{
    text_.append(AText);
    ends_.push_back(text_.size());
}

void TFerroxItemList::AppendWithPrefix(std::string_view ARest)
{
    if (runs_.empty())
        StartPrefix({});
    Append(ARest);
}

void TFerroxItemList::push_back(std::string_view AItem)
{
    const bool lastHasNoPrefix = !runs_.empty() && runs_.back().PrefixStart == runs_.back().PrefixEnd;
    if (!lastHasNoPrefix)
        StartPrefix({});
    Append(AItem);
}

std::size_t TFerroxItemList::RunOf(std::size_t AIndex) const
{
    // The last run starting at or before AINDEX; runs are in item order.
    const auto after = std::upper_bound(runs_.begin(), runs_.end(), AIndex,
                                        [](std::size_t index, const TRun& run) { return index < run.FirstItem; });
    return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

std::string TFerroxItemList::operator[](std::size_t AIndex) const
{
    const TRun& run = runs_[RunOf(AIndex)];
    const std::uint64_t start = AIndex == run.FirstItem ? run.PrefixEnd : ends_[AIndex - 1];
    const std::string_view prefix(text_.data() + run.PrefixStart, run.PrefixEnd - run.PrefixStart);
    const std::string_view rest(text_.data() + start, ends_[AIndex] - start);
    std::string item;
    item.reserve(prefix.size() + rest.size());
    item.append(prefix).append(rest);
    return item;
}

std::vector<std::string> TFerroxItemList::ToVector() const
{
    std::vector<std::string> items;
    items.reserve(size());
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const TRun& run = runs_[r];
        const std::size_t last = r + 1 < runs_.size() ? runs_[r + 1].FirstItem : size();
        const std::string_view prefix(text_.data() + run.PrefixStart, run.PrefixEnd - run.PrefixStart);
        std::uint64_t start = run.PrefixEnd;
        for (std::size_t i = run.FirstItem; i < last; ++i) {
            std::string& item = items.emplace_back();
            item.reserve(prefix.size() + (ends_[i] - start));
            item.append(prefix).append(text_.data() + start, ends_[i] - start);
            start = ends_[i];
        }
    }
    return items;
}

std::size_t TFerroxItemList::TextBytes() const
{
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const TRun& run = runs_[r];
        const std::size_t last = r + 1 < runs_.size() ? runs_[r + 1].FirstItem : size();
        if (last == run.FirstItem)
            continue;
        bytes += (last - run.FirstItem) * (run.PrefixEnd - run.PrefixStart) + (ends_[last - 1] - run.PrefixEnd);
    }
    return bytes;
}

std::size_t TFerroxItemList::HeldBytes() const
{
    return text_.capacity() + ends_.capacity() * sizeof(std::uint64_t) + runs_.capacity() * sizeof(TRun);
}

bool operator==(const TFerroxItemList& ALeft, const std::vector<std::string>& ARight)
{
    if (ALeft.size() != ARight.size())
        return false;
    for (std::size_t i = 0; i < ARight.size(); ++i) {
        if (ALeft[i] != ARight[i])
            return false;
    }
    return true;
}
