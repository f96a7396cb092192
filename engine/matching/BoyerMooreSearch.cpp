#include "engine/matching/BoyerMooreSearch.h"

#include "foundation/program/Credits.h"

#include <algorithm>
#include <array>

void TBMSearchAlgorithm::ResetSearch(std::string_view pattern)
{
    Pattern = std::string(pattern);
    LastPosition = -1;
    Found = false;
}

void TBMSearchAlgorithm::SearchStream(std::istream& /*stream*/, std::string_view pattern)
{
    ResetSearch(pattern);
}

void TBMSearchAlgorithm::SearchString(std::string_view /*text*/, std::string_view pattern)
{
    ResetSearch(pattern);
}

bool TBMSearchAlgorithm::ReportMatch(std::int64_t position)
{
    Found = true;
    LastPosition = position;
    if (StopAtFirst)
        return true;
    bool stop = false;
    if (OnFound)
        OnFound(*this, position, stop);
    return stop;
}

void TBoyerMooreTavrin::Prepare(std::string_view pattern)
{
    patternBytes_ = std::string(pattern);
    const auto m = static_cast<std::int32_t>(pattern.size());
    std::fill(std::begin(badCharacter_), std::end(badCharacter_), -1);
    for (std::int32_t i = 0; i < m; ++i)
        badCharacter_[static_cast<unsigned char>(pattern[i])] = i;

    // Strong good-suffix rule: borders are found from the pattern's end, then the shifts that are
    // still unset are filled from the widest border.
    borderPositions_.assign(m + 1, 0);
    shifts_.assign(m + 1, 0);
    std::int32_t i = m;
    std::int32_t j = m + 1;
    borderPositions_[i] = j;
    while (i > 0) {
        while (j <= m && pattern[i - 1] != pattern[j - 1]) {
            if (shifts_[j] == 0)
                shifts_[j] = j - i;
            j = borderPositions_[j];
        }
        --i;
        --j;
        borderPositions_[i] = j;
    }
    j = borderPositions_[0];
    for (i = 0; i <= m; ++i) {
        if (shifts_[i] == 0)
            shifts_[i] = j;
        if (i == j)
            j = borderPositions_[j];
    }
}

bool TBoyerMooreTavrin::ScanBlock(std::string_view block, std::int64_t base, std::size_t firstNewWindow)
{
    const std::size_t m = patternBytes_.size();
    const std::size_t n = block.size();
    if (m == 0 || n < m)
        return false;

    // The window that ends at the block's last byte is tested first, so with StopAtFirst a match
    // there wins over earlier ones.
    const std::size_t lastWindow = n - m;
    if (lastWindow >= firstNewWindow && block.substr(lastWindow) == patternBytes_) {
        if (ReportMatch(base + static_cast<std::int64_t>(lastWindow)))
            return true;
    }

    std::size_t j = 0;
    while (j < lastWindow) {
        auto i = static_cast<std::int32_t>(m) - 1;
        while (i >= 0 && patternBytes_[i] == block[j + i])
            --i;
        if (i < 0) {
            if (j >= firstNewWindow && ReportMatch(base + static_cast<std::int64_t>(j)))
                return true;
            j += shifts_[0];
        } else {
            const std::int32_t badCharacterShift =
                i - badCharacter_[static_cast<unsigned char>(block[j + i])];
            j += std::max(shifts_[i + 1], badCharacterShift);
        }
    }
    return false;
}

void TBoyerMooreTavrin::SearchString(std::string_view text, std::string_view pattern)
{
    ResetSearch(pattern);
    Prepare(pattern);
    // Text positions count from 1.
    ScanBlock(text, 1, 0);
}

void TBoyerMooreTavrin::SearchStream(std::istream& stream, std::string_view pattern)
{
    ResetSearch(pattern);
    // Each block after the first starts m bytes before the previous one ended; a pattern as long as
    // a block would never advance.
    if (pattern.empty() || pattern.size() >= kBlockSize)
        return;
    Prepare(pattern);

    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::int64_t size = stream.tellg();
    if (size <= 0)
        return;
    const std::int64_t limit = MaxBytes > 0 ? std::min(MaxBytes, size) : size;
    const auto m = static_cast<std::int64_t>(pattern.size());

    std::array<char, kBlockSize> buffer{};
    std::int64_t position = 0;
    while (position < limit) {
        stream.clear();
        stream.seekg(position);
        const auto wanted = static_cast<std::streamsize>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kBlockSize), limit - position));
        stream.read(buffer.data(), wanted);
        const std::int64_t got = stream.gcount();
        if (got <= 0)
            return;
        // The previous block already tested the window at this block's first byte.
        const std::size_t firstNewWindow = position > 0 ? 1 : 0;
        if (ScanBlock(std::string_view(buffer.data(), static_cast<std::size_t>(got)), position, firstNewWindow))
            return;
        position += got;
        if (position >= limit || got <= m)
            return;
        position -= m;
    }
}

void GlimmetBoyerMooreStartup()
{
    // Registered twice, as the algorithm's two sources; the second finds the title and changes nothing.
    RegisterCredits("Boyer Moore Implementation",
                    "Boyer-Moore string search after R. S. Boyer and J S. Moore, \"A fast string searching "
                    "algorithm\", Communications of the ACM 20(10), 1977.",
                    "https://doi.org/10.1145/359842.359859", 10, 0);
    RegisterCredits("Boyer Moore Implementation", "Strong good-suffix rule as published by W. Rytter, 1980.", "",
                    10, 0);
}
