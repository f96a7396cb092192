#pragma once

// Status buttons: small entries stacked in the top-right corner of the window, each a progress
// circle with a tick pattern and an inner symbol, a title and an optional second line. The panel
// stacks them in the order they were added.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "controls/ControlBase.h"
#include "controls/statusbuttons/StatusButtonPainter.h"
#include "controls/style/StyleRecord.h"

class TKorvexPravelStatusButton : public TCustomKorvexBGRAControl {
    Q_OBJECT

public:
    // Takes the default style's status-button look.
    explicit TKorvexPravelStatusButton(QWidget* parent = nullptr);
    static TKorvexPravelStatusButton* CreateWithDesign(QWidget* owner, const TKorvexStatusButtonDesignSettings& design);

    void SetDesignSettings(const TKorvexStatusButtonDesignSettings& design);
    [[nodiscard]] const TKorvexStatusButtonDesignSettings& DesignSettings() const { return Design_; }

    [[nodiscard]] const QString& StatusTitle() const { return Runtime_.StatusTitle; }
    void SetStatusTitle(const QString& title);
    [[nodiscard]] const QString& SubTitle() const { return Runtime_.SubTitle; }
    void SetSubTitle(const QString& subTitle);
    // PART of the second line (a path) loses its middle when the line is too long for the button,
    // instead of the line losing its end.
    void SetSubTitleMiddleCut(const QString& part);
    // What the tool tip of a button showing a text cut says; empty: the title and second line.
    void SetCutTextsTip(const QString& tip) { CutTextsTip_ = tip; }
    [[nodiscard]] double Progress() const { return Runtime_.Progress; }
    void SetProgress(double progress);
    // Tick changes repaint but show only after the next full render.
    void SetStatusTickCount(int count);
    void SetStatusTickWidth(int width);
    void SetCompleteColorCritical(TColor c) { Design_.CompleteColorCritical = c; }
    void SetCompleteColorWarning(TColor c) { Design_.CompleteColorWarning = c; }
    void SetCompleteColorGood(TColor c) { Design_.CompleteColorGood = c; }
    void SetIncompleteColor(TColor c) { Design_.IncompleteColor = c; }
    void SetHoverColor(TColor c) { Design_.HoverColor = c; }
    void SetFocusColor(TColor c) { Design_.FocusColor = c; }

    int Identifier = 0; // free for the owner's use
    // A press and release over the button.
    std::function<void()> OnClick;

    // The width that shows the title and the second line whole, at most MAXWIDTH (0: no bound).
    [[nodiscard]] int WidthForTexts(int maxWidth) const;

    void HighlightEnter() override;
    void UpdateCreatorSettings() override;
    [[nodiscard]] TKorvexPravelStatusButtonBitmapCreator& Painter() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    // A text shown cut is shown whole in a tool tip.
    bool event(QEvent* event) override;

private:
    void Place();
    // A text changed: the panel holding the button fits its width again.
    void TextsChanged();

    TKorvexStatusButtonRuntimeSettings Runtime_;
    TKorvexStatusButtonDesignSettings Design_;
    QString CutTextsTip_;
};

class TKorvexPravelStatusButtonPanel : public QWidget {
    Q_OBJECT

public:
    // Takes the default style's status-button look.
    explicit TKorvexPravelStatusButtonPanel(QWidget* parent = nullptr);
    static TKorvexPravelStatusButtonPanel* CreateWithDesign(QWidget* owner,
                                                            const TKorvexStatusButtonDesignSettings& design);

    // Hands DESIGN to every button, then places the panel.
    void SetDesignSettings(const TKorvexStatusButtonDesignSettings& design);
    // Sizes the buttons to their texts and places the panel again.
    void FitToTexts();
    [[nodiscard]] const TKorvexStatusButtonDesignSettings& DesignSettings() const { return Design_; }
    // A new button titled TITLE below the others; the panel grows by one button.
    TKorvexPravelStatusButton* AddStatusButton(const QString& title);
    [[nodiscard]] int StatusButtonCount() const { return static_cast<int>(Buttons_.size()); }
    [[nodiscard]] TKorvexPravelStatusButton* GetStatusButton(int index) const { return Buttons_.at(index); }

    // The panel's colour, handed to every button.
    [[nodiscard]] TColor Color() const { return Color_; }
    void SetColor(TColor color);
    void SetAutoSetPosition(bool value) { Design_.AutoSetPosition = value; }
    // A sibling the panel never covers (the page's wheel): the panel keeps to the room right of
    // it, narrower than its texts if it must. Null: no such sibling.
    void SetKeepClearOf(QWidget* sibling);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // At the design's top offset against the parent's right edge, when the design asks for it.
    void AutoPlace();
    void Stack();
    void WatchParent();
    // The width right of the kept-clear sibling, a margin from it and from the parent's edge;
    // 0 without such a sibling.
    [[nodiscard]] int RoomBesideKeptClear() const;
    // The margin between the texts and the parent's right edge.
    [[nodiscard]] int RightMargin() const { return Design_.ScaledWidth() / 10; }

    TKorvexStatusButtonDesignSettings Design_;
    std::vector<TKorvexPravelStatusButton*> Buttons_; // children, owned by Qt
    TColor Color_ = clDefault;
    QWidget* WatchedParent_ = nullptr;
    QPointer<QWidget> KeptClear_;
};
