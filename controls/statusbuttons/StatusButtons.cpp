/*
 * Implements the status button and the panel that stacks them. A button keeps its design and its
 * runtime texts and progress, and UpdateCreatorSettings copies both into its painter, whose
 * TextCut flag then decides the tool tip. A text change in a button inside a panel calls the
 * panel's FitToTexts, which restacks every button at one shared width and re-anchors the panel to
 * its parent's top-right corner. The panel filters events of its parent and of an optional
 * kept-clear sibling so that resizes, moves, shows and hides refit it.
 */
#include "controls/statusbuttons/StatusButtons.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include "controls/style/ShippedFonts.h"
#include "foundation/language/CaptionReplacers.h"


#include <algorithm>

TKorvexPravelStatusButton::TKorvexPravelStatusButton(QWidget* parent)
    : TCustomKorvexBGRAControl(parent, std::make_unique<TKorvexPravelStatusButtonBitmapCreator>())
{
    // With a null parent, Place returns at once, so only the painter and the maximum height take
    // the design here.
    SetDesignSettings(DefaultStyle().StatusButton);
}

TKorvexPravelStatusButton* TKorvexPravelStatusButton::CreateWithDesign(QWidget* owner,
                                                                       const TKorvexStatusButtonDesignSettings& design)
{
    auto* button = new TKorvexPravelStatusButton(owner);
    button->SetDesignSettings(design);
    return button;
}

TKorvexPravelStatusButtonBitmapCreator& TKorvexPravelStatusButton::Painter() const
{
    // The base control was built with a TKorvexPravelStatusButtonBitmapCreator, which is what
    // makes this downcast valid.
    return static_cast<TKorvexPravelStatusButtonBitmapCreator&>(BitmapCreator());
}

void TKorvexPravelStatusButton::SetDesignSettings(const TKorvexStatusButtonDesignSettings& design)
{
    Design_ = design;
    Painter().SetDesignSettings(Design_);
    setMaximumHeight(Design_.ScaledHeight());
    Place();
    Changed();
}

void TKorvexPravelStatusButton::Place()
{
    // Without a parent there is no right edge to anchor to.
    if (parentWidget() == nullptr)
        return;
    // In a panel the panel sizes and places its buttons, all one width.
    if (auto* panel = qobject_cast<TKorvexPravelStatusButtonPanel*>(parentWidget())) {
        panel->FitToTexts();
        return;
    }
    const int w = Design_.ScaledWidth();
    // Example: contents width 800, w 200 and right offset 10 give x = 590; the current y is kept.
    SetBounds(parentWidget()->contentsRect().width() - w - Design_.ScaledRightOffset(), y(), w, Design_.ScaledHeight());
}

void TKorvexPravelStatusButton::SetStatusTitle(const QString& title)
{
    // An unchanged title returns early, so the panel is neither refitted nor redrawn.
    if (title == Runtime_.StatusTitle)
        return;
    Runtime_.StatusTitle = title;
    TextsChanged();
}

void TKorvexPravelStatusButton::SetSubTitle(const QString& subTitle)
{
    if (subTitle == Runtime_.SubTitle)
        return;
    Runtime_.SubTitle = subTitle;
    TextsChanged();
}

void TKorvexPravelStatusButton::SetSubTitleMiddleCut(const QString& part)
{
    if (part == Runtime_.SubTitleMiddleCut)
        return;
    Runtime_.SubTitleMiddleCut = part;
    // WidthForTexts ignores this part, so only a redraw follows, with no panel refit.
    Changed();
}

void TKorvexPravelStatusButton::TextsChanged()
{
    if (auto* panel = qobject_cast<TKorvexPravelStatusButtonPanel*>(parentWidget()))
        panel->FitToTexts();
    Changed();
}

int TKorvexPravelStatusButton::WidthForTexts(int maxWidth) const
{
    const QFont font = MakeQFont(Design_.Font);
    // The wider of the title and the second line, each measured whole in the design font, decides
    // the width.
    const int widest = std::max(WholeTextWidth(font, Runtime_.StatusTitle), WholeTextWidth(font, Runtime_.SubTitle));
    return StatusButtonWidthFor(Design_.ScaledHeight(), Design_.ScaledTextLeftOffset(), widest, Design_.ScaledWidth(),
                                maxWidth);
}

