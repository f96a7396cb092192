/*
 * Implements the progress wheel control. It keeps a design copy and a runtime record; setters
 * change one of them, mark the bitmap dirty and schedule a repaint, and UpdateCreatorSettings
 * later hands the records to the bitmap creator, sending the design only when it has been flagged
 * as changed. The wheel sizes itself square from the scaled diameter and scale factor and, in
 * auto-position mode, places itself from its parent's width, following parent resizes through an
 * event filter. In continuous tick mode a QTimer posts step events, and each step reads the
 * injected clock to move the arc. Activation either runs the injected file chooser and reports the
 * files, or triggers the action and the click handler.
 */
#include "controls/wheel/Wheel.h"

#include "controls/style/StyleRecord.h"
#include "foundation/language/CaptionReplacers.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMouseEvent>
#include <QTime>

#include <cmath>
#include <numbers>

double WheelContinuousPosition(double seconds, double speed, bool clockwise, int modifier)
{
    const double turns = seconds * speed;
    const double f = turns - std::trunc(turns);
    double p = clockwise ? 1.0 - f : f;
    if (modifier == 1) {
        const double pi = std::numbers::pi;
        // With modifier 1, p = 0.25 becomes |sin(π/4)| ≈ 0.707, and p = 0.85 becomes 1 −
        // |sin(1.85π)| ≈ 0.546. Any other modifier value leaves p unchanged.
        p = p < 0.5 ? std::fabs(std::sin(pi * p)) : 1.0 - std::fabs(std::sin(pi * p + pi));
    }
    return p;
}

std::optional<std::vector<std::string>> ChooseFilesWithDialog(QWidget* parent)
{
    // No title, no filter: several existing files, in a dialog the user can resize.
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setSizeGripEnabled(true);
    // Cancelling gives nullopt, which callers can tell apart from a list; an accepted dialog
    // returns names in the order selectedFiles lists them.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::vector<std::string> names;
    for (const QString& name : dialog.selectedFiles())
        names.push_back(name.toStdString());
    return names;
}

// For example, 10:00:00.250 local time gives 36000.25.
double LocalSecondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

// The timer is connected here but not started, at 100 ms; SetDesignSettings takes the default
// style's wheel and sizes the control, and WatchParent hooks the owner's resize events.
TCustomKorvexPravelWheel::TCustomKorvexPravelWheel(QWidget* owner)
    : TCustomKorvexBGRAControl(owner, std::make_unique<TKorvexPravelWheelBitmapCreator>())
{
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { OnTimerTick(); });
    SetDesignSettings(DefaultStyle().Wheel);
    WatchParent();
}

TCustomKorvexPravelWheel::~TCustomKorvexPravelWheel()
{
    // Set first, so that any tick, queued step or parent resize arriving from here on is ignored
    // by OnTimerTick, AnimationStep and eventFilter.
    BeingDestroyed_ = true;
    timer_.stop();
    timer_.setInterval(100);
    // Steps still queued find nothing to animate.
    painterAttached_ = false;
    runtime_.TickMode = tmNone;
}

TKorvexPravelWheelBitmapCreator* TCustomKorvexPravelWheel::WheelPainter()
{
    // The cast depends on the constructor having given the base a TKorvexPravelWheelBitmapCreator.
    return static_cast<TKorvexPravelWheelBitmapCreator*>(&BitmapCreator());
}

void TCustomKorvexPravelWheel::UpdateCreatorSettings()
{
    TKorvexPravelWheelBitmapCreator* painter = WheelPainter();
    // Runtime values go across on every call; only the design is guarded by the flag.
    painter->SetRuntimeSettings(runtime_);
    // A design handed over again unchanged would only throw away the cached tick mask, shadow and
    // fitted font heights and rebuild them the same.
    if (designChanged_) {
        painter->SetDesignSettings(design_);
        designChanged_ = false;
    }
}

