// PeFile: see the header. The record layouts are the "PE Format"
// document's: the COFF file header, the PE32+ optional header and its data
// directories, the section table, and the resource directory tables of the
// .rsrc section (three levels: type, name, language; then data entries that
// give each resource's bytes by their address in the loaded image).
//
// Index: headers; reading the tree; writing the tree; the new section.
#include "pack/PeFile.h"

#include "pack/Bytes.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace pack {

namespace {

constexpr std::uint16_t PE32_PLUS = 0x20b;
constexpr std::size_t COFF_HEADER_SIZE = 20;
constexpr std::size_t SECTION_HEADER_SIZE = 40;
constexpr std::size_t DIRECTORY_SIZE = 16;  // a resource directory table, before its entries
constexpr std::size_t DIRECTORY_ENTRY_SIZE = 8;
constexpr std::size_t DATA_ENTRY_SIZE = 16;
constexpr std::uint32_t SUBDIRECTORY = 0x80000000;            // in an entry: a name's or a table's offset
constexpr std::uint32_t RESOURCE_SECTION_FLAGS = 0x40000040;  // initialized data, readable
constexpr std::size_t MOST_RESOURCES = 100000;
// Section names: tools that read resources by name (objdump) find the new
// ones; the old section is named for what it has become.
constexpr char RESOURCE_SECTION[] = ".rsrc\0\0\0";
constexpr char UNUSED_RESOURCE_SECTION[] = ".rsrcold";

// Offsets in the optional header (PE32+).
constexpr std::size_t SIZE_OF_INITIALIZED_DATA = 8;
constexpr std::size_t SECTION_ALIGNMENT = 32;
constexpr std::size_t FILE_ALIGNMENT = 36;
constexpr std::size_t SIZE_OF_IMAGE = 56;
constexpr std::size_t SIZE_OF_HEADERS = 60;
constexpr std::size_t CHECKSUM = 64;
constexpr std::size_t NUMBER_OF_DIRECTORIES = 108;
constexpr std::size_t DIRECTORIES = 112;
constexpr std::uint32_t RESOURCE_DIRECTORY = 2;
constexpr std::uint32_t SECURITY_DIRECTORY = 4;

// ---------------------------------------------------------------------------
// Headers

struct Section {
    std::uint32_t virtualSize, address, rawSize, rawOffset;
};

struct Headers {
    std::size_t coff = 0;      // the COFF file header
    std::size_t optional = 0;  // the optional header
    std::size_t table = 0;     // the section table
    std::vector<Section> sections;
    std::uint32_t sectionAlignment = 0, fileAlignment = 0, sizeOfHeaders = 0, directories = 0;
};

bool headersOf(const std::string& program, Headers& headers, std::string& error) {
    std::uint32_t peAt = 0, signature = 0;
    std::uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (program.compare(0, 2, "MZ") != 0 || !readFrom(program, 0x3c, peAt) || !readFrom(program, peAt, signature) ||
        signature != 0x4550) {
        error = "it is not a Windows program";
        return false;
    }
    headers.coff = std::size_t{peAt} + 4;
    headers.optional = headers.coff + COFF_HEADER_SIZE;
    if (!readFrom(program, headers.coff + 2, sectionCount) || !readFrom(program, headers.coff + 16, optionalSize) ||
        !readFrom(program, headers.optional, magic) || magic != PE32_PLUS || optionalSize < DIRECTORIES ||
        !readFrom(program, headers.optional + SECTION_ALIGNMENT, headers.sectionAlignment) ||
        !readFrom(program, headers.optional + FILE_ALIGNMENT, headers.fileAlignment) ||
        !readFrom(program, headers.optional + SIZE_OF_HEADERS, headers.sizeOfHeaders) ||
        !readFrom(program, headers.optional + NUMBER_OF_DIRECTORIES, headers.directories)) {
        error = "it is not a 64-bit Windows program";
        return false;
    }
    headers.directories = std::min<std::uint32_t>(headers.directories, (optionalSize - DIRECTORIES) / 8);
    headers.table = headers.optional + optionalSize;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        Section section{};
        const std::size_t at = headers.table + i * SECTION_HEADER_SIZE;
        if (!readFrom(program, at + 8, section)) {
            error = "its section table is cut short";
            return false;
        }
        headers.sections.push_back(section);
    }
    if (headers.sectionAlignment == 0 || headers.fileAlignment == 0 || headers.directories <= SECURITY_DIRECTORY) {
        error = "its headers are damaged";
        return false;
    }
    return true;
}

// The address and size in data directory `index`.
std::pair<std::uint32_t, std::uint32_t> directoryOf(const std::string& program, const Headers& headers,
                                                    std::uint32_t index) {
    std::uint32_t address = 0, size = 0;
    const std::size_t at = headers.optional + DIRECTORIES + 8 * index;
    readFrom(program, at, address);
    readFrom(program, at + 4, size);
    return {address, size};
}

