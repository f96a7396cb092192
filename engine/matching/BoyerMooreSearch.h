#pragma once

// Boyer-Moore search (bad-character and strong good-suffix rules) over strings and streams.
// String positions count from 1; stream positions are 0-based byte offsets.

#include <cstdint>
#include <functional>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

class TBMSearchAlgorithm {
public:
    // Called for every match that is not stopped by StopAtFirst; set STOP to end the search.
    using TFoundEvent = std::function<void(TBMSearchAlgorithm& searcher, std::int64_t position, bool& stop)>;

    virtual ~TBMSearchAlgorithm() = default;

    // The base versions only reset the results and remember the pattern.
    virtual void SearchStream(std::istream& stream, std::string_view pattern);
    virtual void SearchString(std::string_view text, std::string_view pattern);

    std::string Pattern;
    bool StopAtFirst = false;
    std::int64_t LastPosition = -1;
    // Bytes of a stream to search at most; 0 searches the whole stream.
    std::int64_t MaxBytes = 0;
    bool Found = false;
    TFoundEvent OnFound;

protected:
    void ResetSearch(std::string_view pattern);
    // Records a match; true when the search has to stop.
    bool ReportMatch(std::int64_t position);
};

class TBoyerMooreTavrin : public TBMSearchAlgorithm {
public:
    // Streams are read in blocks of this size; a pattern must be shorter to be searched in one.
    static constexpr std::size_t kBlockSize = 4096;

    // A pattern of kBlockSize bytes or more is refused: nothing is found.
    void SearchStream(std::istream& stream, std::string_view pattern) override;
    void SearchString(std::string_view text, std::string_view pattern) override;

private:
    void Prepare(std::string_view pattern);
    // Scans one block whose first byte lies at BASE in the searched data. Windows starting before
    // FIRSTNEWWINDOW were already tested with the previous block and are not reported again.
    // True when a report asked to stop.
    bool ScanBlock(std::string_view block, std::int64_t base, std::size_t firstNewWindow);

    std::string patternBytes_;
    std::int32_t badCharacter_[256] = {};
    std::vector<std::int32_t> borderPositions_;
    std::vector<std::int32_t> shifts_;
};

// Start-up step: credits the search algorithm ("Boyer Moore Implementation").
void GlimmetBoyerMooreStartup();
