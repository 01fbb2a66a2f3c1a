#include "text/FontRegistry.h"

#include "text/FallbackFonts.h"
#include "text/TextService.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string_view>
#include <utility>

std::shared_ptr<const OpenFont> OpenFont::open(FontFile file, float size, int face) {
    SDL_IOStream* stream = SDL_IOFromConstMem(file->data(), file->size());
    if (!stream) return nullptr;
    const SDL_PropertiesID props = SDL_CreateProperties();
    SDL_SetPointerProperty(props, TTF_PROP_FONT_CREATE_IOSTREAM_POINTER, stream);
    SDL_SetBooleanProperty(props, TTF_PROP_FONT_CREATE_IOSTREAM_AUTOCLOSE_BOOLEAN, true);
    SDL_SetFloatProperty(props, TTF_PROP_FONT_CREATE_SIZE_FLOAT, size);
    SDL_SetNumberProperty(props, TTF_PROP_FONT_CREATE_FACE_NUMBER, face);
    TTF_Font* font = TTF_OpenFontWithProperties(props);
    SDL_DestroyProperties(props);
    if (!font) return nullptr;
    return std::shared_ptr<const OpenFont>(new OpenFont(font, std::move(file)));
}

OpenFont::OpenFont(TTF_Font* f, FontFile b) : font(f), bytes(std::move(b)) {}

// The font is closed before its bytes go.
OpenFont::~OpenFont() { TTF_CloseFont(font); }

// The bytes of the file at `path`, or null with SDL's error set. The file is
// read whole each time, so that a file rewritten since is never mistaken for
// the bytes loaded before; bytes equal to a file still in use are shared.
FontFile FontRegistry::readFontFile(const std::string& path) {
    std::size_t size = 0;
    const std::unique_ptr<void, decltype(&SDL_free)> data(SDL_LoadFile(path.c_str(), &size), &SDL_free);
    if (!data) return nullptr;
    const std::string_view bytes(static_cast<const char*>(data.get()), size);
    const std::size_t key = std::hash<std::string_view>{}(bytes);
    if (FontFile shared = findOpenFile(key, bytes)) return shared;
    forgetClosedFiles();
    auto file = std::make_shared<const std::string>(bytes);
    openFiles.emplace(key, file);
    return file;
}

FontFile FontRegistry::findOpenFile(std::size_t key, std::string_view bytes) const {
    const auto [first, last] = openFiles.equal_range(key);
    for (auto it = first; it != last; ++it) {
        FontFile file = it->second.lock();
        if (file && *file == bytes) return file;
    }
    return nullptr;
}

// Drops the entries of files that no font uses any more.
void FontRegistry::forgetClosedFiles() {
    for (auto it = openFiles.begin(); it != openFiles.end();) {
        it = it->second.expired() ? openFiles.erase(it) : std::next(it);
    }
}

bool FontRegistry::isUsableFontSize(float size) { return size >= MIN_FONT_SIZE && size <= MAX_FONT_SIZE; }

// `path`, or the same path in the fallback folder when it is relative,
// names no file from the working directory, and names one there. Paths are
// UTF-8: std::filesystem takes them through u8path, since on Windows it
// would read a plain string in another encoding.
std::string FontRegistry::locate(const std::string& path) const {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path given = fs::u8path(path);
    if (fallbackFolder.empty() || given.is_absolute() || fs::exists(given, error)) return path;
    const fs::path beside = fs::u8path(fallbackFolder) / given;
    return fs::exists(beside, error) ? beside.u8string() : path;
}

std::optional<int> FontRegistry::loadFont(const std::string& path, float size, bool fallback) {
    if (!isUsableFontSize(size)) {
        std::cerr << "Failed to load font: " << path << " - point size must be from " << MIN_FONT_SIZE << " to "
                  << MAX_FONT_SIZE << std::endl;
        return std::nullopt;
    }
    FontFile file = readFontFile(locate(path));
    FontHandle font = file ? OpenFont::open(file, size) : nullptr;
    if (!font) {
        std::cerr << "Failed to load font: " << path << " - " << SDL_GetError() << std::endl;
        return std::nullopt;
    }
    const int fontId = nextFontId++;
    FontEntry& entry = fonts.emplace(fontId, FontEntry{path, {}, std::move(file), fallback}).first->second;
    TTF_Font* raw = keepSize(entry, size, std::move(font));
    if (currentFontId == 0) {
        currentFontId = fontId;
        currentFontSize = size;
        currentFont = raw;
    }
    return fontId;
}

bool FontRegistry::setFont(int fontId) { return makeCurrent(fontId, currentFontSize); }

bool FontRegistry::setFontSize(float size) { return currentFontId != 0 && makeCurrent(currentFontId, size); }

