// What the floating bar needs of the one who owns it (the record area): the recording state,
// the auto-hide switch, where its buttons' clicks go, and the hot-key lines of its tooltips.
#pragma once

#include <QString>

#include <cstdint>

namespace orvane {

enum class FloatAction { kPauseContinue = 1, kStartStop = 2, kShowMainWindow = 3 };

class IFloatWndHost {
  public:
    virtual ~IFloatWndHost() = default;
    // 0 idle (also while a start counts down), 1 recording, 2 paused.
    virtual int RecordingState() const = 0;
    virtual bool FloatAutoHide() const = 0;
    // Turns auto-hide over and stores it for the next recordings.
    virtual void ToggleFloatAutoHide() = 0;
    virtual void OnFloatAction(FloatAction action) = 0;
    // "热键: F7" for a registered hot key (ids 1000-1003), else empty.
    virtual QString HotKeyText(uint32_t hotKeyId) const = 0;
};

// `tooltip` up to its first line break, then the hot-key text on a line of its own when
// there is one.
inline QString WithHotKeyLine(const QString& tooltip, const QString& hotKeyText) {
    const qsizetype end = tooltip.indexOf(QLatin1Char('\r'));
    QString text = end < 0 ? tooltip : tooltip.left(end);
    if (!hotKeyText.isEmpty())
        text += QStringLiteral("\r\n") + hotKeyText;
    return text;
}

}  // namespace orvane
