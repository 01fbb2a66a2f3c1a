// The packed format's rules that the launcher trusts (pack/PackFormat.h):
// which paths it may write under its folder, and the content hash; and the
// glibc version read from an ELF object's version needs and its run path,
// read and replaced (pack/ElfFile.h).
#include "pack/ElfFile.h"
#include "pack/PackFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct PathCase {
    std::string path;
    bool safe;
};

const PathCase PATHS[] = {
    {"luahost", true},
    {"app/main.lua", true},
    {"app/fonts/DejaVuSans.ttf", true},
    {"app/..hidden", true},
    {"", false},
    {"/etc/passwd", false},
    {"..", false},
    {"app/../../outside", false},
    {"app/./main.lua", false},
    {"app//main.lua", false},
    {"app/", false},
    {std::string("app/a\0b", 7), false},
};

TEST(PackFormat, OnlyRelativePathsInsideTheFolderAreSafe) {
    for (const PathCase& c : PATHS)
        EXPECT_EQ(packformat::isSafePath(c.path.data(), c.path.size()), c.safe) << "path: " << c.path;
}

TEST(PackFormat, TheHashIsFnv1aOfTheBytesHoweverTheyAreSplit) {
    packformat::ContentHash empty;
    EXPECT_EQ(empty.value(), 0xcbf29ce484222325ULL);  // FNV-1a's offset basis
    packformat::ContentHash whole, split;
    whole.add("foobar", 6);
    split.add("foo", 3);
    split.add("bar", 3);
    EXPECT_EQ(whole.value(), 0x85944171f73967e8ULL);  // FNV-1a 64 of "foobar"
    EXPECT_EQ(split.value(), whole.value());
}

TEST(GlibcNeeds, TheNewestVersionOfARealObject) {
    // This test program asks for glibc's 2.2.5 symbols at least, and was
    // built on a glibc of 2.34 or later, whose startup code asks for 2.34.
    const std::string version = pack::newestGlibcNeeded("/proc/self/exe");
    EXPECT_FALSE(pack::isNewerGlibc("2.34", version)) << version;
    EXPECT_EQ(pack::newestGlibcNeeded(LUAHOST_FIXTURES "/packed_app/main.lua"), "");
    EXPECT_EQ(pack::newestGlibcNeeded("/no/such/file"), "");
}

TEST(GlibcNeeds, VersionsCompareByNumber) {
    EXPECT_TRUE(pack::isNewerGlibc("2.36", "2.34"));
    EXPECT_TRUE(pack::isNewerGlibc("2.10", "2.9"));
    EXPECT_TRUE(pack::isNewerGlibc("2.3", "2.2.5"));
    EXPECT_TRUE(pack::isNewerGlibc("2.14", ""));
    EXPECT_FALSE(pack::isNewerGlibc("2.34", "2.34"));
    EXPECT_FALSE(pack::isNewerGlibc("", "2.2.5"));
    EXPECT_FALSE(pack::isNewerGlibc("2.9", "2.10"));
}

std::string bytesOf(const std::string& path) {
    std::string bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
        std::fclose(file);
    }
    return bytes;
}

TEST(ElfRunPath, ReplacedWhereItFitsAndNowhereElse) {
    // The program the tests start has the run path its build gave it: in a
    // build tree, to where the setup put SDL3 (none where the system has it).
    std::string program = bytesOf(LUAHOST_BINARY);
    const std::string built = pack::runPathOf(program);
    const std::size_t size = program.size();
    if (built.empty()) {
        const std::string before = program;
        EXPECT_FALSE(pack::replaceRunPath(program, "$ORIGIN/lib"));
        EXPECT_EQ(program, before);
        return;
    }
    ASSERT_GE(built.size(), std::string("$ORIGIN/lib").size()) << built;
    EXPECT_TRUE(pack::replaceRunPath(program, "$ORIGIN/lib"));
    EXPECT_EQ(pack::runPathOf(program), "$ORIGIN/lib");
    EXPECT_EQ(program.size(), size);
    EXPECT_FALSE(pack::replaceRunPath(program, std::string(built.size() + 1, 'x')));
    EXPECT_EQ(pack::runPathOf(program), "$ORIGIN/lib");

    std::string text = "not an ELF object";
    EXPECT_EQ(pack::runPathOf(text), "");
    EXPECT_FALSE(pack::replaceRunPath(text, "$ORIGIN/lib"));
    EXPECT_EQ(text, "not an ELF object");
}

}  // namespace
