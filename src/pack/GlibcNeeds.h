// GlibcNeeds: the newest glibc version an ELF program or library asks for,
// read from its version needs (.gnu.version_r), so that a packed app can
// tell a system whose glibc is too old before it starts anything there.
#ifndef LUAHOST_PACK_GLIBCNEEDS_H
#define LUAHOST_PACK_GLIBCNEEDS_H

#include <string>

namespace pack {

// "2.34" for an object that asks for GLIBC_2.34 and older versions; "" for
// one that asks for none, or a file that is not a 64-bit ELF object.
std::string newestGlibcNeeded(const std::string& path);

// Whether glibc version `a` ("2.36") is newer than `b` ("2.34"; "" is
// older than any).
bool isNewerGlibc(const std::string& a, const std::string& b);

}  // namespace pack

#endif