void TKorvexPravelStatusButton::SetProgress(double progress)
{
    if (progress == Runtime_.Progress)
        return;
    Runtime_.Progress = progress;
    Changed();
}

void TKorvexPravelStatusButton::SetStatusTickCount(int count)
{
    if (count == Design_.StatusTickCount)
        return;
    Design_.StatusTickCount = count;
    update();
}

void TKorvexPravelStatusButton::SetStatusTickWidth(int width)
{
    if (width == Design_.StatusTickWidth)
        return;
    Design_.StatusTickWidth = width;
    update();
}

void TKorvexPravelStatusButton::HighlightEnter()
{
    TCustomKorvexBGRAControl::HighlightEnter();
    Speak(ApplyReplacers("Status information") + " " + Runtime_.StatusTitle.toStdString() +
          Runtime_.SubTitle.toStdString());
}

void TKorvexPravelStatusButton::UpdateCreatorSettings()
{
    Painter().SetRuntimeSettings(Runtime_);
    // The painter gets the real widget width, so a button widened by its panel lays out at that
    // width rather than the design's.
    Painter().ButtonWidth = width();
    Painter().SetDesignSettings(Design_);
}

void TKorvexPravelStatusButton::mouseReleaseEvent(QMouseEvent* event)
{
    TCustomKorvexBGRAControl::mouseReleaseEvent(event);
    // The base handler runs first; OnClick fires only for a release inside the button and not
    // while it is being destroyed.
    if (!BeingDestroyed_ && rect().contains(event->position().toPoint()) && OnClick)
        OnClick();
}

bool TKorvexPravelStatusButton::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return TCustomKorvexBGRAControl::event(event);
    const TKorvexPravelStatusButtonBitmapCreator& painter = Painter();
    if (painter.TextCut) {
        const QString& sub = painter.Runtime.SubTitle;
        // With no second line the tip is the title alone; otherwise the title and second line go
        // on two lines.
        const QString whole = sub.isEmpty() ? painter.Runtime.StatusTitle : painter.Runtime.StatusTitle + '\n' + sub;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), CutTextsTip_.isEmpty() ? whole : CutTextsTip_,
                           this);
    } else {
        // Hiding here keeps a tip from an earlier cut from staying up once the texts fit.
        QToolTip::hideText();
    }
    // Both branches report the tool tip handled, so the base class shows no tip of its own.
    return true;
}

TKorvexPravelStatusButtonPanel::TKorvexPravelStatusButtonPanel(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    SetDesignSettings(DefaultStyle().StatusButton);
    // A parent given at construction gets the resize filter here.
    WatchParent();
}

TKorvexPravelStatusButtonPanel* TKorvexPravelStatusButtonPanel::CreateWithDesign(
    QWidget* owner, const TKorvexStatusButtonDesignSettings& design)
{
    auto* panel = new TKorvexPravelStatusButtonPanel(owner);
    panel->SetDesignSettings(design);
    return panel;
}

void TKorvexPravelStatusButtonPanel::SetDesignSettings(const TKorvexStatusButtonDesignSettings& design)
{
    Design_ = design;
    // Each button's SetDesignSettings already restacks this panel through Place; the Stack below
    // settles the layout once all buttons have the new design.
    for (auto it = Buttons_.rbegin(); it != Buttons_.rend(); ++it)
        (*it)->SetDesignSettings(Design_);
    Stack();
    if (parentWidget() != nullptr)
        AutoPlace();
}

TKorvexPravelStatusButton* TKorvexPravelStatusButtonPanel::AddStatusButton(const QString& title)
{
    auto* button = TKorvexPravelStatusButton::CreateWithDesign(this, Design_);
    button->SetStatusTitle(title);
    button->SetColor(Color_);
    button->SetParentColor(true);
    button->setVisible(true);
    // The title set above already ran FitToTexts before the button was in Buttons_, so this Stack
    // is the first to size it.
    Buttons_.push_back(button);
    Stack();
    AutoPlace();
    return button;
}

void TKorvexPravelStatusButtonPanel::FitToTexts()
{
    Stack();
    AutoPlace();
}

