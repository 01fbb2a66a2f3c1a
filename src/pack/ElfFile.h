// ElfFile: what packing reads and changes in an ELF program or library: the
// newest glibc version it asks for, read from its version needs
// (.gnu.version_r), so that a packed app can tell a system whose glibc is
// too old before it starts anything there; and its run path, which the
// packed program gets in place of the one it was built with (a build tree's
// leads to /usr/local/lib, searched before the system's folders).
#ifndef LUAHOST_PACK_ELFFILE_H
#define LUAHOST_PACK_ELFFILE_H

#include <string>

namespace pack {

// "2.34" for an object that asks for GLIBC_2.34 and older versions; "" for
// one that asks for none, or a file that is not a 64-bit ELF object.
std::string newestGlibcNeeded(const std::string& path);

// Whether glibc version `a` ("2.36") is newer than `b` ("2.34"; "" is
// older than any).
bool isNewerGlibc(const std::string& a, const std::string& b);

// The run path (DT_RUNPATH, else DT_RPATH) of the 64-bit ELF object in
// `bytes`; "" for none.
std::string runPathOf(const std::string& bytes);

// Writes `path` over the run path in `bytes`, its string table's bytes
// after it cleared; false (and nothing changed) where the object has no run
// path or a shorter one than `path`.
bool replaceRunPath(std::string& bytes, const std::string& path);

}  // namespace pack

#endif
