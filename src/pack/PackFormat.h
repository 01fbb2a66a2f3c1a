// PackFormat: the layout of a packed app, which `luahost --pack` writes and
// the launcher (src/launcher) reads. Shared by both, so it needs nothing but
// the C++ standard library's headers.
//
// A packed app is the launcher's executable followed by the payload and a
// trailer:
//
//   launcher | entry ... entry | trailer
//
// Each entry is an EntryHeader, the entry's path (relative, '/'-separated,
// no "..") and its bytes. The last entry is INDEX: a line for each entry
// before it, its size in decimal, a space and its path, so that a start can
// check an unpacked copy with one read. The trailer, the file's last
// TRAILER_SIZE bytes, holds MAGIC, the payload's size, the content hash of
// the payload (the entries as written) and the size of the index's bytes,
// which end the payload. All numbers are little-endian, as x86-64 stores
// them.
//
// The payload's entries: BINARY (the luahost program), the app folder under
// APP_FOLDER, the libraries under LIBRARY_FOLDER by their file names, Xlib's
// locale data (SYSTEM_X11_LOCALE, which Xlib needs to set a window's title
// and read typed text) under X11_LOCALE, and
// NEEDS, one line for the program and one per library: its path in the
// payload, its soname ("-" for the program) and the newest glibc version it
// asks for ("2.34"; "-" for none), separated by spaces.
#ifndef LUAHOST_PACK_PACKFORMAT_H
#define LUAHOST_PACK_PACKFORMAT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace packformat {

constexpr char MAGIC[8] = {'L', 'U', 'A', 'H', 'P', 'A', 'K', '1'};
constexpr const char* BINARY = "luahost";
// Also the app's folder in a zip packed for Windows, beside the program
// (pack/AppPacker.h), where a luahost started with no script looks first.
constexpr const char* APP_FOLDER = "app";
constexpr const char* LIBRARY_FOLDER = "libs";
constexpr const char* NEEDS = "needs";
constexpr const char* INDEX = "index";
// No index is larger; a larger one is damage.
constexpr std::uint64_t INDEX_LIMIT = 1 << 24;
constexpr const char* X11_LOCALE = "x11-locale";
constexpr const char* SYSTEM_X11_LOCALE = "/usr/share/X11/locale";
// Where the launcher links the libraries it picked, each by its soname.
constexpr const char* LINK_FOLDER = "lib";
// No path in a payload is longer; anything longer is damage.
constexpr std::uint32_t PATH_LIMIT = 4096;

struct EntryHeader {
    std::uint32_t pathSize;
    std::uint32_t mode;  // permission bits
    std::uint64_t size;  // bytes after the path
};
static_assert(sizeof(EntryHeader) == 16, "the header is written as it is laid out");

struct Trailer {
    char magic[8];
    std::uint64_t payloadSize;
    std::uint64_t hash;
    std::uint64_t indexSize;
};
constexpr std::size_t TRAILER_SIZE = sizeof(Trailer);
static_assert(TRAILER_SIZE == 32, "the trailer is written as it is laid out");

inline bool hasMagic(const Trailer& trailer) { return std::memcmp(trailer.magic, MAGIC, sizeof MAGIC) == 0; }

// FNV-1a, 64 bits: names the unpacked copy and tells a damaged payload from
// a whole one. Not a defence against a crafted file, which could as well
// carry a hash of its own.
class ContentHash {
public:
    void add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) state = (state ^ bytes[i]) * PRIME;
    }
    std::uint64_t value() const { return state; }

private:
    static constexpr std::uint64_t PRIME = 0x100000001b3ULL;
    std::uint64_t state = 0xcbf29ce484222325ULL;
};

// A path the launcher may write under its folder: relative, no empty, "."
// or ".." part, no NUL.
inline bool isSafePath(const char* path, std::size_t size) {
    if (size == 0 || path[0] == '/' || std::memchr(path, '\0', size)) return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && path[i] != '/') continue;
        const std::size_t length = i - start;
        if (length == 0 || (length == 1 && path[start] == '.') ||
            (length == 2 && path[start] == '.' && path[start + 1] == '.'))
            return false;
        start = i + 1;
    }
    return true;
}

}  // namespace packformat

#endif
