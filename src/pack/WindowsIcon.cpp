// WindowsIcon: see the header. A PNG image becomes a group of one image,
// its size read from its IHDR chunk (PNG specification, section 11.2.2).
#include "pack/WindowsIcon.h"

#include "pack/Bytes.h"
#include "pack/PeFile.h"

#include <algorithm>

namespace pack {

namespace {

constexpr std::uint16_t GROUP_NAME = 1;  // the first group, which Windows takes for the program's icon
constexpr std::uint16_t LANGUAGE_NEUTRAL = 0;
constexpr std::size_t ICON_DIRECTORY_SIZE = 6;
constexpr std::size_t FILE_ENTRY_SIZE = 16;
constexpr std::size_t MOST_SIZE = 256;
constexpr char PNG_SIGNATURE[] = "\x89PNG\r\n\x1a\n";

// One image of an icon: its ICONDIRENTRY's first 12 bytes (width, height,
// colours, reserved, planes, bits per pixel, size), then its bytes.
struct IconImage {
    std::string entry;
    std::string bytes;
};

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A PNG image as the one image of an icon; false for bytes that are not a
// PNG image or one too large for an icon.
bool pngImage(const std::string& png, std::vector<IconImage>& images, std::string& error) {
    // The signature, then the IHDR chunk: its length, type, width, height.
    if (png.size() < 24 || png.compare(0, 8, PNG_SIGNATURE) != 0 || png.compare(12, 4, "IHDR") != 0) {
        error = "it is neither an icon file nor a PNG image";
        return false;
    }
    const std::uint32_t width = bigEndian32(png, 16), height = bigEndian32(png, 20);
    if (width == 0 || height == 0 || width > MOST_SIZE || height > MOST_SIZE) {
        error = "a PNG image for an icon has at most 256 x 256 pixels, this one " + std::to_string(width) + " x " +
                std::to_string(height);
        return false;
    }
    ByteRecord entry;  // 256 is written as 0; 32 bits per pixel, as a PNG icon is read
    entry.text(std::string{static_cast<char>(width & 0xff), static_cast<char>(height & 0xff), 0, 0});
    entry.u16(1).u16(32).u32(static_cast<std::uint32_t>(png.size()));
    images.push_back({entry.data(), png});
    return true;
}

// The images of an icon file; false for a damaged one.
bool icoImages(const std::string& ico, std::vector<IconImage>& images, std::string& error) {
    std::uint16_t count = 0;
    readFrom(ico, 4, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = ICON_DIRECTORY_SIZE + i * FILE_ENTRY_SIZE;
        std::uint32_t size = 0, offset = 0;
        if (!readFrom(ico, at + 8, size) || !readFrom(ico, at + 12, offset) || size == 0 || offset > ico.size() ||
            ico.size() - offset < size) {
            error = "the icon file is damaged (image " + std::to_string(i + 1) + " of " + std::to_string(count) + ")";
            return false;
        }
        images.push_back({ico.substr(at, 12), ico.substr(offset, size)});
    }
    if (images.empty()) error = "the icon file holds no image";
    return !images.empty();
}

bool isIconFile(const std::string& bytes) {
    std::uint16_t reserved = 1, type = 0;
    return readFrom(bytes, 0, reserved) && readFrom(bytes, 2, type) && reserved == 0 && type == 1;
}

}  // namespace

bool setProgramIcon(std::string& program, const std::string& icon, std::string& error) {
    std::vector<IconImage> images;
    if (!(isIconFile(icon) ? icoImages(icon, images, error) : pngImage(icon, images, error))) return false;
    std::vector<Resource> resources;
    if (!readResources(program, resources, error)) return false;
    resources.erase(std::remove_if(resources.begin(), resources.end(),
                                   [](const Resource& r) {
                                       return r.type.name.empty() &&
                                              (r.type.id == RESOURCE_ICON || r.type.id == RESOURCE_ICON_GROUP);
                                   }),
                    resources.end());
    ByteRecord group;
    group.u16(0).u16(1).u16(static_cast<std::uint32_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto number = static_cast<std::uint16_t>(i + 1);
        group.text(images[i].entry).u16(number);
        resources.push_back({{RESOURCE_ICON, {}}, {number, {}}, LANGUAGE_NEUTRAL, images[i].bytes});
    }
    resources.push_back({{RESOURCE_ICON_GROUP, {}}, {GROUP_NAME, {}}, LANGUAGE_NEUTRAL, group.data()});
    return replaceResources(program, std::move(resources), error);
}

}  // namespace pack
