/*
 * Draws a screen into a memory surface and encodes it as JPEG through a custom SDL stream whose
 * writes append to the returned vector. An empty vector means failure, with the reason logged.
 */
#include "platform/sdl/SdlPictures.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/DebugLog.h"
#include "platform/sdl/SdlRenderer.h"

namespace tv {
namespace {

// A write-only stream that appends to a byte buffer.
SDL_RWops* bufferStream(std::vector<unsigned char>& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    // The stream only borrows the vector, which must outlive it; closing frees the stream and
    // leaves the bytes.
    rw->hidden.unknown.data1 = &out;
    rw->size = [](SDL_RWops* c) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::vector<unsigned char>*>(c->hidden.unknown.data1)->size());
    };
    rw->seek = [](SDL_RWops* c, Sint64 offset, int whence) -> Sint64 {
        // Only asking where the end is: the writer appends and never goes back.
        auto size = static_cast<Sint64>(static_cast<std::vector<unsigned char>*>(c->hidden.unknown.data1)->size());
        // A position query is answered with the size: after 500 bytes, offset 0 from the current
        // place or the end gives 500. Other seeks fail.
        if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) return size;
        return SDL_SetError("the picture buffer cannot seek");
    };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    rw->write = [](SDL_RWops* c, const void* data, size_t size, size_t n) -> size_t {
        auto* buf = static_cast<std::vector<unsigned char>*>(c->hidden.unknown.data1);
        const auto* p = static_cast<const unsigned char*>(data);
        buf->insert(buf->end(), p, p + size * n);
        // The count is in items, not bytes; fewer than n would read as a failed write.
        return n;
    };
    rw->close = [](SDL_RWops* c) -> int {
        SDL_FreeRW(c);
        return 0;
    };
    return rw;
}

}  // namespace

std::vector<unsigned char> SdlPictures::jpeg(const DisplayObject& screen) {
    PictureSize size = drawnSize(screen);
    std::vector<unsigned char> out;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_ARGB8888);
    // A missing surface also leaves r null, so the one check below covers both failures.
    SDL_Renderer* r = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!r) {
        debugLog(std::string("picture: no offscreen surface of ") + std::to_string(size.w) + " x " +
                 std::to_string(size.h) + ": " + SDL_GetError());
        if (surface) SDL_FreeSurface(surface);
        return out;
    }
    {
        // The painter works on r, so this block ends its life before r is destroyed.
        SdlRenderer painter(r, size.w, size.h);
        painter.drawPicture(screen);
        // SDL may queue drawing commands; flushing makes sure the pixels are in the surface before
        // it is encoded.
        SDL_RenderFlush(r);
    }
    SDL_DestroyRenderer(r);
    SDL_RWops* rw = bufferStream(out);
    // The 1 hands the stream over to be closed by the writer, so it is not closed here.
    if (!rw || IMG_SaveJPG_RW(surface, rw, 1, Quality) != 0) {
        debugLog(std::string("picture: JPEG encoding failed: ") + SDL_GetError());
        // Encoding may stop partway; dropping the partial bytes keeps empty as the sign of
        // failure.
        out.clear();
    }
    SDL_FreeSurface(surface);
    return out;
}

}  // namespace tv
