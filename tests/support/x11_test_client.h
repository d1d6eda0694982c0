// Drives the test display like a user would: windows of known colours at known places, and
// pointer motion through XTest.
#pragma once

#include <cstdint>
#include <string>

struct _XDisplay;

namespace orvane::test {

class X11TestClient {
  public:
    // Connects to `display` (null: $DISPLAY). Check Ok() after.
    explicit X11TestClient(const char* display = nullptr);
    ~X11TestClient();
    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    bool Ok() const { return display_ != nullptr; }
    int ScreenWidth() const;
    int ScreenHeight() const;

    // A borderless window of one colour (0xRRGGBB) that no window manager moves, mapped on
    // top and drawn before this returns. Returns its id.
    unsigned long ShowWindow(int x, int y, int width, int height, uint32_t rgb);
    void SetColor(unsigned long window, uint32_t rgb);
    void Destroy(unsigned long window);
    // Clicks that reach `window` from now on are noted; TakeClick says whether one came
    // since the last call.
    void ListenForClicks(unsigned long window);
    bool TakeClick(unsigned long window);
    void MovePointer(int x, int y);

    // The connection, for drawing of one's own on it; it closes with this client.
    ::_XDisplay* Display() const { return display_; }

  private:
    void Sync();
    ::_XDisplay* display_ = nullptr;
    unsigned long cursor_ = 0;  // the windows' cursor, made with the first window
};

}  // namespace orvane::test
