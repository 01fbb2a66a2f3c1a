// The clipboard as text, with what is kept between questions (see
// Clipboard.h).
#include "host/Clipboard.h"

#include "base/Utf8.h"
#include "host/WindowSystem.h"

#include <cstring>
#include <optional>
#include <utility>

namespace {

// The kinds of text SDL's X11 driver asks another program for, in its
// order; only STRING is defined as ISO 8859-1.
constexpr const char* X11_TEXT_TARGETS[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT", "STRING"};
constexpr const char* LATIN1_TARGET = "STRING";
// The kinds of text SDL's Wayland driver asks another program for, in its
// order; where SDL reads the clipboard, the host asks for them in turn.
constexpr const char* SDL_TEXT_KINDS[] = {"text/plain;charset=utf-8", "text/plain", "TEXT", "UTF8_STRING", "STRING"};
// How long another program may take to hand its text over, from the first
// question to the last piece, whatever kinds of text are asked for (where
// SDL reads the clipboard: how long the host goes on asking for more kinds).
constexpr Uint64 TRANSFER_TIMEOUT_MS = 1500;
// SDL's error message when it stopped waiting for the next piece of another
// program's text (SDL 3.2's Wayland reader).
constexpr const char* SDL_READ_TIMEOUT_ERROR = "Pipe timeout";

// The kinds of data the clipboard's owner offers, as SDL last heard them;
// empty when it does not know.
struct Offered {
    char** types = nullptr;
    std::size_t count = 0;
    Offered() { types = SDL_GetClipboardMimeTypes(&count); }
    ~Offered() { SDL_free(types); }
    Offered(const Offered&) = delete;
    Offered& operator=(const Offered&) = delete;
    bool known() const { return types && count > 0; }
    bool includes(const char* type) const {
        for (std::size_t i = 0; i < count; ++i)
            if (std::strcmp(types[i], type) == 0) return true;
        return false;
    }
};

std::string takeText(char* text) {
    if (!text) return std::string();
    std::string result(text);
    SDL_free(text);
    return result;
}

// The clipboard's text as SDL reads it, one kind after the other in SDL's
// order (SDL's own loop waits for a silent owner once per kind it offers),
// giving up on an owner that has not handed text over by the deadline, or
// that fell silent for longer than SDL waits (nothing rather than a part).
// Text taken as STRING that is not UTF-8 is ISO 8859-1 and becomes UTF-8,
// as on X11. The text ends at a NUL byte.
std::string sdlText() {
    const Uint64 end = SDL_GetTicks() + TRANSFER_TIMEOUT_MS;
    bool offered = false;
    for (const char* kind : SDL_TEXT_KINDS) {
        if (!SDL_HasClipboardData(kind)) continue;
        offered = true;
        if (SDL_GetTicks() >= end) break;
        std::size_t size = 0;
        SDL_ClearError();
        std::string text = takeText(static_cast<char*>(SDL_GetClipboardData(kind, &size)));
        // SDL 3.2.10 as distributions ship it hands over what came before
        // the owner fell silent as if it were the whole text, saying so only
        // in its error message (the SDL3 the setup builds gives nothing).
        if (std::strcmp(SDL_GetError(), SDL_READ_TIMEOUT_ERROR) == 0) return std::string();
        if (text.empty()) continue;
        if (std::strcmp(kind, LATIN1_TARGET) == 0 && !utf8::isWellFormed(text)) return utf8::fromLatin1(text);
        return text;
    }
    return offered ? std::string() : takeText(SDL_GetClipboardText());
}

int queuedClipboardUpdates() {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_CLIPBOARD_UPDATE, SDL_EVENT_CLIPBOARD_UPDATE);
}

// SDL's text, asked again, once, when it came back empty while the window
// system had already handed the host a newer offer of the clipboard: a
// Wayland compositor offers it anew whenever the seat's keyboard changes,
// and answers a read of the offer it replaced with nothing.
std::string sdlTextFromNewestOffer() {
    std::string text = sdlText();
    if (!text.empty()) return text;
    const int updates = queuedClipboardUpdates();
    SDL_PumpEvents();
    return queuedClipboardUpdates() > updates ? sdlText() : text;
}

bool isTextKind(const std::string& type) {
    for (const char* target : X11_TEXT_TARGETS)
        if (type == target) return true;
    return false;
}

// Reads another program's text over X11, one kind after the other as SDL
// would. `offered`, when it is the owner's list, spares the questions for
// kinds it does not offer; an owner with no list is asked for every kind,
// and bytes it gives typed as anything but text are not taken for text.
// Gives up on an owner that has not handed the text over by the deadline.
// Text typed STRING that is not UTF-8 is ISO 8859-1 and becomes UTF-8. Like
// SDL's, the text ends at a NUL byte. Nothing when the owner did not answer
// in time.
std::optional<std::string> transferX11Text(const Offered* offered) {
    const Uint64 end = SDL_GetTicks() + TRANSFER_TIMEOUT_MS;
    for (const char* target : X11_TEXT_TARGETS) {
        if (offered && !offered->includes(target)) continue;
        const Uint64 now = SDL_GetTicks();
        if (now >= end) return std::nullopt;
        windowsystem::Selection selection = windowsystem::readClipboard(target, static_cast<int>(end - now));
        if (selection.status == windowsystem::Selection::Silent) return std::nullopt;
        std::string text = selection.bytes.substr(0, selection.bytes.find('\0'));
        if (selection.status != windowsystem::Selection::Given || text.empty() || !isTextKind(selection.type)) continue;
        if (selection.type == LATIN1_TARGET && !utf8::isWellFormed(text)) return utf8::fromLatin1(text);
        return text;
    }
    return std::string();
}

}  // namespace

