// The launcher of a packed app (`luahost --pack`): the executable at the
// front of the packed file. It owns finding the payload in its own file,
// unpacking it once into the user's cache, choosing between the libraries
// it carries and the system's, and starting the packed luahost on the
// packed app.
//
// The unpacked copy lives in ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/apps/
// <hash>, named by the payload's content hash (src/pack/PackFormat.h). The
// first start writes it into a temporary folder beside it, checks the hash
// and renames the folder into place, so two starts at once and a start
// killed half-way leave either no copy or a whole one (what a killed start
// left is removed by a later one that unpacks). Later starts read
// the payload's index (one read), check that each file of the copy has its
// size, and start at once; a copy found damaged is said to be so, removed
// and unpacked again.
//
// Each library carried is used unless the system has the same soname at
// least as new (by the version in its file name): a library the system
// loads into the same process later (a GL driver, an input method, a
// window decoration plugin) then finds the one it was built against, not an
// older copy. The chosen ones are linked by soname in the copy's lib
// folder, which the program's dynamic loader searches first: luahost is
// started through the system's loader with --library-path, which, unlike
// LD_LIBRARY_PATH, is not passed on to the programs luahost starts. A
// program or library the system's glibc is too old for is refused, naming
// both versions.
//
// Written against glibc alone, without libstdc++ or exceptions, so that it
// runs on every glibc from 2.34 on whatever it was built with.
#include "pack/PackFormat.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <gnu/libc-version.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The dynamic loader of x86-64 glibc systems, at the path the ABI fixes.
constexpr const char* SYSTEM_LOADER = "/lib64/ld-linux-x86-64.so.2";
// Where x86-64 systems keep their libraries: Debian and Ubuntu, Fedora and
// openSUSE, Arch.
constexpr const char* SYSTEM_LIBRARY_FOLDERS[] = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64",
                                                  "/usr/lib64", "/usr/lib"};
constexpr std::size_t COPY_CHUNK = 1 << 20;
// A temporary folder untouched this long belongs to no start still running.
constexpr time_t STALE_SECONDS = 600;

const char* programName = "luahost";

[[noreturn]] void fail(const char* format, ...) {
    std::fprintf(stderr, "%s: ", programName);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::exit(1);
}

const char* reason() { return std::strerror(errno); }

// A path of at most PATH_MAX bytes, made like printf's output.
struct Path {
    char text[PATH_MAX];
};

Path pathOf(const char* format, ...) {
    Path path;
    va_list arguments;
    va_start(arguments, format);
    const int size = std::vsnprintf(path.text, sizeof path.text, format, arguments);
    va_end(arguments);
    if (size < 0 || static_cast<std::size_t>(size) >= sizeof path.text) fail("a path is too long: %s", path.text);
    return path;
}

// The packed file: its descriptor, where the payload starts and its trailer.
struct Packed {
    int fd = -1;
    std::uint64_t payloadStart = 0;
    packformat::Trailer trailer{};
};

bool readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

Packed openSelf() {
    Packed self;
    self.fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (self.fd < 0 || fstat(self.fd, &info) != 0) fail("cannot read its own file (/proc/self/exe): %s", reason());
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    const bool whole = fileSize >= packformat::TRAILER_SIZE &&
                       readAt(self.fd, &self.trailer, packformat::TRAILER_SIZE, fileSize - packformat::TRAILER_SIZE) &&
                       packformat::hasMagic(self.trailer) &&
                       self.trailer.payloadSize <= fileSize - packformat::TRAILER_SIZE;
    if (!whole)
        fail(
            "this file holds no packed app (it is the bare launcher, or its end was cut off); "
            "make one with: luahost --pack DIR -o FILE");
    self.payloadStart = fileSize - packformat::TRAILER_SIZE - self.trailer.payloadSize;
    return self;
}

// One entry of the payload, as its header and path say.
struct Entry {
    packformat::EntryHeader header{};
    char path[packformat::PATH_LIMIT + 1] = {};
    std::uint64_t dataOffset = 0;
};

