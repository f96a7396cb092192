#include "engine/sqlite/HotJournal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The journal format: a header at each segment's start, then records of page number, page bytes
// and checksum; an optional name of a super-journal at the end.
constexpr std::array<unsigned char, 8> kMagic = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
constexpr std::int64_t kHeaderFields = 28;
constexpr std::uint32_t kRecordsFromSize = 0xFFFFFFFF;

std::uint32_t BigEndian32(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

bool IsPowerOfTwoIn(std::uint32_t value, std::uint32_t low, std::uint32_t high)
{
    return value >= low && value <= high && (value & (value - 1)) == 0;
}

bool ReadExactly(int fd, void* data, std::size_t size, std::int64_t offset)
{
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// SQLite's record checksum: the nonce plus every 200th byte of the page, from the end.
std::uint32_t PageChecksum(std::uint32_t nonce, const std::vector<unsigned char>& page)
{
    std::uint32_t sum = nonce;
    for (auto at = static_cast<std::int64_t>(page.size()) - 200; at > 0; at -= 200)
        sum += page[static_cast<std::size_t>(at)];
    return sum;
}

// A journal that names a super-journal belongs to a transaction over several databases; when that
// super-journal is gone the transaction committed and nothing is rolled back.
bool SuperJournalGone(int fd, std::int64_t size)
{
    std::array<unsigned char, 16> tail{};
    if (size < 16 + 4 || !ReadExactly(fd, tail.data(), tail.size(), size - 16) ||
        !std::equal(kMagic.begin(), kMagic.end(), tail.begin() + 8))
        return false;
    const std::uint32_t length = BigEndian32(tail.data());
    if (length == 0 || length > 4096 || length + 16 + 4 > static_cast<std::uint64_t>(size))
        return false;
    std::string name(length, '\0');
    if (!ReadExactly(fd, name.data(), length, size - 16 - length))
        return false;
    name.resize(std::strlen(name.c_str()));
    struct stat info {};
    return !name.empty() && lstat(name.c_str(), &info) != 0 && errno == ENOENT;
}

} // namespace

TRolledBackJournal::TRolledBackJournal(platform::UniqueFd AJournal, std::int64_t APageSize,
                                       std::int64_t ADatabasePages, std::map<std::int64_t, std::int64_t> APages)
    : journal_(std::move(AJournal)), pageSize_(APageSize), databasePages_(ADatabasePages), pages_(std::move(APages))
{
}

int TRolledBackJournal::Read(unsigned char* AData, int AAmount, std::int64_t AOffset, int ARealResult) const
{
    const std::int64_t end = AOffset + AAmount;
    bool covered = true;
    for (std::int64_t page = AOffset / pageSize_; page * pageSize_ < end; ++page) {
        const std::int64_t from = std::max(AOffset, page * pageSize_);
        const std::int64_t to = std::min(end, (page + 1) * pageSize_);
        const auto saved = pages_.find(page + 1);
        if (saved == pages_.end()) {
            covered = false;
            continue;
        }
        if (!ReadExactly(journal_.get(), AData + (from - AOffset), static_cast<std::size_t>(to - from),
                         saved->second + (from - page * pageSize_)))
            return SQLITE_IOERR_READ;
    }
    // The rollback cuts off what the transaction added.
    if (end > DatabaseBytes()) {
        const std::int64_t keep = std::max<std::int64_t>(0, DatabaseBytes() - AOffset);
        std::memset(AData + keep, 0, static_cast<std::size_t>(AAmount - keep));
        return SQLITE_IOERR_SHORT_READ;
    }
    return covered ? SQLITE_OK : ARealResult;
}

TJournalReading ReadHotJournal(const std::string& AJournalPath)
{
    TJournalReading reading;
    platform::UniqueFd fd(open(AJournalPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        if (errno != ENOENT)
            reading.Problem = platform::ErrnoText("open the journal", AJournalPath, errno);
        return reading;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        reading.Problem = platform::ErrnoText("read the journal", AJournalPath, errno);
        return reading;
    }
    if (!S_ISREG(info.st_mode)) {
        reading.Problem = "read the journal " + AJournalPath + ": not a regular file";
        return reading;
    }
    const std::int64_t size = info.st_size;
    std::array<unsigned char, kHeaderFields> header{};
    if (size < kHeaderFields || !ReadExactly(fd.get(), header.data(), header.size(), 0) ||
        !std::equal(kMagic.begin(), kMagic.end(), header.begin()) || SuperJournalGone(fd.get(), size))
        return reading; // not hot: SQLite leaves such a journal alone too
    const std::uint32_t databasePages = BigEndian32(&header[16]);
    const std::uint32_t pageSize = BigEndian32(&header[24]);
    if (!IsPowerOfTwoIn(pageSize, 512, 65536)) {
        reading.Problem = "read the journal " + AJournalPath + ": its header is damaged";
        return reading;
    }
    // Segment by segment, as SQLite plays it back: the first record that fails its checksum, or
    // lies past the end, ends the journal.
    std::map<std::int64_t, std::int64_t> pages;
    const std::int64_t recordSize = pageSize + 8;
    std::vector<unsigned char> page(pageSize);
    std::int64_t segment = 0;
    bool ended = false;
    while (!ended && segment + kHeaderFields <= size) {
        if (!ReadExactly(fd.get(), header.data(), header.size(), segment) ||
            !std::equal(kMagic.begin(), kMagic.end(), header.begin()))
            break;
        std::uint32_t records = BigEndian32(&header[8]);
        const std::uint32_t nonce = BigEndian32(&header[12]);
        const std::uint32_t sectorSize = BigEndian32(&header[20]);
        if (!IsPowerOfTwoIn(sectorSize, 32, 65536) || BigEndian32(&header[24]) != pageSize)
            break;
        const std::int64_t first = segment + sectorSize;
        if (records == kRecordsFromSize)
            records = static_cast<std::uint32_t>(std::max<std::int64_t>(0, size - first) / recordSize);
        if (records == 0)
            break;
        for (std::uint32_t record = 0; record < records; ++record) {
            const std::int64_t at = first + record * recordSize;
            std::array<unsigned char, 4> number{};
            std::array<unsigned char, 4> checksum{};
            if (at + recordSize > size || !ReadExactly(fd.get(), number.data(), 4, at) ||
                !ReadExactly(fd.get(), page.data(), pageSize, at + 4) ||
                !ReadExactly(fd.get(), checksum.data(), 4, at + 4 + pageSize) ||
                PageChecksum(nonce, page) != BigEndian32(checksum.data()) || BigEndian32(number.data()) == 0) {
                ended = true;
                break;
            }
            const std::int64_t pageNumber = BigEndian32(number.data());
            if (pageNumber <= databasePages)
                pages[pageNumber] = at + 4;
        }
        const std::int64_t next = first + static_cast<std::int64_t>(records) * recordSize;
        segment = (next + sectorSize - 1) / sectorSize * sectorSize;
    }
    reading.Journal = std::make_unique<TRolledBackJournal>(std::move(fd), pageSize, databasePages, std::move(pages));
    return reading;
}
