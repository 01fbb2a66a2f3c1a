// PeFile: what packing reads and changes in a 64-bit Windows program (PE32+,
// as Microsoft's "PE Format" describes it): its resources, the tree of
// typed, named data (the manifest, icons) that Windows and Explorer read
// from the program file. A packed program gets the app's icon so.
//
// New resources are written as a section of their own added after the
// program's last one, where the data directory then points; the old
// resource section stays, unused, renamed ".rsrcold". This needs no room in the program but
// one more section header, which the linker's headers leave free.
#ifndef LUAHOST_PACK_PEFILE_H
#define LUAHOST_PACK_PEFILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

// Resource types this packer writes (winuser.h's RT_ICON, RT_GROUP_ICON).
constexpr std::uint16_t RESOURCE_ICON = 3;
constexpr std::uint16_t RESOURCE_ICON_GROUP = 14;

// A resource's type or name: a number, or a name (UTF-16) when `name` is
// not empty. Ordered as Windows looks them up: names first, then numbers.
struct ResourceKey {
    std::uint16_t id = 0;
    std::u16string name;

    bool operator<(const ResourceKey& other) const;
    bool operator==(const ResourceKey& other) const { return id == other.id && name == other.name; }
};

struct Resource {
    ResourceKey type;
    ResourceKey name;
    std::uint16_t language = 0;
    std::string bytes;
    std::uint32_t codePage = 0;
};

// The resources of the PE32+ program in `program`; false, with what is
// wrong in `error`, for other bytes or a damaged resource tree.
bool readResources(const std::string& program, std::vector<Resource>& resources, std::string& error);

// Gives the program `resources` in place of its own (two of the same type,
// name and language: the first is kept); false, with `program` unchanged
// and what is wrong in `error`, where it cannot (a signed program, whose
// signature this would break, or one without room for a section header).
bool replaceResources(std::string& program, std::vector<Resource> resources, std::string& error);

}  // namespace pack

#endif