void TCustomKorvexPravelWheel::Repaint()
{
    // The dirty mark comes before update() so that the paint it schedules rebuilds the bitmap
    // instead of reusing the old one.
    MarkBitmapDirty();
    update();
}

void TCustomKorvexPravelWheel::ChangeDesign()
{
    designChanged_ = true;
    Repaint();
}

void TCustomKorvexPravelWheel::SetDesignSettings(const TKorvexWheelDesignSettings& settings)
{
    design_ = settings;
    designChanged_ = true;
    ApplySize();
    Repaint();
}

void TCustomKorvexPravelWheel::ApplySize()
{
    // Example: a scaled diameter of 300 with ScaleFactor 0.5 gives a side of 150; the top comes
    // from the design's TopOffset, not from the present position.
    const int side = N(design_.ScaledDiameter() * runtime_.ScaleFactor);
    SetBounds(x(), design_.ScaledTopOffset(), side, side);
    // The left edge follows the height, which only now is the new one.
    SetBounds(x(), y(), side, side);
}

int TCustomKorvexPravelWheel::AutoLeft() const
{
    const int parentWidth = parentWidget()->width();
    // Mode 1 aligns the wheel 180 pixels in from the parent's right edge; every other value
    // centres it. For a parent 800 wide and a wheel 282 high: 800 − 282 − 180 = 338, or (800 −
    // 282) / 2 = 259. Callers must check that a parent exists.
    return verticalPosition_ == 1 ? parentWidth - height() - 180 : (parentWidth - height()) / 2;
}

void TCustomKorvexPravelWheel::SetBounds(int left, int top, int width, int height)
{
    if (parentWidget() != nullptr && AutoSetPosition()) {
        // Square, and placed by the position mode; the current height stands for the width.
        width = height;
        // AutoLeft reads the widget's present height(), not the height passed in.
        left = AutoLeft();
    }
    TCustomKorvexBGRAControl::SetBounds(left, top, width, height);
}

void TCustomKorvexPravelWheel::SetVerticalPosition(std::int32_t value)
{
    if (value == verticalPosition_)
        return;
    verticalPosition_ = value;
    // Only the left edge moves; the size and top are kept.
    if (parentWidget() != nullptr && AutoSetPosition())
        TCustomKorvexBGRAControl::SetBounds(AutoLeft(), y(), width(), height());
}

void TCustomKorvexPravelWheel::SetAutoSetPosition(bool value)
{
    design_.AutoSetPosition = value ? 1 : 0;
    designChanged_ = true;
    // Switching the mode on re-places the wheel at once; switching it off leaves it where it is.
    if (value && parentWidget() != nullptr)
        SetBounds(x(), y(), width(), height());
}

void TCustomKorvexPravelWheel::SetTitle(const std::string& value) { SetRuntimeValue(runtime_.Title, value); }

void TCustomKorvexPravelWheel::SetSubTitle(const std::string& value) { SetRuntimeValue(runtime_.SubTitle, value); }

void TCustomKorvexPravelWheel::SetTickMode(std::int32_t value)
{
    // Setting continuous mode again is never skipped, so it restarts the timer with the current
    // design interval. No other mode starts the timer; a running timer is stopped by the next step
    // after a change to status mode.
    if (value == runtime_.TickMode && value != tmContinuous)
        return;
    runtime_.TickMode = value;
    if (value == tmContinuous) {
        timer_.setInterval(design_.ContinuousIntervalMS);
        timer_.start();
    }
    Repaint();
}

void TCustomKorvexPravelWheel::SetTextMode(std::int32_t value) { SetRuntimeValue(runtime_.TextMode, value); }

void TCustomKorvexPravelWheel::SetInnerProgress(double value) { SetRuntimeValue(runtime_.InnerProgress, value); }

void TCustomKorvexPravelWheel::SetOuterProgress(double value)
{
    // While the arc circles, the outer ring shows no progress.
    if (value == runtime_.OuterProgress || runtime_.TickMode == tmContinuous)
        return;
    // A value passed in continuous mode is not stored, so it is lost rather than applied later.
    runtime_.OuterProgress = value;
    Repaint();
}

