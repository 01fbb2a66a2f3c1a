// WindowsIcon: an app's icon given to the Windows program that runs it, so
// that Explorer shows it for the program and SDL gives it to the program's
// windows (their title bar and the taskbar). The icon is an icon file
// (.ico, several sizes) or a PNG image of at most 256 x 256 pixels, which
// Windows shows as an icon from Vista on. The program's icons become the
// app's: its own group of icons, if it has one, is replaced.
//
// The layouts are those of Microsoft's "Icons" documentation: the .ico
// file's ICONDIR and ICONDIRENTRY records; in the program, each image an
// RT_ICON resource and a GRPICONDIR (RT_GROUP_ICON) that lists them, with
// each image's resource number in place of its offset in the file.
#ifndef LUAHOST_PACK_WINDOWSICON_H
#define LUAHOST_PACK_WINDOWSICON_H

#include <string>

namespace pack {

// The names of the icon in an app folder, the first found taken.
constexpr const char* const APP_ICON_NAMES[] = {"icon.ico", "icon.png"};

// Gives `program` (the bytes of a 64-bit Windows program) the icon in
// `icon` (the bytes of an icon file or a PNG image); false, with `program`
// unchanged and what is wrong in `error`, when the icon is neither or the
// program cannot take it (pack/PeFile.h).
bool setProgramIcon(std::string& program, const std::string& icon, std::string& error);

}  // namespace pack

#endif
