// XCanvas: the benchmark scenes' drawing surface on an X display. A wallpaper texture kept
// on the server (so repainting a full screen costs the scene generator almost nothing),
// plain windows, text, the picture-number code and pointer motion through XTest.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/x11_test_client.h"

struct _XGC;

namespace orvane::bench {

class XCanvas {
  public:
    // Connects to `display` (null: $DISPLAY) and uploads the texture. Check Ok() after.
    explicit XCanvas(const char* display = nullptr);
    ~XCanvas();
    XCanvas(const XCanvas&) = delete;
    XCanvas& operator=(const XCanvas&) = delete;

    bool Ok() const { return ok_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // A borderless window that no window manager moves, mapped on top, background `rgb`.
    unsigned long ShowWindow(int x, int y, int width, int height, uint32_t rgb);
    // Copies the texture from (`srcX`, `srcY`) into `window` at (`x`, `y`).
    void DrawTexture(unsigned long window, int srcX, int srcY, int x, int y, int width, int height);
    void FillRect(unsigned long window, int x, int y, int width, int height, uint32_t rgb);
    // Text in the canvas font on a filled background; returns the drawn width in pixels.
    int DrawText(unsigned long window, int x, int y, const std::string& text, uint32_t rgb,
                 uint32_t background);
    int FontWidth() const { return fontWidth_; }
    int FontHeight() const { return fontHeight_; }
    // `number` in the engine's test-pattern code (a row of black and white blocks) at the
    // window's top-left corner, so the analyser can read it from any recording.
    void DrawCode(unsigned long window, uint32_t number);
    void MovePointer(int x, int y);

    // Waits until the server has carried out everything asked so far.
    void Sync();
    void Flush();

  private:
    bool UploadTexture();

    test::X11TestClient client_;  // the connection and the plain windows
    _XDisplay* display_ = nullptr;
    _XGC* gc_ = nullptr;
    unsigned long texture_ = 0;
    void* font_ = nullptr;
    int fontWidth_ = 6, fontHeight_ = 13, fontAscent_ = 10;
    int width_ = 0, height_ = 0;
    bool ok_ = false;
};

}  // namespace orvane::bench
