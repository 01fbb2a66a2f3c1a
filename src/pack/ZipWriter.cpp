// ZipWriter: see the header. Every number is little-endian; the record
// layouts are APPNOTE.TXT's sections 4.3.7 (local file header), 4.3.12
// (central directory header) and 4.3.16 (end of central directory record).
#include "pack/ZipWriter.h"

#include "pack/Bytes.h"

#include <array>

namespace pack {

namespace {

constexpr std::uint32_t LOCAL_HEADER = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER = 0x02014b50;
constexpr std::uint32_t END_OF_DIRECTORY = 0x06054b50;
constexpr std::uint16_t VERSION_NEEDED = 20;           // 2.0: folders in names
constexpr std::uint16_t MADE_BY_UNIX = (3 << 8) | 20;  // external attributes are Unix modes
constexpr std::uint16_t UTF8_NAMES = 1 << 11;          // general purpose flag bit 11
constexpr std::uint16_t STORED = 0;                    // compression method
constexpr std::uint32_t REGULAR_FILE = 0100000;        // S_IFREG
constexpr std::uint64_t LIMIT = 0xffffffff;            // a larger field needs ZIP64
constexpr std::size_t MOST_ENTRIES = 0xffff;
constexpr std::size_t LONGEST_NAME = 0xffff;
constexpr std::uint64_t LOCAL_HEADER_SIZE = 30;

std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

}  // namespace

ZipWriter::ZipWriter(std::ostream& stream, std::uint32_t dosTime) : out(stream), time(dosTime) {}

std::uint32_t ZipWriter::crc32(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = crcTable();
    std::uint32_t c = 0xffffffffu;
    for (const char byte : bytes) c = table[(c ^ static_cast<unsigned char>(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

std::uint32_t ZipWriter::dosTime(int year, int month, int day, int hour, int minute, int second) {
    const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const auto clock = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
    return (date << 16) | clock;
}

bool ZipWriter::add(const std::string& path, const std::string& bytes, bool executable) {
    const std::uint64_t end = written + LOCAL_HEADER_SIZE + path.size() + bytes.size();
    if (bytes.size() >= LIMIT || end >= LIMIT || entries.size() >= MOST_ENTRIES || path.size() > LONGEST_NAME)
        return false;
    const Entry entry{path, crc32(bytes), static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(written),
                      executable};
    ByteRecord header;
    header.u32(LOCAL_HEADER).u16(VERSION_NEEDED).u16(UTF8_NAMES).u16(STORED);
    header.u16(time & 0xffff).u16(time >> 16).u32(entry.crc).u32(entry.size).u32(entry.size);
    header.u16(static_cast<std::uint32_t>(path.size())).u16(0).text(path);
    out.write(header.data().data(), static_cast<std::streamsize>(header.data().size()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    written = end;
    entries.push_back(entry);
    return true;
}

bool ZipWriter::finish() {
    ByteRecord directory;
    for (const Entry& entry : entries) {
        const std::uint32_t mode = REGULAR_FILE | (entry.executable ? 0755 : 0644);
        directory.u32(CENTRAL_HEADER).u16(MADE_BY_UNIX).u16(VERSION_NEEDED).u16(UTF8_NAMES).u16(STORED);
        directory.u16(time & 0xffff).u16(time >> 16).u32(entry.crc).u32(entry.size).u32(entry.size);
        directory.u16(static_cast<std::uint32_t>(entry.path.size())).u16(0).u16(0).u16(0).u16(0);
        directory.u32(mode << 16).u32(entry.offset).text(entry.path);
    }
    const std::uint64_t size = directory.data().size();
    if (written + size >= LIMIT) return false;
    const auto count = static_cast<std::uint32_t>(entries.size());
    directory.u32(END_OF_DIRECTORY).u16(0).u16(0).u16(count).u16(count);
    directory.u32(static_cast<std::uint32_t>(size)).u32(static_cast<std::uint32_t>(written)).u16(0);
    out.write(directory.data().data(), static_cast<std::streamsize>(directory.data().size()));
    return static_cast<bool>(out);
}

}  // namespace pack
