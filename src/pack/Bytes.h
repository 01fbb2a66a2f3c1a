// Bytes: little-endian numbers read from and written into the files packing
// reads and writes (ELF, PE, zip), on the little-endian machines luahost
// packs on (x86-64 and arm64).
#ifndef LUAHOST_PACK_BYTES_H
#define LUAHOST_PACK_BYTES_H

#include <cstdint>
#include <cstring>
#include <string>

namespace pack {

// Reads a `T` (a number or a plain record) at `offset`; false when `bytes`
// ends before it.
template <typename T>
bool readFrom(const std::string& bytes, std::size_t offset, T& value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof value) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return true;
}

// Writes `value` over the bytes at `offset`, which must be inside `bytes`.
template <typename T>
void writeAt(std::string& bytes, std::size_t offset, T value) {
    std::memcpy(&bytes[offset], &value, sizeof value);
}

// Little-endian fields appended to a record.
class ByteRecord {
public:
    ByteRecord& u16(std::uint32_t value) { return put(value, 2); }
    ByteRecord& u32(std::uint32_t value) { return put(value, 4); }
    ByteRecord& text(const std::string& s) {
        bytes += s;
        return *this;
    }
    const std::string& data() const { return bytes; }

private:
    ByteRecord& put(std::uint32_t value, int count) {
        for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
        return *this;
    }
    std::string bytes;
};

}  // namespace pack

#endif