// The bytes of the image from `address`, `size` of them, as the file holds
// them; false where no section's file bytes hold them all.
bool bytesAt(const std::string& program, const Headers& headers, std::uint32_t address, std::uint32_t size,
             std::string& bytes) {
    for (const Section& section : headers.sections) {
        const std::uint64_t inSection = std::uint64_t{address} - section.address;
        if (address < section.address || inSection + size > section.rawSize) continue;
        const std::uint64_t at = section.rawOffset + inSection;
        if (at + size > program.size()) return false;
        bytes = program.substr(at, size);
        return true;
    }
    return false;
}

std::uint64_t alignedUp(std::uint64_t value, std::uint32_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// ---------------------------------------------------------------------------
// Reading the tree

class TreeReader {
public:
    TreeReader(const std::string& image, const Headers& imageHeaders, std::string resourceTree,
               std::vector<Resource>& resources)
        : program(image), headers(imageHeaders), tree(std::move(resourceTree)), found(resources) {}

    // The table at `offset` at `level` (0: types, 1: names, 2: languages),
    // under the keys of the levels above in `keys`.
    bool readTable(std::uint32_t offset, int level, Resource& keys) {
        std::uint16_t named = 0, numbered = 0;
        if (!readFrom(tree, offset + 12, named) || !readFrom(tree, offset + 14, numbered)) return false;
        for (std::size_t i = 0; i < std::size_t{named} + numbered; ++i) {
            std::uint32_t key = 0, target = 0;
            const std::size_t at = offset + DIRECTORY_SIZE + i * DIRECTORY_ENTRY_SIZE;
            if (!readFrom(tree, at, key) || !readFrom(tree, at + 4, target)) return false;
            if (level == 0 && !readKey(key, keys.type)) return false;
            if (level == 1 && !readKey(key, keys.name)) return false;
            if (level == 2) keys.language = static_cast<std::uint16_t>(key);
            const bool table = (target & SUBDIRECTORY) != 0;
            if (table != (level < 2)) return false;
            if (table ? !readTable(target & ~SUBDIRECTORY, level + 1, keys) : !readData(target, keys)) return false;
        }
        return true;
    }

private:
    bool readKey(std::uint32_t field, ResourceKey& key) {
        key = ResourceKey{};
        if (!(field & SUBDIRECTORY)) {
            key.id = static_cast<std::uint16_t>(field);
            return true;
        }
        const std::size_t at = field & ~SUBDIRECTORY;
        std::uint16_t length = 0;
        if (!readFrom(tree, at, length) || tree.size() - at - 2 < std::size_t{length} * 2) return false;
        key.name.resize(length);
        for (std::size_t i = 0; i < length; ++i) readFrom(tree, at + 2 + 2 * i, key.name[i]);
        return !key.name.empty();
    }

    bool readData(std::uint32_t offset, const Resource& keys) {
        std::uint32_t address = 0, size = 0;
        Resource resource = keys;
        if (found.size() >= MOST_RESOURCES || !readFrom(tree, offset, address) || !readFrom(tree, offset + 4, size) ||
            !readFrom(tree, offset + 8, resource.codePage))
            return false;
        if (!bytesAt(program, headers, address, size, resource.bytes)) return false;
        found.push_back(std::move(resource));
        return true;
    }

    const std::string& program;
    const Headers& headers;
    const std::string tree;
    std::vector<Resource>& found;
};

// ---------------------------------------------------------------------------
// Writing the tree

bool sameKeys(const Resource& a, const Resource& b) {
    return a.type == b.type && a.name == b.name && a.language == b.language;
}

// The resource tree of `resources` (sorted, without two of the same keys),
// laid out to be loaded at `address`: the tables of each level, the names,
// the data entries, then the resources' bytes.
std::string treeOf(const std::vector<Resource>& resources, std::uint32_t address) {
    struct Name {
        ResourceKey key;
        std::vector<std::size_t> resources;
    };
    struct Type {
        ResourceKey key;
        std::vector<Name> names;
    };
    std::vector<Type> types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        if (types.empty() || !(types.back().key == resources[i].type)) types.push_back({resources[i].type, {}});
        std::vector<Name>& names = types.back().names;
        if (names.empty() || !(names.back().key == resources[i].name)) names.push_back({resources[i].name, {}});
        names.back().resources.push_back(i);
    }
    // Where each part goes.
    const auto tableSize = [](std::size_t entries) { return DIRECTORY_SIZE + entries * DIRECTORY_ENTRY_SIZE; };
    std::size_t end = tableSize(types.size());
    std::vector<std::size_t> typeTables, nameTables, keyNames, dataEntries, data;
    for (const Type& type : types) typeTables.push_back(std::exchange(end, end + tableSize(type.names.size())));
    for (const Type& type : types)
        for (const Name& name : type.names)
            nameTables.push_back(std::exchange(end, end + tableSize(name.resources.size())));
    const auto placeName = [&](const ResourceKey& key) {
        if (!key.name.empty()) keyNames.push_back(std::exchange(end, end + 2 + 2 * key.name.size()));
    };
    for (const Type& type : types) placeName(type.key);
    for (const Type& type : types)
        for (const Name& name : type.names) placeName(name.key);
    end = alignedUp(end, 4);
    for (std::size_t i = 0; i < resources.size(); ++i) dataEntries.push_back(std::exchange(end, end + DATA_ENTRY_SIZE));
    for (const Resource& resource : resources) {
        end = alignedUp(end, 8);
        data.push_back(std::exchange(end, end + resource.bytes.size()));
    }

    std::string tree(end, '\0');
    std::size_t nextName = 0;
    const auto writeTable = [&](std::size_t at, const auto& keys, auto targetOf) {
        const auto named =
            std::count_if(keys.begin(), keys.end(), [](const ResourceKey& key) { return !key.name.empty(); });
        writeAt(tree, at + 12, static_cast<std::uint16_t>(named));
        writeAt(tree, at + 14, static_cast<std::uint16_t>(keys.size() - static_cast<std::size_t>(named)));
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::uint32_t field = keys[i].id;
            if (!keys[i].name.empty()) {
                const std::size_t nameAt = keyNames[nextName++];
                writeAt(tree, nameAt, static_cast<std::uint16_t>(keys[i].name.size()));
                for (std::size_t c = 0; c < keys[i].name.size(); ++c)
                    writeAt(tree, nameAt + 2 + 2 * c, keys[i].name[c]);
                field = SUBDIRECTORY | static_cast<std::uint32_t>(nameAt);
            }
            writeAt(tree, at + DIRECTORY_SIZE + i * DIRECTORY_ENTRY_SIZE, field);
            writeAt(tree, at + DIRECTORY_SIZE + i * DIRECTORY_ENTRY_SIZE + 4, targetOf(i));
        }
    };
    std::vector<ResourceKey> typeKeys;
    for (const Type& type : types) typeKeys.push_back(type.key);
    writeTable(0, typeKeys, [&](std::size_t i) { return SUBDIRECTORY | static_cast<std::uint32_t>(typeTables[i]); });
    std::size_t nameTable = 0;
    for (std::size_t t = 0; t < types.size(); ++t) {
        std::vector<ResourceKey> nameKeys;
        for (const Name& name : types[t].names) nameKeys.push_back(name.key);
        const std::size_t first = nameTable;
        writeTable(typeTables[t], nameKeys,
                   [&](std::size_t i) { return SUBDIRECTORY | static_cast<std::uint32_t>(nameTables[first + i]); });
        for (const Name& name : types[t].names) {
            std::vector<ResourceKey> languages;
            for (const std::size_t r : name.resources) languages.push_back({resources[r].language, {}});
            writeTable(nameTables[nameTable++], languages,
                       [&](std::size_t i) { return static_cast<std::uint32_t>(dataEntries[name.resources[i]]); });
        }
    }
    for (std::size_t r = 0; r < resources.size(); ++r) {
        writeAt(tree, dataEntries[r], static_cast<std::uint32_t>(address + data[r]));
        writeAt(tree, dataEntries[r] + 4, static_cast<std::uint32_t>(resources[r].bytes.size()));
        writeAt(tree, dataEntries[r] + 8, resources[r].codePage);
        tree.replace(data[r], resources[r].bytes.size(), resources[r].bytes);
    }
    return tree;
}

