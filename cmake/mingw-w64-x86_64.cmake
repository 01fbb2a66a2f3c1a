# Cross-building for 64-bit Windows with Debian's mingw-w64 (the POSIX
# threads variant, which std::thread and std::mutex need). Used for luahost
# and for the libraries the set-up builds for it (tools/setup.sh windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Libraries and headers come from mingw-w64's own and the prefix the set-up
# builds the others into (LUAHOST_WINDOWS_PREFIX in the environment), never
# from the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 $ENV{LUAHOST_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ and thread runtimes are linked into each program and DLL, so that
# only the project's own DLLs travel with luahost.exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# pkg-config (LuaJIT, HarfBuzz, FreeType) reads the prefix's files only.
set(ENV{PKG_CONFIG_LIBDIR} "$ENV{LUAHOST_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
