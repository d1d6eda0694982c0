/*
 * Draws the benchmark scenes through Xlib on the connection held by the test client. The
 * constructor renders the scene texture once and uploads it to a server-side pixmap, so that later
 * drawing copies areas within the server instead of sending pixels. The drawing methods share one
 * graphics context, and each sets the colours it needs before use. Their requests are only queued;
 * Sync or Flush pushes them out.
 */
#include "bench/x_canvas.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bench/scene_texture.h"
#include "engine/sources/test_pattern_video.h"

namespace orvane::bench {

XCanvas::XCanvas(const char* display) : client_(display), display_(client_.Display()) {
    if (!display_)
        return;
    const int screen = DefaultScreen(display_);
    width_ = DisplayWidth(display_, screen);
    height_ = DisplayHeight(display_, screen);
    gc_ = XCreateGC(display_, DefaultRootWindow(display_), 0, nullptr);
    // A larger core font reads better in the recordings; the built-in "fixed" always exists.
    XFontStruct* font = XLoadQueryFont(display_, "-misc-fixed-medium-r-normal--20-*-*-*-*-*-*-*");
    if (!font)
        font = XLoadQueryFont(display_, "fixed");
    if (font) {
        XSetFont(display_, gc_, font->fid);
        fontWidth_ = font->max_bounds.width;
        fontAscent_ = font->ascent;
        fontHeight_ = font->ascent + font->descent;
        font_ = font;
    }
    // Stays the last step, since the upload needs the size and the graphics context set above. A
    // missing font does not make the canvas fail.
    ok_ = UploadTexture();
}

XCanvas::~XCanvas() {
    // The body runs before the members are destroyed, so the client's display can still be used to
    // free these resources.
    if (!display_)
        return;
    if (font_)
        XFreeFont(display_, static_cast<XFontStruct*>(font_));
    if (texture_)
        XFreePixmap(display_, texture_);
    if (gc_)
        XFreeGC(display_, gc_);
}

bool XCanvas::UploadTexture() {
    const int screen = DefaultScreen(display_);
    // Colours are passed around as plain 0xRRGGBB pixel values, with no colormap lookup, so other
    // depths are refused.
    if (DefaultDepth(display_, screen) != 24)
        return false;
    // A 1920 × 1080 screen gives a 2560 × 1440 texture, about 14.7 MB at four bytes a pixel.
    const int w = width_ + kPanX, h = height_ + kPanY;
    const std::vector<uint32_t> texture = SceneTexture(width_, height_);
    // XDestroyImage frees the pixels with free(), so they come from malloc.
    auto* pixels = static_cast<uint32_t*>(std::malloc(texture.size() * 4));
    if (!pixels)
        return false;
    std::copy(texture.begin(), texture.end(), pixels);
    XImage* image = XCreateImage(display_, DefaultVisual(display_, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(pixels), unsigned(w), unsigned(h), 32, 0);
    if (!image) {
        // No image took ownership of the pixels, so they are released here.
        std::free(pixels);
        return false;
    }
    texture_ = XCreatePixmap(display_, DefaultRootWindow(display_), unsigned(w), unsigned(h), 24);
    XPutImage(display_, texture_, gc_, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XDestroyImage(image);
    Sync();
    return true;
}

unsigned long XCanvas::ShowWindow(int x, int y, int width, int height, uint32_t rgb) {
    return client_.ShowWindow(x, y, width, height, rgb);
}

void XCanvas::DrawTexture(unsigned long window, int srcX, int srcY, int x, int y, int width,
                          int height) {
    XCopyArea(display_, texture_, window, gc_, srcX, srcY, unsigned(width), unsigned(height), x, y);
}

void XCanvas::FillRect(unsigned long window, int x, int y, int width, int height, uint32_t rgb) {
    XSetForeground(display_, gc_, rgb);
    XFillRectangle(display_, window, gc_, x, y, unsigned(width), unsigned(height));
}

int XCanvas::DrawText(unsigned long window, int x, int y, const std::string& text, uint32_t rgb,
                      uint32_t background) {
    XSetForeground(display_, gc_, rgb);
    XSetBackground(display_, gc_, background);
    // X places text by its baseline, so the ascent turns `y` into the top edge. The image variant
    // also paints the background, which overwrites earlier text without a separate fill.
    XDrawImageString(display_, window, gc_, x, y + fontAscent_, text.data(), int(text.size()));
    return int(text.size()) * fontWidth_;
}

void XCanvas::DrawCode(unsigned long window, uint32_t number) {
    // A dark band under and beside the blocks keeps the texture's colours from bleeding into
    // them through the encoder's 4:2:0 chroma and its loop filter.
    FillRect(window, 0, 0, kCodeBits * kCodeBlock + 8, kCodeBlock + 8, 0x000000);
    XSetForeground(display_, gc_, 0xFFFFFF);
    for (int bit = 0; bit < kCodeBits; ++bit) {
        // The highest bit goes leftmost: number 1 lights only the last block. Bits beyond
        // kCodeBits are dropped.
        if ((number >> (kCodeBits - 1 - bit)) & 1) {
            XFillRectangle(display_, window, gc_, bit * kCodeBlock, 0, kCodeBlock, kCodeBlock);
        }
    }
}

void XCanvas::MovePointer(int x, int y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XFlush(display_);
}

void XCanvas::Sync() {
    // Waits for the server to process everything queued, so a time taken afterwards includes the
    // drawing; Flush only sends the requests.
    XSync(display_, False);
}

void XCanvas::Flush() {
    XFlush(display_);
}

}  // namespace orvane::bench