void TCustomKorvexPravelWheel::SetShowInnerWheel(bool value) { SetRuntimeValue(runtime_.ShowInnerWheel, value); }

void TCustomKorvexPravelWheel::SetIcon(std::int32_t value) { SetRuntimeValue(runtime_.Icon, value); }

void TCustomKorvexPravelWheel::SetBackgroundResourceName(const std::string& value)
{
    // Always repaints, even for an unchanged name, and asks the parent to recompute its geometry.
    runtime_.BackgroundResourceName = value;
    Repaint();
    if (parentWidget() != nullptr)
        parentWidget()->updateGeometry();
}

void TCustomKorvexPravelWheel::SetScaleFactor(double value)
{
    // The design is flagged as changed as well, so the painter receives it again along with the
    // new size.
    runtime_.ScaleFactor = value;
    designChanged_ = true;
    ApplySize();
    Repaint();
}

void TCustomKorvexPravelWheel::SetOuterShadowLightOffsetX(double value) { SetRuntimeValue(runtime_.OuterShadowLightOffsetX, value); }

void TCustomKorvexPravelWheel::SetOuterShadowLightOffsetY(double value) { SetRuntimeValue(runtime_.OuterShadowLightOffsetY, value); }

void TCustomKorvexPravelWheel::SetOuterShadow(std::int32_t value) { SetDesignValue(design_.OuterShadow, value); }

void TCustomKorvexPravelWheel::SetOuterIncompleteColor(TColor value) { SetDesignValue(design_.OuterIncompleteColor, value); }

void TCustomKorvexPravelWheel::SetInnerIncompleteColor(TColor value) { SetDesignValue(design_.InnerIncompleteColor, value); }

void TCustomKorvexPravelWheel::SetTickCount(std::int32_t value) { SetDesignValue(design_.TickCount, value); }

void TCustomKorvexPravelWheel::SetStatusTickCount(std::int32_t value) { SetDesignValue(design_.StatusTickCount, value); }

void TCustomKorvexPravelWheel::SetTickWidth(std::int32_t value) { SetDesignValue(design_.TickWidth, value); }

void TCustomKorvexPravelWheel::SetStatusTickWidth(std::int32_t value) { SetDesignValue(design_.StatusTickWidth, value); }

void TCustomKorvexPravelWheel::SetOuterProgressWidth(std::int32_t pixels)
{
    // Pixels are stored as a fraction of the unscaled Diameter, while the getter returns scaled
    // pixels. For example, 12 pixels set at a diameter of 282 reads back as 18 at 144 dpi.
    design_.SetOuterProgressWidthPixels(pixels);
    ChangeDesign();
}

void TCustomKorvexPravelWheel::SetInnerProgressWidth(std::int32_t pixels)
{
    design_.SetInnerProgressWidthPixels(pixels);
    ChangeDesign();
}

void TCustomKorvexPravelWheel::SetProgressDistance(std::int32_t pixels)
{
    design_.SetProgressDistancePixels(pixels);
    ChangeDesign();
}

void TCustomKorvexPravelWheel::SetLineOneAutoSize(std::int32_t value) { SetDesignValue(design_.LineOneAutoSize, value); }

bool TCustomKorvexPravelWheel::SetAnimationUpdateFrequencyMS(std::int32_t value)
{
    if (value < 0)
        return false;
    design_.AnimationUpdateFrequencyMS = value;
    return true;
}

void TCustomKorvexPravelWheel::DoActivate()
{
    TCustomKorvexBGRAControl::DoActivate();
    // A wheel that handles files never reaches the action or OnClick. An empty list returned by a
    // chooser is still passed to OnDropFiles; only nullopt suppresses the call.
    if (handleFiles_) {
        const std::optional<std::vector<std::string>> files = chooser_(this);
        if (files && OnDropFiles)
            OnDropFiles(this, *files);
        return;
    }
    if (action_ != nullptr)
        action_->trigger();
    if (OnClick)
        OnClick(this);
}