// Calls `visit(entry)` for each entry in order while it returns true; false
// when a header runs past the payload or names an unsafe path: damage.
template <typename Visit>
bool forEachEntry(const Packed& self, Visit visit) {
    const std::uint64_t end = self.payloadStart + self.trailer.payloadSize;
    std::uint64_t offset = self.payloadStart;
    Entry entry;
    while (offset < end) {
        packformat::EntryHeader& header = entry.header;
        if (end - offset < sizeof header || !readAt(self.fd, &header, sizeof header, offset)) return false;
        offset += sizeof header;
        if (header.pathSize > packformat::PATH_LIMIT || end - offset < header.pathSize) return false;
        if (!readAt(self.fd, entry.path, header.pathSize, offset)) return false;
        entry.path[header.pathSize] = '\0';
        if (!packformat::isSafePath(entry.path, header.pathSize)) return false;
        offset += header.pathSize;
        if (end - offset < header.size) return false;
        entry.dataOffset = offset;
        offset += header.size;
        if (!visit(entry)) return false;
    }
    return true;
}

// ${XDG_CACHE_HOME:-$HOME/.cache}/luahost/apps/<hash>, the home from the
// password database when HOME is unset.
Path copyFolder(std::uint64_t hash) {
    const auto hex = static_cast<unsigned long long>(hash);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return pathOf("%s/luahost/apps/%016llx", cache, hex);
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') fail("cannot tell where to unpack the app: set HOME or XDG_CACHE_HOME");
    return pathOf("%s/.cache/luahost/apps/%016llx", home, hex);
}

// Creates the folder at `path` and those above it.
void makeFolders(const char* path) {
    Path part = pathOf("%s", path);
    for (char* slash = std::strchr(part.text + 1, '/');; slash = std::strchr(slash + 1, '/')) {
        if (slash) *slash = '\0';
        if (mkdir(part.text, 0755) != 0 && errno != EEXIST) fail("cannot create %s: %s", part.text, reason());
        if (!slash) return;
        *slash = '/';
    }
}

void makeParentFolders(const char* file) {
    Path parent = pathOf("%s", file);
    *std::strrchr(parent.text, '/') = '\0';
    makeFolders(parent.text);
}

int removeOne(const char* file, const struct stat*, int kind, FTW*) {
    if (kind == FTW_DP)
        rmdir(file);
    else
        unlink(file);
    return 0;
}

void removeTree(const char* path) { nftw(path, &removeOne, 16, FTW_DEPTH | FTW_PHYS); }

// The payload's index (pack/PackFormat.h), NUL-terminated; the program
// ends with it.
char* readIndex(const Packed& self) {
    const std::uint64_t size = self.trailer.indexSize;
    char* index = size <= packformat::INDEX_LIMIT && size <= self.trailer.payloadSize
                      ? static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1))
                      : nullptr;
    if (!index ||
        !readAt(self.fd, index, static_cast<std::size_t>(size), self.payloadStart + self.trailer.payloadSize - size))
        fail("this packed app is damaged: its contents cannot be read; get a new copy");
    index[size] = '\0';
    return index;
}

// Why the unpacked copy at `folder` is not whole, written to `damage`;
// false when it is whole: each file the index names is there with its size.
bool findDamage(const Packed& self, const char* folder, char* damage, std::size_t size) {
    damage[0] = '\0';
    char* index = readIndex(self);
    for (char* line = index; *line && damage[0] == '\0';) {
        char* end = nullptr;
        const unsigned long long expected = std::strtoull(line, &end, 10);
        char* newline = std::strchr(end, '\n');
        if (end == line || *end != ' ' || !newline ||
            !packformat::isSafePath(end + 1, static_cast<std::size_t>(newline - end - 1)))
            fail("this packed app is damaged: its contents cannot be read; get a new copy");
        *newline = '\0';
        const Path file = pathOf("%s/%s", folder, end + 1);
        struct stat info {};
        if (stat(file.text, &info) != 0)
            std::snprintf(damage, size, "%s is missing", end + 1);
        else if (static_cast<unsigned long long>(info.st_size) != expected)
            std::snprintf(damage, size, "%s has %lld bytes, not %llu", end + 1, static_cast<long long>(info.st_size),
                          expected);
        line = newline + 1;
    }
    std::free(index);
    return damage[0] != '\0';
}

void copyEntry(const Packed& self, const Entry& entry, const char* file, packformat::ContentHash& hash, char* buffer) {
    const int out = open(file, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, (entry.header.mode & 0755) | 0600);
    if (out < 0) fail("cannot write %s: %s", file, reason());
    for (std::uint64_t done = 0; done < entry.header.size;) {
        const std::uint64_t left = entry.header.size - done;
        const std::size_t chunk = left < COPY_CHUNK ? static_cast<std::size_t>(left) : COPY_CHUNK;
        if (!readAt(self.fd, buffer, chunk, entry.dataOffset + done)) fail("cannot read its own file: %s", reason());
        hash.add(buffer, chunk);
        if (write(out, buffer, chunk) != static_cast<ssize_t>(chunk)) fail("cannot write %s: %s", file, reason());
        done += chunk;
    }
    if (close(out) != 0) fail("cannot write %s: %s", file, reason());
}

