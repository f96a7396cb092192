#pragma once

// The progress wheel: the large round status display that takes files (dropped on it or chosen
// through its file dialog) and shows the shredding progress, or a circling arc while waiting.

#include "controls/wheel/WheelPainter.h"
#include "controls/ControlBase.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;

// Position of the circling arc (0..1) at SECONDS since midnight: SPEED turns per second, falling
// when CLOCKWISE; MODIFIER 1 eases the motion.
double WheelContinuousPosition(double seconds, double speed, bool clockwise, int modifier);

// Asks the user for files to shred: the chosen names in the dialog's order, or nothing when the
// dialog was cancelled.
using TWheelFileChooser = std::function<std::optional<std::vector<std::string>>(QWidget* parent)>;
// The multi-select open dialog: chosen files must exist, the dialog can be resized.
std::optional<std::vector<std::string>> ChooseFilesWithDialog(QWidget* parent);
// Seconds since local midnight, with fraction.
using TWheelClock = std::function<double()>;
double LocalSecondsSinceMidnight();

class TCustomKorvexPravelWheel : public TCustomKorvexBGRAControl {
public:
    // Posted by the animation timer; runs one animation step.
    static constexpr int kAnimationStepEvent = 1097;
    // Stops the animation timer.
    static constexpr int kAnimationStopEvent = 1098;

    explicit TCustomKorvexPravelWheel(QWidget* owner = nullptr);
    ~TCustomKorvexPravelWheel() override;

    void SetDesignSettings(const TKorvexWheelDesignSettings& settings);
    const TKorvexWheelDesignSettings& DesignSettings() const { return design_; }
    const TKorvexWheelRuntimeSettings& RuntimeSettings() const { return runtime_; }

    // Seams: the file dialog and the time of day.
    void SetFileChooser(TWheelFileChooser chooser) { chooser_ = std::move(chooser); }
    void SetClock(TWheelClock clock) { clock_ = std::move(clock); }

    std::function<void(TCustomKorvexPravelWheel*)> OnClick;
    std::function<void(TCustomKorvexPravelWheel*, const std::vector<std::string>&)> OnDropFiles;
    std::function<void(TCustomKorvexPravelWheel*, std::int32_t oldLevel, std::int32_t newLevel)> OnProtectionLevelChange;

    // The action a click or Enter runs; a wheel with an action runs it when the left button is
    // released over it, not on the press.
    void SetAction(QAction* action) { action_ = action; }
    QAction* Action() const { return action_; }

    const std::string& Title() const { return runtime_.Title; }
    void SetTitle(const std::string& value);
    const std::string& SubTitle() const { return runtime_.SubTitle; }
    void SetSubTitle(const std::string& value);
    std::int32_t TickMode() const { return runtime_.TickMode; }
    void SetTickMode(std::int32_t value);
    std::int32_t TextMode() const { return runtime_.TextMode; }
    void SetTextMode(std::int32_t value);
    double InnerProgress() const { return runtime_.InnerProgress; }
    void SetInnerProgress(double value);
    double OuterProgress() const { return runtime_.OuterProgress; }
    void SetOuterProgress(double value);
    bool ShowInnerWheel() const { return runtime_.ShowInnerWheel; }
    void SetShowInnerWheel(bool value);
    std::int32_t Icon() const { return runtime_.Icon; }
    void SetIcon(std::int32_t value);
    const std::string& IconResourceName() const { return runtime_.IconResourceName; }
    void SetIconResourceName(const std::string& value) { runtime_.IconResourceName = value; }
    const std::string& BackgroundResourceName() const { return runtime_.BackgroundResourceName; }
    void SetBackgroundResourceName(const std::string& value);
    bool ShowImage() const { return runtime_.ShowImage; }
    void SetShowImage(bool value) { runtime_.ShowImage = value; }
    std::uint8_t ImageTransparency() const { return runtime_.ImageTransparency; }
    void SetImageTransparency(std::uint8_t value) { runtime_.ImageTransparency = value; }
    double ScaleFactor() const { return runtime_.ScaleFactor; }
    void SetScaleFactor(double value);
    bool HandleFiles() const { return handleFiles_; }
    void SetHandleFiles(bool value) { handleFiles_ = value; }
    std::int32_t VerticalPosition() const { return verticalPosition_; }
    void SetVerticalPosition(std::int32_t value);
    bool AutoSetPosition() const { return design_.AutoSetPosition != 0; }
    void SetAutoSetPosition(bool value);
    double OuterShadowLightOffsetX() const { return runtime_.OuterShadowLightOffsetX; }
    void SetOuterShadowLightOffsetX(double value);
    double OuterShadowLightOffsetY() const { return runtime_.OuterShadowLightOffsetY; }
    void SetOuterShadowLightOffsetY(double value);

