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
// SQLite's own sector size for a file that overwrites safely (its default on Linux): the first
// header must fit in one before anything of the journal counts.
constexpr std::int64_t kOwnSectorSize = 512;
// The longest super-journal name SQLite reads: the system layer's longest path name.
constexpr std::uint32_t kMaxSuperJournalName = 512;
// The page that holds the lock bytes is never journaled: a record that names it ends the records
// (the super-journal's name is written as one).
constexpr std::int64_t kPendingByte = 0x40000000;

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
    return platform::ReadAt(fd, data, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

// SQLite's record checksum: the nonce plus every 200th byte of the page, from the end.
std::uint32_t PageChecksum(std::uint32_t nonce, const std::vector<unsigned char>& page)
{
    std::uint32_t sum = nonce;
    for (auto at = static_cast<std::int64_t>(page.size()) - 200; at > 0; at -= 200)
        sum += page[static_cast<std::size_t>(at)];
    return sum;
}

// Whether SQLite takes a file as there: a regular file must hold something.
bool SuperJournalExists(const std::string& name)
{
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_size > 0);
}

// A journal that names a super-journal belongs to a transaction over several databases; when that
// super-journal is gone the transaction committed and nothing is rolled back. A name whose
// checksum does not add up was torn by a crash: SQLite ignores it, and so does this.
bool SuperJournalGone(int fd, std::int64_t size)
{
    std::array<unsigned char, 16> tail{};
    if (size < 16 || !ReadExactly(fd, tail.data(), tail.size(), size - 16) ||
        !std::equal(kMagic.begin(), kMagic.end(), tail.begin() + 8))
        return false;
    const std::uint32_t length = BigEndian32(tail.data());
    if (length == 0 || length > kMaxSuperJournalName || length > static_cast<std::uint64_t>(size - 16))
        return false;
    std::string name(length, '\0');
    if (!ReadExactly(fd, name.data(), length, size - 16 - length))
        return false;
    // SQLite sums the name as the platform's plain char, which is signed here.
    std::uint32_t checksum = BigEndian32(tail.data() + 4);
    for (const char byte : name)
        checksum -= static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(byte)));
    if (checksum != 0)
        return false;
    name.resize(std::strlen(name.c_str()));
    return !name.empty() && !SuperJournalExists(name);
}

// The page size a journal header of 0 stands for: the database's own, as its header gives it.
std::uint32_t DatabasePageSize(int database)
{
    std::array<unsigned char, 2> field{};
    if (!ReadExactly(database, field.data(), field.size(), 16))
        return 4096;
    const std::uint32_t size = (std::uint32_t{field[0]} << 8) | field[1];
    if (size == 1)
        return 65536;
    return IsPowerOfTwoIn(size, 512, 65536) ? size : 4096;
}

// Opens PATH for reading without waiting on a FIFO and without a link; a regular file or a problem.
platform::UniqueFd OpenRegular(const std::string& path, const char* what, std::string& problem, struct stat& info)
{
    platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        if (errno != ENOENT)
            problem = platform::ErrnoText(std::string("open ") + what, path, errno);
        return fd;
    }
    if (fstat(fd.get(), &info) != 0) {
        problem = platform::ErrnoText(std::string("read ") + what, path, errno);
        return platform::UniqueFd();
    }
    if (!S_ISREG(info.st_mode)) {
        problem = std::string("read ") + what + " " + path + ": not a regular file";
        return platform::UniqueFd();
    }
    return fd;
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

TJournalReading ReadHotJournal(const std::string& ADatabase, const std::string& AJournal)
{
    TJournalReading reading;
    struct stat info {};
    platform::UniqueFd fd = OpenRegular(AJournal, "the journal", reading.Problem, info);
    if (!fd.valid())
        return reading;
    const std::int64_t size = info.st_size;
    // SQLite deletes a journal beside an empty (or absent) database instead of playing it back.
    struct stat databaseInfo {};
    platform::UniqueFd database = OpenRegular(ADatabase, "the database", reading.Problem, databaseInfo);
    if (!database.valid() || databaseInfo.st_size == 0)
        return reading;
    // Not hot, or nothing SQLite would play back: the first header must fit in its own sector,
    // begin with the magic, and a super-journal it names must still be there.
    std::array<unsigned char, kHeaderFields> header{};
    if (size < kOwnSectorSize || !ReadExactly(fd.get(), header.data(), header.size(), 0) ||
        !std::equal(kMagic.begin(), kMagic.end(), header.begin()) || SuperJournalGone(fd.get(), size))
        return reading;
    // The first header's sizes hold for the whole journal; out of range, its writer crashed before
    // syncing it and SQLite plays nothing back, the database's length included.
    const std::uint32_t databasePages = BigEndian32(&header[16]);
    const std::uint32_t sectorSize = BigEndian32(&header[20]);
    std::uint32_t pageSize = BigEndian32(&header[24]);
    if (pageSize == 0)
        pageSize = DatabasePageSize(database.get());
    if (!IsPowerOfTwoIn(pageSize, 512, 65536) || !IsPowerOfTwoIn(sectorSize, 32, 65536))
        return reading;
    // Segment by segment, as SQLite plays it back: a record that fails its checksum, names page 0
    // or the lock page, or lies past the end ends the journal; one past the database's length is
    // passed over unchecked. A later record of a page wins.
    std::map<std::int64_t, std::int64_t> pages;
    const std::int64_t recordSize = pageSize + 8;
    const std::int64_t lockPage = kPendingByte / pageSize + 1;
    std::vector<unsigned char> page(pageSize);
    std::int64_t segment = 0;
    bool ended = false;
    while (!ended && segment + sectorSize <= size) {
        if (!ReadExactly(fd.get(), header.data(), 20, segment) ||
            !std::equal(kMagic.begin(), kMagic.end(), header.begin()))
            break;
        std::uint32_t records = BigEndian32(&header[8]);
        const std::uint32_t nonce = BigEndian32(&header[12]);
        const std::int64_t first = segment + sectorSize;
        if (records == kRecordsFromSize)
            records = static_cast<std::uint32_t>(std::max<std::int64_t>(0, size - sectorSize) / recordSize);
        std::int64_t at = first;
        for (std::uint32_t record = 0; record < records; ++record, at += recordSize) {
            std::array<unsigned char, 4> number{};
            std::array<unsigned char, 4> checksum{};
            if (at + recordSize > size || !ReadExactly(fd.get(), number.data(), 4, at) ||
                !ReadExactly(fd.get(), page.data(), pageSize, at + 4)) {
                ended = true;
                break;
            }
            const std::int64_t pageNumber = BigEndian32(number.data());
            if (pageNumber == 0 || pageNumber == lockPage) {
                ended = true;
                break;
            }
            if (pageNumber > databasePages)
                continue;
            if (!ReadExactly(fd.get(), checksum.data(), 4, at + 4 + pageSize) ||
                PageChecksum(nonce, page) != BigEndian32(checksum.data())) {
                ended = true;
                break;
            }
            pages[pageNumber] = at + 4;
        }
        segment = (at + sectorSize - 1) / sectorSize * sectorSize;
    }
    reading.Journal = std::make_unique<TRolledBackJournal>(std::move(fd), pageSize, databasePages, std::move(pages));
    return reading;
}