bool FontRegistry::makeCurrent(int fontId, float size) {
    TTF_Font* font = getOrCreateFontAtSize(fontId, size);
    if (!font) return false;
    currentFontId = fontId;
    currentFontSize = size;
    currentFont = font;
    return true;
}

void FontRegistry::closeFont(int fontId) {
    auto entry = fonts.find(fontId);
    if (entry == fonts.end()) return;
    openSizes -= entry->second.sizeCache.size();
    fonts.erase(entry);
    if (currentFontId == fontId) {
        currentFontId = 0;
        currentFont = nullptr;
    }
}

void FontRegistry::closeAll() {
    fonts.clear();
    openSizes = 0;
    currentFontId = 0;
    currentFont = nullptr;
}

FontHandle* FontRegistry::findHandle(int fontId, float size) {
    auto entry = fonts.find(fontId);
    if (entry == fonts.end()) return nullptr;
    auto cached = entry->second.sizeCache.find(size);
    if (cached == entry->second.sizeCache.end()) return nullptr;
    cached->second.used = ++useClock;
    return &cached->second.handle;
}

TTF_Font* FontRegistry::getOrCreateFontAtSize(int fontId, float size) {
    // Checked first: NaN would match any key of the size cache.
    if (!isUsableFontSize(size)) return nullptr;
    if (FontHandle* cached = findHandle(fontId, size)) return (*cached)->ttf();
    auto entry = fonts.find(fontId);
    if (entry == fonts.end()) return nullptr;
    FontHandle font = OpenFont::open(entry->second.file, size);
    if (!font) return nullptr;
    return keepSize(entry->second, size, std::move(font));
}

// Keeps a newly opened size, closing the least recently used one first when
// the bound is reached.
TTF_Font* FontRegistry::keepSize(FontEntry& entry, float size, FontHandle font) {
    if (openSizes >= KEPT_SIZES) closeLeastRecentlyUsedSize();
    TTF_Font* raw = font->ttf();
    if (entry.fallback) fallbackfonts::enable(raw);
    entry.sizeCache.emplace(size, OpenSize{std::move(font), ++useClock});
    ++openSizes;
    return raw;
}

// Any size but the current font's current one; a scan of a few dozen.
void FontRegistry::closeLeastRecentlyUsedSize() {
    std::map<float, OpenSize>* oldestIn = nullptr;
    std::map<float, OpenSize>::iterator oldest;
    for (auto& [fontId, entry] : fonts) {
        for (auto it = entry.sizeCache.begin(); it != entry.sizeCache.end(); ++it) {
            if (fontId == currentFontId && it->first == currentFontSize) continue;
            if (!oldestIn || it->second.used < oldest->second.used) {
                oldestIn = &entry.sizeCache;
                oldest = it;
            }
        }
    }
    if (!oldestIn) return;
    oldestIn->erase(oldest);
    --openSizes;
}

void FontRegistry::noticeNoFont() {
    noFontNoticed = true;
    std::cerr << "No font loaded: text draws nothing until loadFont succeeds" << std::endl;
}

FontHandle FontRegistry::currentFontHandle() const {
    if (currentFontId == 0) return nullptr;
    return fonts.at(currentFontId).sizeCache.at(currentFontSize).handle;
}

std::size_t FontRegistry::sizeCount(int fontId) const {
    auto entry = fonts.find(fontId);
    return entry == fonts.end() ? 0 : entry->second.sizeCache.size();
}

FontRegistry::TextSize FontRegistry::measureText(const std::string& text) const {
    TextSize size;
    fallbackfonts::cover(currentFont, text);
    if (currentFont && !TTF_GetStringSize(currentFont, text.data(), text.size(), &size.width, &size.height))
        size = TextSize{};
    return size;
}

int FontRegistry::getFontHeight() const { return currentFont ? TTF_GetFontHeight(currentFont) : 0; }

int FontRegistry::measureTextToOffset(const std::string& text, int byteOffset) const {
    if (byteOffset <= 0) return 0;
    const std::size_t length = std::min(static_cast<std::size_t>(byteOffset), text.size());
    fallbackfonts::cover(currentFont, text.substr(0, length));
    return textservice::prefixWidth(currentFont, text, length);
}

// The byte offset whose prefix width lies nearest to targetX: a binary
// search for the longest prefix not wider than targetX, then a step to the
// next byte when targetX lies past the midpoint between the two widths.
int FontRegistry::getOffsetFromX(const std::string& text, float targetX) const {
    if (!currentFont || text.empty() || !(targetX > 0.0f)) return 0;
    fallbackfonts::cover(currentFont, text);
    const auto width = [&](std::size_t length) { return textservice::prefixWidth(currentFont, text, length); };
    std::size_t low = 0;
    std::size_t high = text.size();
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (targetX >= static_cast<float>(width(mid))) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    if (low < text.size() && targetX > static_cast<float>(width(low) + width(low + 1)) / 2.0f) ++low;
    return static_cast<int>(low);
}
