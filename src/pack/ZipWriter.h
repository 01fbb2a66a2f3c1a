// ZipWriter: a zip archive written front to back, each file stored as it is
// (no compression), which every unzip tool and Windows' own Explorer open.
// It follows PKWARE's APPNOTE.TXT (6.3): a local header before each file's
// bytes, then the central directory and its end record; names are UTF-8
// with '/' between folders (general purpose flag bit 11), times are DOS
// times. There is no ZIP64: a file of 4 GiB or more, an archive that
// grows past 4 GiB, or more than 65,535 files are refused.
#ifndef LUAHOST_PACK_ZIPWRITER_H
#define LUAHOST_PACK_ZIPWRITER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace pack {

class ZipWriter {
public:
    // Writes to `out`, which stays the caller's; every entry gets the time
    // `dosTime` (DOS time in the low 16 bits, DOS date in the high).
    ZipWriter(std::ostream& out, std::uint32_t dosTime);

    // Adds `bytes` as `path`, executable or not (Unix permission bits that
    // unzip on Linux gives back). False, with nothing written, for what the
    // format cannot hold (see above).
    bool add(const std::string& path, const std::string& bytes, bool executable = false);

    // Writes the central directory; false when it cannot be held either.
    bool finish();

    // The DOS time of a calendar time in local terms (1980 to 2107).
    static std::uint32_t dosTime(int year, int month, int day, int hour, int minute, int second);

    // The CRC-32 of `bytes`, as zip (and zlib) compute it.
    static std::uint32_t crc32(const std::string& bytes);

private:
    struct Entry {
        std::string path;
        std::uint32_t crc;
        std::uint32_t size;
        std::uint32_t offset;
        bool executable;
    };

    std::ostream& out;
    std::uint32_t time;
    std::uint64_t written = 0;
    std::vector<Entry> entries;
};

}  // namespace pack

#endif
