/*
 * Shows a list of links, each bound to a QAction, in a panel whose height follows the link count.
 * The list's change callback and the painter share the same item list. The mouse hovers and clicks
 * through the painter's hit test, clicking triggers the link's action, and the arrow keys move
 * focus round the shown links, wrapping at either end; DoActivate triggers the focused one.
 */
#include "controls/menubar/LinkPanel.h"

#include <QAction>
#include <QKeyEvent>
#include <QMouseEvent>

TKorvexPravelLinkPanel::TKorvexPravelLinkPanel(QWidget* parent)
    : TCustomKorvexBGRAControl(parent, std::make_unique<TKorvex3LinkPanelBitmapCreator>()),
      MenuItems_(std::make_unique<TKorvexPravelMenuBarItemList>())
{
    MenuItems_->OnChange = [this] { Changed(); };
    Painter().Items = MenuItems_.get();
    setMouseTracking(true);
    SetDesignSettings(DefaultStyle().LinkPanel);
    // A panel made without a parent is placed later, when changeEvent sees it get one.
    if (parent != nullptr)
        PlaceInParent();
}

TKorvexPravelLinkPanel* TKorvexPravelLinkPanel::CreateWithDesign(QWidget* owner,
                                                                 const TKorvex3LinkPanelDesignSettings& design,
                                                                 const QList<QAction*>& actions)
{
    auto* panel = new TKorvexPravelLinkPanel(nullptr);
    // setParent sends a ParentChange event, which changeEvent answers by placing the panel in
    // OWNER.
    panel->setParent(owner);
    panel->setVisible(true);
    panel->SetDesignSettings(design);
    for (QAction* action : actions)
        panel->MenuItems_->AddAction(action, {});
    panel->UpdateHeight();
    return panel;
}

TKorvex3LinkPanelBitmapCreator& TKorvexPravelLinkPanel::Painter() const
{
    return static_cast<TKorvex3LinkPanelBitmapCreator&>(BitmapCreator());
}

void TKorvexPravelLinkPanel::SetDesignSettings(const TKorvex3LinkPanelDesignSettings& design)
{
    Design_ = design;
    Painter().SetDesignSettings(Design_);
    UpdateHeight();
    update();
}

void TKorvexPravelLinkPanel::AddLink(QAction* action)
{
    MenuItems_->AddAction(action, {});
    UpdateHeight();
}

void TKorvexPravelLinkPanel::SetMenuItems(const TKorvexPravelMenuBarItemList& items)
{
    MenuItems_->Assign(items);
}

void TKorvexPravelLinkPanel::UpdateHeight()
{
    // Position and width are kept; only the height follows the link count.
    const int h = LinkPanelHeight(MenuItems_->Count(), Design_.ScaledLinkHeight(), Design_.ScaledLinkWidth());
    SetBounds(x(), y(), width(), h);
}

void TKorvexPravelLinkPanel::UpdateCreatorSettings()
{
    Painter().SetDesignSettings(Design_);
    Painter().SetRuntimeSettings(Runtime_);
}

void TKorvexPravelLinkPanel::mouseMoveEvent(QMouseEvent* event)
{
    TCustomKorvexBGRAControl::mouseMoveEvent(event);
    if (BeingDestroyed_)
        return;
    const QPoint at = event->position().toPoint();
    const int hit = Painter().HitTest(at.x(), at.y());
    // Repaints only when the hovered link actually changes.
    if (hit != LastHoverIndex_) {
        LastHoverIndex_ = hit;
        Runtime_.HoverIndex = hit;
        update();
    }
}

void TKorvexPravelLinkPanel::leaveEvent(QEvent* event)
{
    TCustomKorvexBGRAControl::leaveEvent(event);
    Runtime_.HoverIndex = -1;
    LastHoverIndex_ = -1;
    update();
}

void TKorvexPravelLinkPanel::mouseReleaseEvent(QMouseEvent* event)
{
    TCustomKorvexBGRAControl::mouseReleaseEvent(event);
    const QPoint at = event->position().toPoint();
    const int hit = Painter().HitTest(at.x(), at.y());
    // A release outside every link, or on a link without an action, does nothing.
    if (hit < 0 || hit >= MenuItems_->Count())
        return;
    if (QAction* action = MenuItems_->Items(hit)->Action())
        action->trigger();
}

void TKorvexPravelLinkPanel::changeEvent(QEvent* event)
{
    TCustomKorvexBGRAControl::changeEvent(event);
    if (event->type() == QEvent::ParentChange && parentWidget() != nullptr)
        PlaceInParent();
}

void TKorvexPravelLinkPanel::PlaceInParent()
{
    UpdateCreatorSettings();
    SetBounds(Design_.ScaledLeftMargin(), Design_.ScaledTopMargin(), Design_.ScaledLinkWidth(), height());
    UpdateHeight();
}

int TKorvexPravelLinkPanel::ShownLinkFrom(int from, int step) const
{
    const int count = MenuItems_->Count();
    for (int i = 1; i <= count; ++i) {
        // The double modulo wraps negative steps into range: with 4 links, from 0 and step -1, i =
        // 1 gives 3. Links without an action count as shown; with no links the loop never runs and
        // -1 is returned.
        const int at = ((from + step * i) % count + count) % count;
        const QAction* action = MenuItems_->Items(at)->Action();
        if (action == nullptr || action->isVisible())
            return at;
    }
    return -1;
}

void TKorvexPravelLinkPanel::HighlightEnter()
{
    TCustomKorvexBGRAControl::HighlightEnter();
    const int count = MenuItems_->Count();
    // Focus outside the list goes to the first shown link, since searching from -1 forward tries
    // index 0 first.
    if (Runtime_.FocusIndex < 0 || Runtime_.FocusIndex >= count)
        Runtime_.FocusIndex = ShownLinkFrom(-1, 1);
    update();
}

void TKorvexPravelLinkPanel::keyPressEvent(QKeyEvent* event)
{
    int step = 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Right:
        step = 1;
        break;
    default:
        TCustomKorvexBGRAControl::keyPressEvent(event);
        return;
    }
    SetKeyboardInUse(true);
    // With no shown link the focus stays where it was.
    if (const int next = ShownLinkFrom(Runtime_.FocusIndex < 0 ? -1 : Runtime_.FocusIndex, step); next >= 0)
        Runtime_.FocusIndex = next;
    event->accept();
    update();
}

void TKorvexPravelLinkPanel::DoActivate()
{
    const int index = Runtime_.FocusIndex;
    if (index < 0 || index >= MenuItems_->Count())
        return;
    // Hidden links are not triggered even when focused.
    if (QAction* action = MenuItems_->Items(index)->Action(); action != nullptr && action->isVisible())
        action->trigger();
}