void TCustomKorvexPravelWheel::mousePressEvent(QMouseEvent* e)
{
    TCustomKorvexBGRAControl::mousePressEvent(e);
    // Any button activates a wheel without an action; one with an action waits for the release.
    if (action_ == nullptr)
        DoActivate();
}

void TCustomKorvexPravelWheel::mouseReleaseEvent(QMouseEvent* e)
{
    TCustomKorvexBGRAControl::mouseReleaseEvent(e);
    // This triggers the action directly rather than through DoActivate, so a released click runs
    // neither OnClick nor the file chooser. A release outside the wheel, or with another button,
    // does nothing.
    if (action_ != nullptr && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        action_->trigger();
}

void TCustomKorvexPravelWheel::HighlightEnter()
{
    TCustomKorvexBGRAControl::HighlightEnter();
    // Spoken as the replaced word "Progress", the title and the subtitle, joined by single spaces.
    Speak(ApplyReplacers("Progress") + " " + runtime_.Title + " " + runtime_.SubTitle);
}

void TCustomKorvexPravelWheel::OnTimerTick()
{
    // A step is posted, not run here, so it runs later from the event queue through event().
    if (BeingDestroyed_)
        return;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kAnimationStepEvent)));
}

bool TCustomKorvexPravelWheel::event(QEvent* e)
{
    // Both animation events are consumed here and never reach the base class; ParentChange is
    // handled and then still passed on.
    if (e->type() == QEvent::Type(kAnimationStepEvent)) {
        AnimationStep();
        return true;
    }
    if (e->type() == QEvent::Type(kAnimationStopEvent)) {
        timer_.stop();
        timer_.setInterval(100);
        return true;
    }
    if (e->type() == QEvent::ParentChange)
        WatchParent();
    return TCustomKorvexBGRAControl::event(e);
}

void TCustomKorvexPravelWheel::WatchParent()
{
    // The filter is taken off the previous parent first, so only the current parent is ever
    // watched.
    if (watchedParent_ != nullptr)
        watchedParent_->removeEventFilter(this);
    watchedParent_ = parentWidget();
    if (watchedParent_ != nullptr)
        watchedParent_->installEventFilter(this);
}

bool TCustomKorvexPravelWheel::eventFilter(QObject* watched, QEvent* e)
{
    // Anchored to its parent's top, left and right: a wider parent moves the wheel along.
    if (watched == watchedParent_ && e->type() == QEvent::Resize && AutoSetPosition() && !BeingDestroyed_)
        SetBounds(x(), y(), width(), height());
    // The event is always passed on; the filter never consumes it.
    return TCustomKorvexBGRAControl::eventFilter(watched, e);
}

void TCustomKorvexPravelWheel::AnimationStep()
{
    if (BeingDestroyed_) {
        timer_.stop();
        return;
    }
    if (!painterAttached_)
        return;
    // Only status and continuous modes act here; in the other modes a running timer keeps ticking
    // and each step does nothing.
    if (runtime_.TickMode == tmStatus) {
        // Leaving the circling arc for the status ticks: the first tick after the change ends it.
        runtime_.AnimationTarget = 0;
        // The timer stops only when this posted event is handled, so a tick already queued may
        // still arrive first.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kAnimationStopEvent)));
    } else if (runtime_.TickMode == tmContinuous) {
        // Re-reading the interval on each step picks up a changed ContinuousIntervalMS without a
        // restart.
        if (timer_.interval() != design_.ContinuousIntervalMS)
            timer_.setInterval(design_.ContinuousIntervalMS);
        runtime_.ContinuousPosition = WheelContinuousPosition(clock_(), design_.ContinuousSpeed,
                                                              design_.ContinuousClockwise, design_.ContinuousModifier);
        Repaint();
    }
}
