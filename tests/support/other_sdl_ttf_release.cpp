// Loaded before SDL_ttf (LD_PRELOAD) by the ctest entry
// long_lines_under_another_sdl_ttf: the running SDL_ttf then reports a
// release the long-line layout was not checked against.
#include <SDL3_ttf/SDL_ttf.h>

extern "C" int TTF_Version(void) { return SDL_VERSIONNUM(3, 3, 0); }
