// ElfFile: see the header. Section headers lead to the version needs, the
// dynamic section and their string tables.
#include "pack/ElfFile.h"

#include "pack/Bytes.h"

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

// The section headers of the 64-bit ELF object in `bytes`; none for other
// bytes.
std::vector<Elf64_Shdr> sectionsOf(const std::string& bytes) {
    Elf64_Ehdr header{};
    if (!readFrom(bytes, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (!readFrom(bytes, header.e_shoff + i * sizeof(Elf64_Shdr), sections[i])) return {};
    return sections;
}

// Where the run path's string starts in `bytes`, and the end of its string
// table; {0, 0} for none.
std::pair<std::size_t, std::size_t> runPathPlace(const std::string& bytes) {
    const std::vector<Elf64_Shdr> sections = sectionsOf(bytes);
    for (const Elf64_Shdr& dynamic : sections) {
        if (dynamic.sh_type != SHT_DYNAMIC || dynamic.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strings = sections[dynamic.sh_link];
        std::size_t found = 0;
        Elf64_Dyn entry{};
        for (std::size_t at = dynamic.sh_offset;
             at < dynamic.sh_offset + dynamic.sh_size && readFrom(bytes, at, entry) && entry.d_tag != DT_NULL;
             at += sizeof entry)
            if (entry.d_tag == DT_RUNPATH || (entry.d_tag == DT_RPATH && found == 0))
                found = strings.sh_offset + entry.d_un.d_val;
        const std::size_t end = strings.sh_offset + strings.sh_size;
        if (found != 0 && found < end && end <= bytes.size()) return {found, end};
    }
    return {0, 0};
}

}  // namespace

std::string newestGlibcNeeded(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<Elf64_Shdr> sections = sectionsOf(bytes);
    std::string newest;
    for (const Elf64_Shdr& needs : sections) {
        if (needs.sh_type != SHT_GNU_verneed || needs.sh_link >= sections.size()) continue;
        for (const std::string& name : neededVersions(bytes, needs, sections[needs.sh_link])) {
            if (name.rfind("GLIBC_2.", 0) != 0) continue;
            const std::string version = name.substr(6);
            if (isNewerGlibc(version, newest)) newest = version;
        }
    }
    return newest;
}

std::string runPathOf(const std::string& bytes) {
    const auto [start, end] = runPathPlace(bytes);
    return start == 0 ? "" : std::string(bytes.c_str() + start, strnlen(bytes.c_str() + start, end - start));
}

bool replaceRunPath(std::string& bytes, const std::string& path) {
    const auto [start, end] = runPathPlace(bytes);
    const std::size_t length = start == 0 ? 0 : strnlen(bytes.c_str() + start, end - start);
    if (start == 0 || length < path.size()) return false;
    bytes.replace(start, length, path + std::string(length - path.size(), '\0'));
    return true;
}

bool isNewerGlibc(const std::string& a, const std::string& b) {
    return !a.empty() && (b.empty() || numbersOf(a) > numbersOf(b));
}

}  // namespace pack
