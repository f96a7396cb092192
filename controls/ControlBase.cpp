#include "controls/ControlBase.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <utility>

#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"

TCustomKorvexControl::TCustomKorvexControl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

TCustomKorvexControl::~TCustomKorvexControl() { BeingDestroyed_ = true; }

void TCustomKorvexControl::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    if (BeingDestroyed_ || Hovered_) {
        return;
    }
    Hovered_ = true;
    HighlightEnter();
    update();
}

void TCustomKorvexControl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (BeingDestroyed_ || !Hovered_) {
        return;
    }
    // Leaving does not end a focus highlight: only losing the focus does.
    Hovered_ = false;
    update();
}

namespace {

// Which input was used last: focus is drawn only after keyboard use.
bool keyboardInUse = false;

} // namespace

bool TCustomKorvexControl::KeyboardInUse() { return keyboardInUse; }

void TCustomKorvexControl::SetKeyboardInUse(bool value)
{
    if (value == keyboardInUse)
        return;
    keyboardInUse = value;
    // Only the control that has the focus draws it differently now.
    if (auto* focused = qobject_cast<TCustomKorvexControl*>(QApplication::focusWidget()))
        focused->update();
}

bool TCustomKorvexControl::FocusShown() const { return keyboardInUse && hasFocus(); }

namespace {

bool IsActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

} // namespace

// Presses are seen here, before any subclass's own key handling, so every control knows which
// activation key went down on it.
bool TCustomKorvexControl::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (!key->isAutoRepeat())
            ActivationKeyDown_ = IsActivationKey(key->key()) ? key->key() : 0;
        SetKeyboardInUse(true);
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        SetKeyboardInUse(false);
    } else if (event->type() == QEvent::FocusOut) {
        ActivationKeyDown_ = 0;
    }
    return QWidget::event(event);
}

void TCustomKorvexControl::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    const int key = event->key();
    if (event->isAutoRepeat() || !IsActivationKey(key))
        return;
    // Enter in a file dialog closes it on the press; its release then lands on the control that
    // opened the dialog and must not open it again.
    const bool pressedHere = ActivationKeyDown_ == key;
    ActivationKeyDown_ = 0;
    if (pressedHere)
        DoActivate();
}

void TCustomKorvexControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (BeingDestroyed_) {
        return;
    }
    // Tab and shortcuts are keyboard use; a click, a window activation or the program moving the
    // focus leave the last input as it was.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        SetKeyboardInUse(true);
    HighlightEnter();
    update();
}

void TCustomKorvexControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (BeingDestroyed_) {
        return;
    }
    if (!Hovered_) {
        HighlightLeave();
    }
    update();
}

namespace {

struct Speech {
    TSpeechSink sink;
    bool enabled = false;
};

Speech& SpeechState()
{
    static Speech speech;
    return speech;
}

} // namespace

void SetSpeechSink(TSpeechSink sink) { SpeechState().sink = std::move(sink); }
void SetSpeechEnabled(bool enabled) { SpeechState().enabled = enabled; }

TCustomKorvexBGRAControl::TCustomKorvexBGRAControl(QWidget* parent,
                                                   std::unique_ptr<TKorvexPravelControlBitmapCreator> creator,
                                                   bool usesScrollBar)
    : TCustomKorvexControl(parent), BitmapCreator_(std::move(creator))
{
    // The painter's output is opaque and covers the whole control.
    setAttribute(Qt::WA_OpaquePaintEvent);
    BitmapCreator_->Margins = &Margins_;
    if (usesScrollBar) {
        ScrollBar_ = new QScrollBar(Qt::Vertical, this);
        ScrollBar_->setSingleStep(N(ScreenDpiY() / 96.0 * 16));
        ScrollBar_->hide();
        connect(ScrollBar_, &QScrollBar::valueChanged, this, [this] { Changed(); });
    }
    FollowParent();
}

TCustomKorvexBGRAControl::~TCustomKorvexBGRAControl()
{
    BeingDestroyed_ = true;
    if (WatchedParent_ != nullptr) {
        WatchedParent_->removeEventFilter(this);
    }
}

void TCustomKorvexBGRAControl::SetContentHeight(std::int32_t height)
{
    ContentHeight_ = height;
    UpdateScrollBar();
}

void TCustomKorvexBGRAControl::SetColor(TColor color)
{
    Color_ = color;
    ParentColor_ = false;
    Changed();
}

void TCustomKorvexBGRAControl::SetParentColor(bool parentColor)
{
    ParentColor_ = parentColor;
    Changed();
}

QColor TCustomKorvexBGRAControl::BackgroundQColor() const
{
    if (ParentColor_ && parentWidget() != nullptr) {
        if (const auto* drawn = dynamic_cast<const TCustomKorvexBGRAControl*>(parentWidget())) {
            return drawn->BackgroundQColor();
        }
        return parentWidget()->palette().color(QPalette::Window);
    }
    const QPalette p = palette();
    return ToQColor(Color_, &p);
}

void TCustomKorvexBGRAControl::SetAlign(TAlign align)
{
    Align_ = align;
    FollowParent();
    UpdateScrollBar();
}

void TCustomKorvexBGRAControl::SetBounds(int left, int top, int width, int height)
{
    MarkBitmapDirty();
    setGeometry(left, top > 65535 ? 0 : top, width, height);
}