// ---------------------------------------------------------------------------
// The new section

// The PE checksum (as the image help library's CheckSumMappedFile computes
// it): the file's 16-bit words summed with their carries folded in, its own
// field counted as zero, plus the file's length.
std::uint32_t checksumOf(const std::string& program, std::size_t field) {
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < program.size(); at += 2) {
        if (at >= field && at < field + 4) continue;
        std::uint32_t word = static_cast<unsigned char>(program[at]);
        if (at + 1 < program.size())
            word |= static_cast<std::uint32_t>(static_cast<unsigned char>(program[at + 1])) << 8;
        sum += word;
        sum = (sum & 0xffff) + (sum >> 16);
    }
    sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + program.size());
}

// Where a new section header can go: after the last one, within the
// headers, over bytes nothing uses; 0 where there is no room.
std::size_t roomForSectionHeader(const std::string& program, const Headers& headers) {
    const std::size_t at = headers.table + headers.sections.size() * SECTION_HEADER_SIZE;
    std::size_t limit = headers.sizeOfHeaders;
    for (const Section& section : headers.sections)
        if (section.rawSize > 0) limit = std::min<std::size_t>(limit, section.rawOffset);
    if (at + SECTION_HEADER_SIZE > limit || at + SECTION_HEADER_SIZE > program.size()) return 0;
    const auto used = std::find_if(program.begin() + static_cast<std::ptrdiff_t>(at),
                                   program.begin() + static_cast<std::ptrdiff_t>(at + SECTION_HEADER_SIZE),
                                   [](char c) { return c != 0; });
    return used == program.begin() + static_cast<std::ptrdiff_t>(at + SECTION_HEADER_SIZE) ? at : 0;
}

}  // namespace

