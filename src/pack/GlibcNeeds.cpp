// GlibcNeeds: see the header. The file is read whole; its section headers
// lead to the version needs and their string table.
#include "pack/GlibcNeeds.h"

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace pack {

namespace {

// The numbers of "2.34" as a pair, to compare.
std::pair<unsigned long, unsigned long> numbersOf(const std::string& version) {
    char* end = nullptr;
    const unsigned long major = std::strtoul(version.c_str(), &end, 10);
    return {major, *end == '.' ? std::strtoul(end + 1, nullptr, 10) : 0};
}

template <typename T>
bool readFrom(const std::string& bytes, std::size_t offset, T& value) {
    if (offset > bytes.size() || bytes.size() - offset < sizeof value) return false;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return true;
}

// The version names in the needs section `needs`, strings in `strings`.
std::vector<std::string> neededVersions(const std::string& bytes, const Elf64_Shdr& needs, const Elf64_Shdr& strings) {
    std::vector<std::string> names;
    Elf64_Verneed need{};
    for (std::size_t at = needs.sh_offset; readFrom(bytes, at, need); at += need.vn_next) {
        Elf64_Vernaux aux{};
        for (std::size_t auxAt = at + need.vn_aux; readFrom(bytes, auxAt, aux); auxAt += aux.vna_next) {
            const std::size_t name = strings.sh_offset + aux.vna_name;
            if (name < bytes.size()) names.emplace_back(bytes.c_str() + name);
            if (aux.vna_next == 0) break;
        }
        if (need.vn_next == 0) break;
    }
    return names;
}

}  // namespace

std::string newestGlibcNeeded(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Elf64_Ehdr header{};
    if (!readFrom(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return "";
    std::string newest;
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr needs{}, strings{};
        if (!readFrom(bytes, header.e_shoff + i * sizeof needs, needs) || needs.sh_type != SHT_GNU_verneed ||
            !readFrom(bytes, header.e_shoff + needs.sh_link * sizeof strings, strings))
            continue;
        for (const std::string& name : neededVersions(bytes, needs, strings)) {
            if (name.rfind("GLIBC_2.", 0) != 0) continue;
            const std::string version = name.substr(6);
            if (isNewerGlibc(version, newest)) newest = version;
        }
    }
    return newest;
}

bool isNewerGlibc(const std::string& a, const std::string& b) {
    return !a.empty() && (b.empty() || numbersOf(a) > numbersOf(b));
}

}  // namespace pack