// The owner of another program's clipboard, or 0 when SDL is asked
// directly: no X11, no owner at all, or the host's own text (SDL answers
// those without a transfer).
unsigned long Clipboard::otherOwner() const {
    if (!windowsystem::watchesClipboard()) return 0;
    const unsigned long owner = windowsystem::clipboardOwner();
    return owner == ownOwner ? 0 : owner;
}

Clipboard::Kept& Clipboard::keptFor(unsigned long owner) {
    if (kept.owner != owner) kept = Kept{owner, std::nullopt, std::nullopt};
    return kept;
}

std::string Clipboard::read() {
    const unsigned long owner = otherOwner();
    if (owner == 0) return sdlTextFromNewestOffer();
    Kept& k = keptFor(owner);
    if (!k.text) {
        // A silent owner is asked again next time.
        const Offered offered;
        const bool listed = owner == listedOwner && offered.known();
        std::optional<std::string> text = transferX11Text(listed ? &offered : nullptr);
        if (!text) {
            ++changes;
            return std::string();
        }
        k.text = std::move(*text);
        k.hasText = !k.text->empty();
    }
    return *k.text;
}

bool Clipboard::has() {
    const unsigned long owner = otherOwner();
    if (owner == 0) return SDL_HasClipboardText();
    Kept& k = keptFor(owner);
    if (!k.hasText) {
        const Offered offered;
        if (owner != listedOwner || !offered.known()) return !read().empty();
        bool any = false;
        for (const char* target : X11_TEXT_TARGETS) any = any || offered.includes(target);
        k.hasText = any;
    }
    return *k.hasText;
}

bool Clipboard::write(const std::string& text) {
    if (text.find('\0') != std::string::npos) return false;
    if (text.size() > windowsystem::maxTransferBytes()) return false;
    if (!windowsystem::canOfferClipboard()) return false;
    if (!SDL_SetClipboardText(text.c_str())) return false;
    if (windowsystem::watchesClipboard()) ownOwner = windowsystem::clipboardOwner();
    ++changes;
    return true;
}

void Clipboard::changed() {
    kept = Kept{};
    listedOwner = otherOwner();
    ++changes;
}

Uint64 Clipboard::version() {
    const unsigned long owner = windowsystem::watchesClipboard() ? windowsystem::clipboardOwner() : 0;
    if (owner != versionOwner) {
        versionOwner = owner;
        ++changes;
    }
    return changes;
}
