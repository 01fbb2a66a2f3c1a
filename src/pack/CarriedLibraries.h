// CarriedLibraries: which shared libraries a packed app takes with it: every
// library this process has loaded (the closure of luahost's DT_NEEDED) and
// those SDL opens only at run time for X11 and Wayland, less glibc's own,
// which every system it runs on has.
#ifndef LUAHOST_PACK_CARRIEDLIBRARIES_H
#define LUAHOST_PACK_CARRIEDLIBRARIES_H

#include <ostream>
#include <string>
#include <vector>

namespace pack {

struct CarriedLibrary {
    std::string soname;    // the name programs ask for: libfreetype.so.6
    std::string path;      // where this process loaded it from
    std::string fileName;  // the file it resolves to: libfreetype.so.6.18.3
};

// The libraries to carry, in load order. One of SDL's run-time libraries
// that this system lacks is named on `notes` and left out.
std::vector<CarriedLibrary> carriedLibraries(std::ostream& notes);

}  // namespace pack

#endif
