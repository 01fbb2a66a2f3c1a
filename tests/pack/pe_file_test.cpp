// The resources of a Windows program, written and read back (pack/PeFile.h),
// and the icon a packed program gets (pack/WindowsIcon.h), on a program of
// headers and one section made here; that Windows itself reads them is
// for `make test-windows`, which checks a packed game's window icon under
// Wine. Damaged programs are read without reading past their bytes (which
// the sanitizer build checks).
#include "pack/PeFile.h"
#include "pack/WindowsIcon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pack::Resource;
using pack::ResourceKey;

template <typename T>
void put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(&bytes[at], &value, sizeof value);
}

template <typename T>
T get(const std::string& bytes, std::size_t at) {
    T value{};
    std::memcpy(&value, &bytes[at], sizeof value);
    return value;
}

// Where the made program keeps what the tests look at.
constexpr std::size_t PE_AT = 0x40;
constexpr std::size_t OPTIONAL_AT = PE_AT + 24;
constexpr std::size_t SECTIONS_AT = OPTIONAL_AT + 240;
constexpr std::size_t SECURITY_AT = OPTIONAL_AT + 112 + 8 * 4;

// A 64-bit Windows program of headers and one section of code, as a linker
// lays it out: sections aligned to 4 KiB in memory, 512 bytes in the file.
std::string smallProgram() {
    std::string bytes(0x400, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    put<std::uint32_t>(bytes, 0x3c, PE_AT);
    bytes.replace(PE_AT, 4, std::string("PE\0\0", 4));
    put<std::uint16_t>(bytes, PE_AT + 4, 0x8664);         // x86-64
    put<std::uint16_t>(bytes, PE_AT + 6, 1);              // one section
    put<std::uint16_t>(bytes, PE_AT + 20, 240);           // the optional header's size
    put<std::uint16_t>(bytes, OPTIONAL_AT, 0x20b);        // PE32+
    put<std::uint32_t>(bytes, OPTIONAL_AT + 32, 0x1000);  // section alignment
    put<std::uint32_t>(bytes, OPTIONAL_AT + 36, 0x200);   // file alignment
    put<std::uint32_t>(bytes, OPTIONAL_AT + 56, 0x2000);  // the image's size
    put<std::uint32_t>(bytes, OPTIONAL_AT + 60, 0x200);   // the headers' size
    put<std::uint32_t>(bytes, OPTIONAL_AT + 108, 16);     // data directories
    bytes.replace(SECTIONS_AT, 8, std::string(".text\0\0\0", 8));
    put<std::uint32_t>(bytes, SECTIONS_AT + 8, 0x10);     // its size in memory
    put<std::uint32_t>(bytes, SECTIONS_AT + 12, 0x1000);  // its address
    put<std::uint32_t>(bytes, SECTIONS_AT + 16, 0x200);   // its size in the file
    put<std::uint32_t>(bytes, SECTIONS_AT + 20, 0x200);   // where the file holds it
    return bytes;
}

Resource resource(ResourceKey type, ResourceKey name, std::uint16_t language, std::string bytes) {
    return {std::move(type), std::move(name), language, std::move(bytes), 0};
}

// Some of every kind: numbered and named types and names, several
// languages of one name, data of odd lengths; in the order Windows keeps
// them (named before numbered, each in ascending order).
std::vector<Resource> someResources() {
    return {
        resource({0, u"LEVEL"}, {0, u"FIRST"}, 0, "level one"),
        resource({0, u"LEVEL"}, {2, {}}, 0, "level two, by number"),
        resource({3, {}}, {1, {}}, 0, std::string("\x89PNG\0 with a zero", 17)),
        resource({6, {}}, {7, {}}, 0x407, "Deutsch"),
        resource({6, {}}, {7, {}}, 0x409, "English"),
        resource({24, {}}, {1, {}}, 0x409, "<assembly/>"),
    };
}

bool sameResources(const std::vector<Resource>& a, const std::vector<Resource>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i].type == b[i].type) || !(a[i].name == b[i].name) || a[i].language != b[i].language ||
            a[i].bytes != b[i].bytes)
            return false;
    return true;
}

TEST(PeFile, ResourcesWrittenAreReadBackAsWindowsOrdersThem) {
    std::string program = smallProgram();
    std::string error;
    std::vector<Resource> reversed = someResources();
    std::reverse(reversed.begin(), reversed.end());
    ASSERT_TRUE(pack::replaceResources(program, reversed, error)) << error;

    std::vector<Resource> read;
    ASSERT_TRUE(pack::readResources(program, read, error)) << error;
    EXPECT_TRUE(sameResources(read, someResources()));
    EXPECT_EQ(get<std::uint16_t>(program, PE_AT + 6), 2) << "one section more";
    // It is loaded after the code, at the next 4 KiB, where the resource
    // directory points, and the image ends with it.
    EXPECT_EQ(get<std::uint32_t>(program, SECTIONS_AT + 40 + 12), 0x2000u);
    EXPECT_EQ(get<std::uint32_t>(program, OPTIONAL_AT + 112 + 8 * 2), 0x2000u);
    EXPECT_EQ(get<std::uint32_t>(program, OPTIONAL_AT + 56), 0x3000u);
    EXPECT_EQ(program.compare(SECTIONS_AT, 8, ".text\0\0\0", 8), 0) << "the code's section is left as it was";

    // Replaced again, as when a second icon is given: the earlier section is
    // left unused and renamed, and only the new one is read.
    ASSERT_TRUE(pack::replaceResources(program, {someResources()[3]}, error)) << error;
    ASSERT_TRUE(pack::readResources(program, read, error)) << error;
    EXPECT_TRUE(sameResources(read, {someResources()[3]}));
    EXPECT_EQ(program.compare(SECTIONS_AT + 40, 8, ".rsrcold"), 0);
    EXPECT_EQ(program.compare(SECTIONS_AT + 80, 8, ".rsrc\0\0\0", 8), 0);
}