void TCustomKorvexBGRAControl::Changed()
{
    MarkBitmapDirty();
    update();
}

void TCustomKorvexBGRAControl::MarkBitmapDirty()
{
    BitmapDirty_ = true;
    UpdateScrollBar();
}

// The scroll bar appears only for a client-aligned control whose content overflows it. The strip
// at the bottom that the button bar's shadow covers (S) counts twice in the overflow and is kept
// free below the bar. The page size mixes a pixel overflow with a percentage, as designed.
void TCustomKorvexBGRAControl::UpdateScrollBar()
{
    if (ScrollBar_ == nullptr || parentWidget() == nullptr) {
        return;
    }
    const int shadow = DefaultStyle().ButtonBar.ScaledShadowHeight();
    const int overflow = ContentHeight_ - height() + 2 * shadow;
    const bool show = Align_ == alClient && overflow > 0;
    if (ScrollBar_->isVisibleTo(this) != show) {
        ScrollBar_->setVisible(show);
    }
    if (!show) {
        return;
    }
    PlaceScrollBar();
    ScrollBar_->raise();
    if (overflow != ScrollBar_->maximum()) {
        ScrollBar_->setMaximum(overflow);
    }
    if (ContentHeight_ > 0) {
        const int percent = N(double(height()) / ContentHeight_ * 100);
        ScrollBar_->setPageStep(overflow < percent ? overflow / 2 : percent);
    }
}

void TCustomKorvexBGRAControl::PlaceScrollBar()
{
    const int shadow = DefaultStyle().ButtonBar.ScaledShadowHeight();
    const int thickness = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    ScrollBar_->setGeometry(width() - thickness, 0, thickness, std::max(height() - shadow, 0));
}

bool TCustomKorvexBGRAControl::DoMouseWheel(int delta)
{
    if (ScrollBar_ == nullptr || !ScrollBar_->isVisibleTo(this)) {
        return false;
    }
    ScrollBar_->setValue(ScrollBar_->value() - delta);
    MarkBitmapDirty();
    update();
    return true;
}

void TCustomKorvexBGRAControl::Speak(const std::string& text) const
{
    const Speech& speech = SpeechState();
    if (speech.enabled && speech.sink) {
        speech.sink(text);
    }
}

void TCustomKorvexBGRAControl::paintEvent(QPaintEvent*)
{
    if (width() == 0 || height() == 0 || BeingDestroyed_) {
        return;
    }
    UpdateCreatorSettings();
    const QSize before(BitmapCreator_->BitmapWidth, BitmapCreator_->BitmapHeight);
    BitmapCreator_->AttachControl(this);
    // New layers are empty: a size change always needs a full render.
    const bool resized = before != QSize(BitmapCreator_->BitmapWidth, BitmapCreator_->BitmapHeight);
    BitmapCreator_->Focused = FocusShown();
    BitmapCreator_->Hovered = Hovered();
    BitmapCreator_->Render(BitmapDirty_ || resized);
    QPainter p(this);
    p.fillRect(rect(), BackgroundQColor());
    BitmapCreator_->DrawLayers(p, QPoint(0, 0));
    BitmapDirty_ = false;
}

void TCustomKorvexBGRAControl::resizeEvent(QResizeEvent* event)
{
    TCustomKorvexControl::resizeEvent(event);
    // The paint notices new layers itself (Qt also sends resize events that change nothing, for
    // instance each time a hidden widget is rendered); only the scroll bar depends on the height.
    UpdateScrollBar();
}

void TCustomKorvexBGRAControl::wheelEvent(QWheelEvent* event)
{
    if (DoMouseWheel(event->angleDelta().y())) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TCustomKorvexBGRAControl::changeEvent(QEvent* event)
{
    TCustomKorvexControl::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        FollowParent();
        UpdateScrollBar();
    }
}

// An aligned control follows its parent's size; the filter is moved along when the parent changes.
void TCustomKorvexBGRAControl::FollowParent()
{
    QWidget* parent = Align_ == alNone ? nullptr : parentWidget();
    if (parent == WatchedParent_) {
        return;
    }
    if (WatchedParent_ != nullptr) {
        WatchedParent_->removeEventFilter(this);
    }
    WatchedParent_ = parent;
    if (parent != nullptr) {
        parent->installEventFilter(this);
        QResizeEvent resize(parent->size(), parent->size());
        eventFilter(parent, &resize);
    }
}

bool TCustomKorvexBGRAControl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == WatchedParent_ && event->type() == QEvent::Resize) {
        const QRect area = WatchedParent_->contentsRect();
        switch (Align_) {
        case alClient: SetBounds(area.left(), area.top(), area.width(), area.height()); break;
        case alTop: SetBounds(area.left(), area.top(), area.width(), height()); break;
        case alBottom: SetBounds(area.left(), area.bottom() + 1 - height(), area.width(), height()); break;
        case alLeft: SetBounds(area.left(), area.top(), width(), area.height()); break;
        case alRight: SetBounds(area.right() + 1 - width(), area.top(), width(), area.height()); break;
        case alNone: break;
        }
    }
    return TCustomKorvexControl::eventFilter(watched, event);
}