// Writes every entry under `folder` and checks the payload's hash.
void unpackInto(const Packed& self, const char* folder) {
    packformat::ContentHash hash;
    static char buffer[COPY_CHUNK];
    const bool readable = forEachEntry(self, [&](const Entry& entry) {
        hash.add(&entry.header, sizeof entry.header);
        hash.add(entry.path, entry.header.pathSize);
        const Path file = pathOf("%s/%s", folder, entry.path);
        makeParentFolders(file.text);
        copyEntry(self, entry, file.text, hash, buffer);
        return true;
    });
    if (!readable || hash.value() != self.trailer.hash) {
        removeTree(folder);
        fail("this packed app is damaged: its contents do not match their checksum; get a new copy");
    }
}

// The number at `text`, 0 where none is, and `text` moved past the next dot
// (or to the end): "18.3" gives 18 and leaves "3"; "1a.2" gives 1 and
// leaves "2".
unsigned long nextNumber(const char*& text) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    const char* dot = std::strchr(end, '.');
    text = dot ? dot + 1 : end + std::strlen(end);
    return number;
}

// Compares the dotted numbers at `a` and `b` ("2.36", "6.18.3"), a missing
// number counting as 0: negative, zero or positive as a is older, the same
// or newer.
int compareVersions(const char* a, const char* b) {
    while (*a || *b) {
        const unsigned long first = nextNumber(a);
        const unsigned long second = nextNumber(b);
        if (first != second) return first < second ? -1 : 1;
    }
    return 0;
}

// The version in a library's file name, after ".so." ("libfreetype.so.6.18.3":
// "6.18.3").
const char* versionIn(const char* fileName) {
    const char* so = std::strstr(fileName, ".so.");
    return so ? so + 4 : "";
}

// The file the system's copy of `soname` resolves to, in `fileName`; false
// when the system has none for x86-64.
bool findSystemCopy(const char* soname, Path& fileName) {
    for (const char* folder : SYSTEM_LIBRARY_FOLDERS) {
        const Path path = pathOf("%s/%s", folder, soname);
        char resolved[PATH_MAX];
        if (!realpath(path.text, resolved)) continue;
        const int fd = open(resolved, O_RDONLY | O_CLOEXEC);
        unsigned char header[20] = {};
        const bool read = fd >= 0 && readAt(fd, header, sizeof header, 0);
        if (fd >= 0) close(fd);
        // ELF, 64-bit, x86-64.
        if (read && std::memcmp(header, "\177ELF", 4) == 0 && header[4] == 2 && header[18] == 62 && header[19] == 0) {
            fileName = pathOf("%s", std::strrchr(resolved, '/') + 1);
            return true;
        }
    }
    return false;
}

// What the packed program and each library chosen need of the system's
// glibc, checked; each library carried that the system lacks or has only
// older is linked by its soname in the copy's lib folder.
void chooseLibraries(const char* folder) {
    const Path links = pathOf("%s/%s", folder, packformat::LINK_FOLDER);
    makeFolders(links.text);
    const Path needs = pathOf("%s/%s", folder, packformat::NEEDS);
    std::FILE* list = std::fopen(needs.text, "r");
    if (!list) fail("this packed app is damaged: %s is missing; get a new copy", needs.text);
    const char* glibc = gnu_get_libc_version();
    char file[PATH_MAX], soname[256], version[32];
    while (std::fscanf(list, "%4095s %255s %31s", file, soname, version) == 3) {
        const bool library = std::strcmp(soname, "-") != 0;
        Path system;
        if (library && findSystemCopy(soname, system) && compareVersions(versionIn(system.text), versionIn(file)) >= 0)
            continue;
        if (std::strcmp(version, "-") != 0 && compareVersions(glibc, version) < 0)
            fail("this app needs glibc %s or newer for its %s, and this system has glibc %s", version,
                 library ? soname : "program", glibc);
        if (!library) continue;
        const Path link = pathOf("%s/%s", links.text, soname);
        const Path target = pathOf("../%s", file);
        if (symlink(target.text, link.text) != 0) fail("cannot write %s: %s", link.text, reason());
    }
    std::fclose(list);
}