    // Design values the wheel exposes; the next SetDesignSettings overwrites them.
    std::int32_t OuterShadow() const { return design_.OuterShadow; }
    void SetOuterShadow(std::int32_t value);
    TColor OuterIncompleteColor() const { return design_.OuterIncompleteColor; }
    void SetOuterIncompleteColor(TColor value);
    TColor InnerIncompleteColor() const { return design_.InnerIncompleteColor; }
    void SetInnerIncompleteColor(TColor value);
    std::int32_t TickCount() const { return design_.TickCount; }
    void SetTickCount(std::int32_t value);
    std::int32_t StatusTickCount() const { return design_.StatusTickCount; }
    void SetStatusTickCount(std::int32_t value);
    std::int32_t TickWidth() const { return design_.ScaledTickWidth(); }
    void SetTickWidth(std::int32_t value);
    std::int32_t StatusTickWidth() const { return design_.ScaledStatusTickWidth(); }
    void SetStatusTickWidth(std::int32_t value);
    std::int32_t OuterProgressWidth() const { return design_.ScaledOuterProgressWidth(); }
    void SetOuterProgressWidth(std::int32_t pixels);
    std::int32_t InnerProgressWidth() const { return design_.ScaledInnerProgressWidth(); }
    void SetInnerProgressWidth(std::int32_t pixels);
    std::int32_t ProgressDistance() const { return design_.ScaledProgressDistance(); }
    void SetProgressDistance(std::int32_t pixels);
    std::int32_t LineOneAutoSize() const { return design_.LineOneAutoSize; }
    void SetLineOneAutoSize(std::int32_t value);
    TColor OneLineTextFontColor() const { return design_.OneLineTextFont.FontColor; }
    void SetOneLineTextFontColor(TColor value) { design_.OneLineTextFont.FontColor = value; designChanged_ = true; }
    std::int32_t OneLineTextFontSize() const { return design_.OneLineTextFont.ScaledFontSize(); }
    void SetOneLineTextFontSize(std::int32_t value) { design_.OneLineTextFont.FontSize = value; designChanged_ = true; }
    std::chrono::milliseconds AnimateDuration() const { return design_.AnimateDuration; }
    void SetAnimateDuration(std::chrono::milliseconds value) { design_.AnimateDuration = value; }
    bool AnimateFixedDuration() const { return design_.AnimateFixedDuration; }
    void SetAnimateFixedDuration(bool value) { design_.AnimateFixedDuration = value; }
    std::int32_t AnimationUpdateFrequencyMS() const { return design_.AnimationUpdateFrequencyMS; }
    // A negative interval is refused (false) and leaves the value unchanged.
    [[nodiscard]] bool SetAnimationUpdateFrequencyMS(std::int32_t value);
    std::int32_t ProtectionLevel() const { return protectionLevel_; }

    // The animation timer, for tests and diagnostics.
    bool AnimationTimerActive() const { return timer_.isActive(); }
    int AnimationTimerInterval() const { return timer_.interval(); }

    void SetBounds(int left, int top, int width, int height) override;
    void DoActivate() override;
    void HighlightEnter() override;

    void UpdateCreatorSettings() override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Repaint();
    void ChangeDesign();
    // Stores a changed runtime value and repaints; an equal value changes nothing.
    template <class Field, class Value>
    void SetRuntimeValue(Field& field, const Value& value)
    {
        if (field == value)
            return;
        field = value;
        Repaint();
    }
    // The same for a value held in the design copy, which the painter must take again.
    template <class Field, class Value>
    void SetDesignValue(Field& field, const Value& value)
    {
        if (field == value)
            return;
        field = value;
        ChangeDesign();
    }
    void ApplySize();
    int AutoLeft() const;
    void OnTimerTick();
    void WatchParent();
    void AnimationStep();
    TKorvexPravelWheelBitmapCreator* WheelPainter();

    TKorvexWheelDesignSettings design_;
    TKorvexWheelRuntimeSettings runtime_;
    bool designChanged_ = true;
    bool painterAttached_ = true;
    bool handleFiles_ = false;
    std::int32_t verticalPosition_ = 2;
    std::int32_t protectionLevel_ = wcmProtected;
    QAction* action_ = nullptr;
    QWidget* watchedParent_ = nullptr;
    QTimer timer_;
    TWheelFileChooser chooser_ = ChooseFilesWithDialog;
    TWheelClock clock_ = LocalSecondsSinceMidnight;
};

class TKorvexPravelWheel : public TCustomKorvexPravelWheel {
public:
    using TCustomKorvexPravelWheel::TCustomKorvexPravelWheel;
};
