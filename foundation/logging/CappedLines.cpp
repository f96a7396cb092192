/*
 * Appends and reads share one mutex, and each append trims the deque from the front at once, so it
 * holds at most maxLines_ lines between calls.
 */
#include "foundation/logging/CappedLines.h"

#include <iterator>

void TCappedLines::Append(std::string line)
{
    std::lock_guard lock(lock_);
    lines_.push_back(std::move(line));
    DropOverflow();
}

void TCappedLines::Append(std::vector<std::string> lines)
{
    std::lock_guard lock(lock_);
    lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    DropOverflow();
}

void TCappedLines::DropOverflow()
{
    // With maxLines_ 3 and two lines held, appending four gives six, so three go and dropped_
    // grows by 3.
    while (lines_.size() > maxLines_) {
        lines_.pop_front();
        ++dropped_;
    }
}

TCappedLines::Snapshot TCappedLines::Copy() const
{
    std::lock_guard lock(lock_);
    return {std::vector<std::string>(lines_.begin(), lines_.end()), dropped_};
}

std::size_t TCappedLines::Count() const
{
    std::lock_guard lock(lock_);
    return lines_.size();
}

void TCappedLines::Clear()
{
    std::lock_guard lock(lock_);
    lines_.clear();
    dropped_ = 0;
}
