// CarriedLibraries: see the header. The run-time libraries are found by
// opening them as SDL would, by soname; then every object loaded is read
// from the dynamic loader's list (dl_iterate_phdr), so their own
// dependencies come along, wherever this system keeps them.
#include "pack/CarriedLibraries.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <filesystem>

namespace pack {

namespace {

// What SDL3 opens at run time on X11 and Wayland (where it was built to
// open them rather than link them, as Debian 13's is).
constexpr const char* RUNTIME_SONAMES[] = {
    "libX11.so.6",
    "libXext.so.6",
    "libXcursor.so.1",
    "libXi.so.6",
    "libXfixes.so.3",
    "libXrandr.so.2",
    "libXss.so.1",
    "libxkbcommon.so.0",
    "libwayland-client.so.0",
    "libwayland-cursor.so.0",
    "libwayland-egl.so.1",
    "libdecor-0.so.0",
};

// glibc's own libraries and its dynamic loader: the system's are used.
constexpr const char* GLIBC_PREFIXES[] = {
    "ld-linux",
    "libc.so.",
    "libm.so.",
    "libpthread.so.",
    "libdl.so.",
    "librt.so.",
    "libutil.so.",
    "libresolv.so.",
    "libanl.so.",
    "libmvec.so.",
    "libnss_",
    "libthread_db.so.",
    "libBrokenLocale.so.",
};

bool isGlibc(const std::string& soname) {
    return std::any_of(std::begin(GLIBC_PREFIXES), std::end(GLIBC_PREFIXES),
                       [&](const char* prefix) { return soname.rfind(prefix, 0) == 0; });
}

void openRuntimeLibraries(std::ostream& notes) {
    for (const char* soname : RUNTIME_SONAMES) {
        // Kept open: the list below reads the loaded ones.
        if (!dlopen(soname, RTLD_LAZY | RTLD_LOCAL))
            notes << "luahost: note: " << soname
                  << " is not installed here; the packed app uses the system's where it has one\n";
    }
}

int addLoaded(dl_phdr_info* info, size_t, void* data) {
    auto& libraries = *static_cast<std::vector<CarriedLibrary>*>(data);
    // The program itself has no name here, the kernel's vDSO no file.
    const std::string path = info->dlpi_name ? info->dlpi_name : "";
    std::error_code error;
    if (path.empty() || path[0] != '/' || !std::filesystem::is_regular_file(path, error)) return 0;
    const std::string soname = std::filesystem::path(path).filename().string();
    if (isGlibc(soname)) return 0;
    const std::string fileName = std::filesystem::canonical(path, error).filename().string();
    libraries.push_back({soname, path, fileName.empty() ? soname : fileName});
    return 0;
}

}  // namespace

std::vector<CarriedLibrary> carriedLibraries(std::ostream& notes) {
    openRuntimeLibraries(notes);
    std::vector<CarriedLibrary> libraries;
    dl_iterate_phdr(&addLoaded, &libraries);
    return libraries;
}

}  // namespace pack