// Buttons sit one below the other in the order of adding, each the panel's full width: the width
// that shows every button's texts whole, up to two fifths of the parent's width and never over
// the kept-clear sibling.
void TKorvexPravelStatusButtonPanel::Stack()
{
    // Example: a parent 1000 wide gives 400; a room of 300 beside the sibling then lowers it to
    // 300.
    int maxWidth = parentWidget() != nullptr ? parentWidget()->width() * 2 / 5 : 0;
    const int room = RoomBesideKeptClear();
    if (room > 0)
        maxWidth = maxWidth > 0 ? std::min(maxWidth, room) : room;
    int w = Design_.ScaledWidth();
    // Starting from the design width keeps every button at least that wide.
    for (const TKorvexPravelStatusButton* button : Buttons_)
        w = std::max(w, button->WidthForTexts(maxWidth));
    // Texts that do not fit are cut (and shown whole on hover); the sibling stays uncovered.
    if (room > 0)
        w = std::min(w, room);
    const int h = Design_.ScaledHeight();
    for (std::size_t i = 0; i < Buttons_.size(); ++i)
        Buttons_[i]->SetBounds(0, static_cast<int>(i) * h, w, h);
    // The panel is exactly as tall as its buttons; with none it has zero height.
    resize(w, static_cast<int>(Buttons_.size()) * h);
}

void TKorvexPravelStatusButtonPanel::SetColor(TColor color)
{
    Color_ = color;
    QPalette p = palette();
    // With auto-fill on, this Window colour paints the panel's background.
    p.setColor(QPalette::Window, ToQColor(color));
    setPalette(p);
    for (TKorvexPravelStatusButton* button : Buttons_)
        button->SetColor(color);
}

void TKorvexPravelStatusButtonPanel::AutoPlace()
{
    if (!Design_.AutoSetPosition || parentWidget() == nullptr)
        return;
    // The texts end a margin before the window's edge, never at it.
    move(parentWidget()->width() - width() - RightMargin(), Design_.ScaledTopOffset());
}

void TKorvexPravelStatusButtonPanel::SetKeepClearOf(QWidget* sibling)
{
    if (KeptClear_ == sibling)
        return;
    // The old sibling stops refitting the panel; QPointer turns null if the sibling is deleted.
    if (KeptClear_ != nullptr)
        KeptClear_->removeEventFilter(this);
    KeptClear_ = sibling;
    if (sibling != nullptr)
        sibling->installEventFilter(this);
    FitToTexts();
}

int TKorvexPravelStatusButtonPanel::RoomBesideKeptClear() const
{
    // A sibling under another parent, or hidden, sets no bound, shown by 0.
    if (KeptClear_ == nullptr || parentWidget() == nullptr || KeptClear_->parentWidget() != parentWidget() ||
        KeptClear_->isHidden())
        return 0;
    // Example: a sibling whose right edge is 399, with margin 20, gives left = 420; a parent 1000
    // wide leaves 1000 - 20 - 420 = 560.
    const int left = KeptClear_->geometry().right() + 1 + RightMargin();
    // The floor of 1 keeps a sibling that leaves no room from reading as no sibling, which would
    // lift the bound.
    return std::max(1, parentWidget()->width() - RightMargin() - left);
}

void TKorvexPravelStatusButtonPanel::WatchParent()
{
    // The same parent keeps its filter, so repeated calls install it only once.
    if (WatchedParent_ == parentWidget())
        return;
    if (WatchedParent_ != nullptr)
        WatchedParent_->removeEventFilter(this);
    WatchedParent_ = parentWidget();
    if (WatchedParent_ != nullptr)
        WatchedParent_->installEventFilter(this);
}

// Anchored to the parent's top-right corner: a resize of the parent moves the panel along.
bool TKorvexPravelStatusButtonPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The two-fifths bound and the anchor both depend on the parent's width.
    if (watched == WatchedParent_ && event->type() == QEvent::Resize)
        FitToTexts();
    // The sibling moves with the parent's width and comes and goes with the page.
    if (watched == KeptClear_ && KeptClear_ != nullptr &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::Hide || event->type() == QEvent::ParentChange))
        FitToTexts();
    // The base result lets every event go on to its target.
    return QWidget::eventFilter(watched, event);
}

void TKorvexPravelStatusButtonPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange) {
        // Reparenting moves the resize filter to the new parent before the panel is anchored to
        // it.
        WatchParent();
        AutoPlace();
    }
}
