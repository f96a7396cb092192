#pragma once

// A list of text lines appended from any thread and copied by a page on the UI thread. Only the
// newest MaxLines are kept, so a long session cannot grow the list without bound; the copy says
// how many older lines were let go.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

class TCappedLines {
public:
    static constexpr std::size_t kDefaultMaxLines = 20000;
    explicit TCappedLines(std::size_t maxLines = kDefaultMaxLines) : maxLines_(maxLines) {}

    void Append(std::string line);
    // Appends LINES together, so lines of other threads never fall between them.
    void Append(std::vector<std::string> lines);

    struct Snapshot {
        std::vector<std::string> Lines;
        // Lines dropped from the front since the last Clear.
        std::size_t Dropped = 0;
    };
    // A copy taken under the lock the appends take.
    [[nodiscard]] Snapshot Copy() const;
    [[nodiscard]] std::size_t Count() const;
    // Empties the list and forgets the dropped lines.
    void Clear();

private:
    // Caller holds lock_.
    void DropOverflow();

    mutable std::mutex lock_;
    std::deque<std::string> lines_;
    std::size_t dropped_ = 0;
    std::size_t maxLines_;
};