// Removes what unpacking into `folder` left behind STALE_SECONDS ago or
// earlier: temporary folders of starts that were killed or failed. A start
// unpacking now has touched its own more lately.
void removeLeftovers(const char* folder) {
    Path parent = pathOf("%s", folder);
    char* slash = std::strrchr(parent.text, '/');
    *slash = '\0';
    const char* name = slash + 1;
    DIR* entries = opendir(parent.text);
    if (!entries) return;
    const std::size_t length = std::strlen(name);
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(entries)) {
        struct stat info {};
        const Path path = pathOf("%s/%s", parent.text, entry->d_name);
        if (std::strncmp(entry->d_name, name, length) == 0 && entry->d_name[length] == '.' &&
            lstat(path.text, &info) == 0 && now - info.st_mtime >= STALE_SECONDS)
            removeTree(path.text);
    }
    closedir(entries);
}

// Unpacks into a new temporary folder and renames it to `folder`; when
// another start has put a copy there first, that one is used.
void unpack(const Packed& self, const char* folder) {
    makeParentFolders(folder);
    removeLeftovers(folder);
    Path temporary = pathOf("%s.unpacking-XXXXXX", folder);
    if (!mkdtemp(temporary.text)) fail("cannot create %s: %s", temporary.text, reason());
    unpackInto(self, temporary.text);
    chooseLibraries(temporary.text);
    if (rename(temporary.text, folder) != 0) {
        const int error = errno;
        removeTree(temporary.text);
        if (error != EEXIST && error != ENOTEMPTY) fail("cannot rename %s: %s", temporary.text, std::strerror(error));
    }
}

// A whole copy at `folder`: the one there, or a new one.
void ensureUnpacked(const Packed& self, const char* folder) {
    struct stat info {};
    char damage[PATH_MAX + 64];
    if (stat(folder, &info) == 0) {
        if (!findDamage(self, folder, damage, sizeof damage)) return;
        std::fprintf(stderr, "%s: the unpacked copy in %s is damaged (%s); unpacking it again\n", programName, folder,
                     damage);
        Path doomed = pathOf("%s.damaged-XXXXXX", folder);
        if (!mkdtemp(doomed.text) || rename(folder, doomed.text) != 0)
            fail("cannot move the damaged copy %s aside: %s", folder, reason());
        removeTree(doomed.text);
    }
    unpack(self, folder);
}

// The packed luahost on the packed app, the user's arguments after it,
// through the system's loader with the chosen libraries first. SDL names
// the window's class after the program unless told: the packed file's name.
// Xlib reads the locale data carried where the system has none.
[[noreturn]] void start(const char* folder, int argc, char** argv) {
    const Path links = pathOf("%s/%s", folder, packformat::LINK_FOLDER);
    const Path binary = pathOf("%s/%s", folder, packformat::BINARY);
    const Path app = pathOf("%s/%s", folder, packformat::APP_FOLDER);
    const char* argv0 = argc > 0 ? argv[0] : programName;
    const char* fixed[] = {argv0, "--library-path", links.text, "--argv0", argv0, binary.text, app.text};
    constexpr int FIXED = sizeof fixed / sizeof fixed[0];
    auto** arguments = static_cast<const char**>(std::calloc(FIXED + (argc > 1 ? argc : 1), sizeof(char*)));
    if (!arguments) fail("out of memory");
    std::memcpy(arguments, fixed, sizeof fixed);
    for (int i = 1; i < argc; ++i) arguments[FIXED + i - 1] = argv[i];
    setenv("SDL_APP_ID", programName, 0);
    const Path systemLocale = pathOf("%s/locale.dir", packformat::SYSTEM_X11_LOCALE);
    if (access(systemLocale.text, R_OK) != 0)
        setenv("XLOCALEDIR", pathOf("%s/%s", folder, packformat::X11_LOCALE).text, 0);
    execv(SYSTEM_LOADER, const_cast<char* const*>(arguments));
    fail("cannot start %s: %s", SYSTEM_LOADER, reason());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 0 && argv[0][0]) {
        const char* slash = std::strrchr(argv[0], '/');
        programName = slash ? slash + 1 : argv[0];
    }
    const Packed self = openSelf();
    const Path folder = copyFolder(self.trailer.hash);
    ensureUnpacked(self, folder.text);
    start(folder.text, argc, argv);
}
