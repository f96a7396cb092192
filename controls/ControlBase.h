#pragma once

// The two base classes of every drawn control. TCustomKorvexControl tracks hover and focus and
// turns Enter or Space into an activation; TCustomKorvexBGRAControl adds the painter, margins,
// an optional vertical scroll bar, the control's colour and alignment, and paints by handing its
// state to the painter and copying the composed picture to the screen.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls/DesignUnits.h"
#include "controls/SharedDesign.h"
#include "controls/PainterBase.h"

class QScrollBar;

class TCustomKorvexControl : public QWidget {
    Q_OBJECT

public:
    explicit TCustomKorvexControl(QWidget* parent = nullptr);
    ~TCustomKorvexControl() override;

    // True while the mouse is over the control.
    [[nodiscard]] bool Hovered() const { return Hovered_; }
    // Whether the control draws its focus: it has the keyboard focus and the keyboard has been used
    // since the last mouse press on a drawn control. A click gives a control the focus without
    // leaving a focus frame on it; the next key press or Tab shows it.
    [[nodiscard]] bool FocusShown() const;
    // The keyboard was used last (rather than the mouse), for the whole program.
    [[nodiscard]] static bool KeyboardInUse();
    static void SetKeyboardInUse(bool value);

    // Activation by keyboard (Enter or Space released); nothing in the base.
    virtual void DoActivate() {}
    // The control became highlighted (mouse entered or focus gained); nothing in the base.
    virtual void HighlightEnter() {}
    // The highlight ended (focus lost while the mouse is outside); nothing in the base.
    virtual void HighlightLeave() {}

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // Set as the destructor starts, so late events find nothing to do.
    bool BeingDestroyed_ = false;

private:
    bool Hovered_ = false;
    // The activation key whose press this control received; 0 when none is down. A release alone
    // (its press went to a dialog that the press closed) activates nothing.
    int ActivationKeyDown_ = 0;
};

// How a control places itself in its parent when the parent is resized.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Where spoken interface texts go. Speech is off unless a sink is set and speech is enabled;
// nothing in the program enables it.
using TSpeechSink = std::function<void(const std::string&)>;
void SetSpeechSink(TSpeechSink sink);
void SetSpeechEnabled(bool enabled);

class TCustomKorvexBGRAControl : public TCustomKorvexControl {
    Q_OBJECT

public:
    // Takes ownership of the painter. A control with USESSCROLLBAR gets a vertical scroll bar.
    TCustomKorvexBGRAControl(QWidget* parent, std::unique_ptr<TKorvexPravelControlBitmapCreator> creator,
                             bool usesScrollBar = false);
    ~TCustomKorvexBGRAControl() override;

    [[nodiscard]] TKorvexPravelControlBitmapCreator& BitmapCreator() const { return *BitmapCreator_; }
    [[nodiscard]] bool BitmapDirty() const { return BitmapDirty_; }
    [[nodiscard]] TKorvexControlMargins& Margins() { return Margins_; }
    [[nodiscard]] QScrollBar* ScrollBar() const { return ScrollBar_; }
    [[nodiscard]] bool UsesScrollBar() const { return ScrollBar_ != nullptr; }

    // Height of the whole content in pixels (set by scrolling controls).
    [[nodiscard]] std::int32_t ContentHeight() const { return ContentHeight_; }
    void SetContentHeight(std::int32_t height);

    // The control's colour: clDefault paints with the palette's window colour; with ParentColor
    // the parent's colour is used.
    [[nodiscard]] TColor Color() const { return Color_; }
    void SetColor(TColor color);
    [[nodiscard]] bool ParentColor() const { return ParentColor_; }
    void SetParentColor(bool parentColor);
    [[nodiscard]] QColor BackgroundQColor() const;

    [[nodiscard]] TAlign Align() const { return Align_; }
    void SetAlign(TAlign align);

    // Places the control; a top above 65535 is taken as 0. Marks the picture dirty.
    virtual void SetBounds(int left, int top, int width, int height);
    // Copies the control's runtime state into the painter before every render.
    virtual void UpdateCreatorSettings() = 0;
    // Content, size or design changed: full render at the next paint, and repaint.
    virtual void Changed();
    virtual void MarkBitmapDirty();
    // Shows, hides and sizes the scroll bar for ContentHeight; see the .cpp for the rule.
    void UpdateScrollBar();
    // Scrolls by a wheel turn of DELTA (120 a notch). False, and nothing repainted, when there is
    // no visible scroll bar.
    virtual bool DoMouseWheel(int delta);
    // Speaks TEXT when speech is enabled.
    void Speak(const std::string& text) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceScrollBar();
    void FollowParent();

    std::unique_ptr<TKorvexPravelControlBitmapCreator> BitmapCreator_;
    bool BitmapDirty_ = true;
    TKorvexControlMargins Margins_;
    std::int32_t ContentHeight_ = 0;
    QScrollBar* ScrollBar_ = nullptr; // owned as a child widget
    TColor Color_ = clDefault;
    bool ParentColor_ = false;
    TAlign Align_ = alNone;
    QWidget* WatchedParent_ = nullptr;
};