TEST(PeFile, WhatCannotTakeResourcesIsRefusedUnchanged) {
    struct Case {
        const char* what;
        void (*damage)(std::string&);
        const char* error;
    };
    const Case cases[] = {
        {"not a program", [](std::string& p) { p[0] = 'X'; }, "it is not a Windows program"},
        {"a 32-bit program", [](std::string& p) { put<std::uint16_t>(p, OPTIONAL_AT, 0x10b); },
         "it is not a 64-bit Windows program"},
        {"a signed program", [](std::string& p) { put<std::uint32_t>(p, SECURITY_AT + 4, 0x100); },
         "it is signed, and a change would break its signature"},
        {"headers with no room", [](std::string& p) { p[SECTIONS_AT + 40] = '.'; },
         "its headers leave no room for another section"},
        {"a section table cut short", [](std::string& p) { p.resize(SECTIONS_AT + 20); },
         "its section table is cut short"},
    };
    for (const Case& c : cases) {
        std::string program = smallProgram();
        c.damage(program);
        const std::string before = program;
        std::string error;
        EXPECT_FALSE(pack::replaceResources(program, someResources(), error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(program, before) << c.what;
    }
}

TEST(PeFile, DamagedResourcesAreReadWithinTheProgram) {
    std::string program = smallProgram();
    std::string error;
    ASSERT_TRUE(pack::replaceResources(program, someResources(), error)) << error;
    const std::size_t tree = 0x400;  // where the file holds the new section
    std::vector<Resource> read;
    for (std::size_t size = 0; size < program.size(); ++size) pack::readResources(program.substr(0, size), read, error);
    for (std::size_t at = tree; at < program.size(); ++at) {
        for (const char value : {'\x00', '\x7f', '\xff'}) {
            std::string damaged = program;
            damaged[at] = value;
            pack::readResources(damaged, read, error);
        }
    }
    // A tree whose type entry leads back to itself is refused.
    std::string looped = program;
    put<std::uint32_t>(looped, tree + 16 + 4, 0x80000000u);
    EXPECT_FALSE(pack::readResources(looped, read, error));
    EXPECT_EQ(error, "its resources are damaged");
}

// The start of a PNG image of `width` x `height` pixels: enough for an icon.
std::string pngOf(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t n : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((n >> shift) & 0xff);
    return png + std::string("\x08\x06\0\0\0", 5);
}

TEST(WindowsIcon, APngImageBecomesTheProgramsOneIconBesideItsOtherResources) {
    std::string program = smallProgram();
    std::string error;
    ASSERT_TRUE(pack::replaceResources(program, {someResources()[2], someResources()[5]}, error)) << error;
    for (const std::uint32_t size : {48u, 256u}) {
        ASSERT_TRUE(pack::setProgramIcon(program, pngOf(size, size), error)) << error;
        std::vector<Resource> read;
        ASSERT_TRUE(pack::readResources(program, read, error)) << error;
        ASSERT_EQ(read.size(), 3u) << "the icon, its group and the manifest: the program's own icon replaced";
        EXPECT_EQ(read[0].type.id, pack::RESOURCE_ICON);
        EXPECT_EQ(read[0].bytes, pngOf(size, size));
        EXPECT_EQ(read[1].type.id, pack::RESOURCE_ICON_GROUP);
        // The group: reserved, type 1, one image of `size` (256 as 0), one
        // plane, 32 bits, its size, resource number 1.
        std::string group("\0\0\x01\0\x01\0", 6);
        group += static_cast<char>(size & 0xff);
        group += static_cast<char>(size & 0xff);
        group += std::string("\0\0\x01\0\x20\0\x1d\0\0\0\x01\0", 12);
        EXPECT_EQ(read[1].bytes, group) << size;
        EXPECT_EQ(read[2].type.id, 24) << "the manifest is kept";
    }
}

TEST(WindowsIcon, WhatIsNoIconIsRefused) {
    const std::pair<std::string, const char*> cases[] = {
        {"text", "it is neither an icon file nor a PNG image"},
        {pngOf(257, 16), "a PNG image for an icon has at most 256 x 256 pixels, this one 257 x 16"},
        {pngOf(16, 0), "a PNG image for an icon has at most 256 x 256 pixels, this one 16 x 0"},
        {std::string("\0\0\x01\0\0\0", 6), "the icon file holds no image"},
        {std::string("\0\0\x01\0\x01\0", 6) + std::string(8, '\0') + std::string("\x10\0\0\0\xff\0\0\0", 8),
         "the icon file is damaged (image 1 of 1)"},
    };
    for (const auto& [icon, message] : cases) {
        std::string program = smallProgram();
        std::string error;
        EXPECT_FALSE(pack::setProgramIcon(program, icon, error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(program, smallProgram());
    }
}

}  // namespace