bool ResourceKey::operator<(const ResourceKey& other) const {
    if (name.empty() != other.name.empty()) return !name.empty();
    return name.empty() ? id < other.id : name < other.name;
}

bool readResources(const std::string& program, std::vector<Resource>& resources, std::string& error) {
    Headers headers;
    if (!headersOf(program, headers, error)) return false;
    resources.clear();
    const auto [address, size] = directoryOf(program, headers, RESOURCE_DIRECTORY);
    if (address == 0) return true;
    std::string tree;
    Resource keys;
    if (!bytesAt(program, headers, address, size, tree) ||
        !TreeReader(program, headers, tree, resources).readTable(0, 0, keys)) {
        error = "its resources are damaged";
        return false;
    }
    return true;
}

bool replaceResources(std::string& program, std::vector<Resource> resources, std::string& error) {
    Headers headers;
    if (!headersOf(program, headers, error)) return false;
    if (directoryOf(program, headers, SECURITY_DIRECTORY).second != 0) {
        error = "it is signed, and a change would break its signature";
        return false;
    }
    const std::size_t header = roomForSectionHeader(program, headers);
    if (header == 0) {
        error = "its headers leave no room for another section";
        return false;
    }
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
    });
    resources.erase(std::unique(resources.begin(), resources.end(), sameKeys), resources.end());

    std::uint64_t imageEnd = headers.sizeOfHeaders;
    for (const Section& section : headers.sections)
        imageEnd = std::max<std::uint64_t>(
            imageEnd, std::uint64_t{section.address} + std::max(section.virtualSize, section.rawSize));
    const std::uint64_t end = alignedUp(imageEnd, headers.sectionAlignment);
    const auto address = static_cast<std::uint32_t>(end);
    const std::string tree = treeOf(resources, address);
    const std::uint64_t rawOffset = alignedUp(program.size(), headers.fileAlignment);
    const std::uint64_t rawSize = alignedUp(tree.size(), headers.fileAlignment);
    if (rawOffset + rawSize > 0xffffffffu || alignedUp(end + tree.size(), headers.sectionAlignment) > 0xffffffffu) {
        error = "it would grow past 4 GiB";
        return false;
    }

    std::string changed = program;
    changed.resize(rawOffset, '\0');
    changed += tree;
    changed.resize(rawOffset + rawSize, '\0');
    ByteRecord section;
    section.text(std::string(RESOURCE_SECTION, 8)).u32(static_cast<std::uint32_t>(tree.size())).u32(address);
    section.u32(static_cast<std::uint32_t>(rawSize)).u32(static_cast<std::uint32_t>(rawOffset));
    section.u32(0).u32(0).u16(0).u16(0).u32(RESOURCE_SECTION_FLAGS);
    changed.replace(header, SECTION_HEADER_SIZE, section.data());
    for (std::size_t i = 0; i < headers.sections.size(); ++i) {
        const std::size_t name = headers.table + i * SECTION_HEADER_SIZE;
        if (changed.compare(name, 8, RESOURCE_SECTION, 8) == 0) changed.replace(name, 8, UNUSED_RESOURCE_SECTION, 8);
    }
    writeAt(changed, headers.coff + 2, static_cast<std::uint16_t>(headers.sections.size() + 1));
    std::uint32_t initialized = 0;
    readFrom(changed, headers.optional + SIZE_OF_INITIALIZED_DATA, initialized);
    writeAt(changed, headers.optional + SIZE_OF_INITIALIZED_DATA, static_cast<std::uint32_t>(initialized + rawSize));
    writeAt(changed, headers.optional + SIZE_OF_IMAGE,
            static_cast<std::uint32_t>(alignedUp(address + tree.size(), headers.sectionAlignment)));
    writeAt(changed, headers.optional + DIRECTORIES + 8 * RESOURCE_DIRECTORY, address);
    writeAt(changed, headers.optional + DIRECTORIES + 8 * RESOURCE_DIRECTORY + 4,
            static_cast<std::uint32_t>(tree.size()));
    writeAt(changed, headers.optional + CHECKSUM, checksumOf(changed, headers.optional + CHECKSUM));
    program = std::move(changed);
    return true;
}

}  // namespace pack
