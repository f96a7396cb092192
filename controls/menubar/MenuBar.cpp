/*
 * The menu-bar control owns the item list and keeps design and runtime state. It turns mouse and
 * keyboard input into item actions, drop-down menus, window commands and window moves. The
 * painter's geometry resolves what was hit, MenuBarPress decides the response, and mousePressEvent
 * carries it out in a fixed order. Focus and hover indexes live in Runtime_ and reach the painter
 * through UpdateCreatorSettings, and changes to either are spoken. Dragging asks the window system
 * to move the window; if that fails, mouse moves reposition the window until release.
 */
#include "controls/menubar/MenuBar.h"

#include <QFocusEvent>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include "foundation/language/CaptionReplacers.h"
#include "platform/SystemDebugOutput.h"

TKorvexPravelMenuBar::TKorvexPravelMenuBar(QWidget* parent)
    : TCustomKorvexBGRAControl(parent, std::make_unique<TKorvex3MenuBarBitmapCreator>()),
      MenuItems_(std::make_unique<TKorvexPravelMenuBarItemList>())
{
    // Any item edit, addition or list replacement calls Changed on the control.
    MenuItems_->OnChange = [this] { Changed(); };
    MenuItems_->LoadIcon = LoadSvgIconResource;
    Painter().Items = MenuItems_.get();
    setMouseTracking(true);
    // The design is set before PlaceInParent, which sizes the bar from Design_.ScaledHeight().
    SetDesignSettings(DefaultStyle().MenuBar);
    if (parent != nullptr)
        PlaceInParent();
}

TKorvexPravelMenuBar* TKorvexPravelMenuBar::CreateWithDesign(QWidget* owner, const TKorvexMenuBarDesignSettings& design,
                                                             const QList<QAction*>& actions)
{
    // Built without a parent so the constructor does not place it. setParent then raises a
    // ParentChange, and changeEvent places the bar. SetDesignSettings, now with a parent, resizes
    // it to the design height.
    auto* bar = new TKorvexPravelMenuBar(nullptr);
    bar->setParent(owner);
    bar->setVisible(true);
    bar->SetDesignSettings(design);
    // AddAction returns the existing item for an action already in the list, so a repeated action
    // yields a single entry.
    for (QAction* action : actions)
        bar->MenuItems_->AddAction(action, {});
    return bar;
}

TKorvex3MenuBarBitmapCreator& TKorvexPravelMenuBar::Painter() const
{
    // This cast holds because the constructor installs a TKorvex3MenuBarBitmapCreator as the
    // control's creator.
    return static_cast<TKorvex3MenuBarBitmapCreator&>(BitmapCreator());
}

void TKorvexPravelMenuBar::SetDesignSettings(const TKorvexMenuBarDesignSettings& design)
{
    Design_ = design;
    Painter().SetDesignSettings(Design_);
    // Only a parented bar is marked dirty and resized to the new height; an unparented bar just
    // repaints.
    if (parentWidget() != nullptr) {
        MarkBitmapDirty();
        SetBounds(x(), y(), width(), Design_.ScaledHeight());
    }
    update();
}

void TKorvexPravelMenuBar::SetAppTitle(const QString& title)
{
    Runtime_.AppTitle = title;
    update();
}

void TKorvexPravelMenuBar::SetForceBorderIcons(bool force)
{
    // A modified copy goes through SetDesignSettings, so the painter relays out and the bar is
    // resized.
    TKorvexMenuBarDesignSettings design = Design_;
    design.ShowSystemButtons = force;
    SetDesignSettings(design);
}

void TKorvexPravelMenuBar::SetIconResourceName(const QString& name)
{
    Painter().SetLogoName(name);
    Changed();
}

void TKorvexPravelMenuBar::SetIconResourceNameDark(const QString& name)
{
    Painter().SetDarkLogoName(name);
    Changed();
}

void TKorvexPravelMenuBar::SpeakItem(int index) const
{
    // Out-of-range indexes, -1 included, are not spoken.
    if (index >= 0 && index < MenuItems_->Count())
        Speak(ApplyReplacers("Menu item") + " " + MenuItems_->Items(index)->Caption().toStdString());
}

void TKorvexPravelMenuBar::SetFocusedIndex(int index)
{
    // The index is stored unchecked. The painter highlights only an index that matches a laid-out
    // item.
    Runtime_.FocusedIndex = index;
    SpeakItem(index);
    update();
}

void TKorvexPravelMenuBar::SetHoveredIndex(int index)
{
    Runtime_.HoveredIndex = index;
    SpeakItem(index);
    update();
}

void TKorvexPravelMenuBar::UpdateCreatorSettings()
{
    Painter().SetDesignSettings(Design_);
    Painter().SetRuntimeSettings(Runtime_);
}

void TKorvexPravelMenuBar::ShowSystemMenu()
{
    QWidget* form = window();
    form->raise();
    form->activateWindow();
    if (OnSystemMenu)
        OnSystemMenu(parentWidget()->mapToGlobal(QPoint(Design_.ScaledLeftOffset(), height())));
}

void TKorvexPravelMenuBar::StartWindowMove(const QPoint& globalPos)
{
    QWindow* handle = window()->windowHandle();
    if (handle != nullptr && handle->startSystemMove())
        return;
    // No window manager to ask (a bare X server): follow the mouse until it is released.
    MovingByHand_ = true;
    // Later moves place the window at the pointer minus this offset, so the window keeps its place
    // relative to the pointer.
    MoveOffset_ = globalPos - window()->pos();
}

void TKorvexPravelMenuBar::mousePressEvent(QMouseEvent* event)
{
    TCustomKorvexBGRAControl::mousePressEvent(event);
    // The base handler may have started destruction, in which case nothing more is done.
    if (BeingDestroyed_)
        return;
    const int x = event->position().toPoint().x();
    const int hit = Painter().HitTestItem(x);
    const int arrow = Painter().HitTestArrow(x);
    // An arrow counts only when its index has a drop-down menu.
    const bool arrowOpens = arrow >= 0 && arrow < MenuItems_->Count() && MenuItems_->Items(arrow)->SubMenu();
    // The bar acts as a title bar only when its design says so and it has a parent.
    const MenuBarPressOutcome out = MenuBarPress(hit, arrow, arrowOpens, event->button() == Qt::LeftButton,
                                                 Design_.ReplacesSystemWindowTitleBar && parentWidget() != nullptr);
    // The outcome runs in order: item action, logo callback, system menu, minimise, then close.
    if (out.ExecuteItem >= 0 && out.ExecuteItem < MenuItems_->Count()) {
        if (QAction* action = MenuItems_->Items(out.ExecuteItem)->Action())
            action->trigger();
    }
    if (out.AppTitleClick && OnAppTitleClick)
        OnAppTitleClick();
    if (out.SystemMenu)
        ShowSystemMenu();
    if (out.Minimize)
        window()->showMinimized();
    // Close returns at once, so no popup or move starts on a closing window.
    if (out.Close) {
        platform::SystemDebugOutput("MouseDown.iItem = mbiampClose");
        window()->close();
        return;
    }
    if (out.MoveWindow)
        StartWindowMove(event->globalPosition().toPoint());
    // PopupItem comes only from an arrow that passed the arrowOpens check, so SubMenu is non-null
    // here. The menu opens at the item's bottom-left corner from the last layout.
    if (out.PopupItem >= 0) {
        const TKorvexPravelMenuBarItem* item = MenuItems_->Items(out.PopupItem);
        item->SubMenu()->popup(mapToGlobal(QPoint(item->PopupX, item->PopupY)));
    }
}

void TKorvexPravelMenuBar::mouseMoveEvent(QMouseEvent* event)
{
    TCustomKorvexBGRAControl::mouseMoveEvent(event);
    if (BeingDestroyed_)
        return;
    // Hover tracking pauses during a move by hand.
    if (MovingByHand_) {
        window()->move(event->globalPosition().toPoint() - MoveOffset_);
        return;
    }
    // Move reports only a change of hit, so speech and repaint happen once per item entered. Logo
    // and button codes are stored too, but SpeakItem stays silent for them.
    if (Hover_.Move(Painter().HitTestItem(event->position().toPoint().x())))
        SetHoveredIndex(Hover_.Hovered);
}

void TKorvexPravelMenuBar::mouseReleaseEvent(QMouseEvent* event)
{
    TCustomKorvexBGRAControl::mouseReleaseEvent(event);
    // Release ends a move by hand. A system move never sets the flag.
    MovingByHand_ = false;
}

void TKorvexPravelMenuBar::leaveEvent(QEvent* event)
{
    TCustomKorvexBGRAControl::leaveEvent(event);
    if (BeingDestroyed_)
        return;
    // Resetting the hover state makes re-entering the same item count as a change.
    Hover_.Leave();
    Runtime_.HoveredIndex = -1;
    update();
}

void TKorvexPravelMenuBar::keyPressEvent(QKeyEvent* event)
{
    // Ignored keys propagate to the parent widget, so only Left and Right are handled here.
    if (BeingDestroyed_ || (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right)) {
        event->ignore();
        return;
    }
    // Focus wraps: Right on the last entry goes to 0, Left on the first goes to the last.
    SetFocusedIndex(MenuBarNextFocus(Runtime_.FocusedIndex, MenuItems_->Count(), event->key() == Qt::Key_Right));
    event->accept();
}

void TKorvexPravelMenuBar::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // This applies only when no entry is focused yet, so a previous focus is kept. It is set
    // before the base handler runs.
    if (!BeingDestroyed_ && Runtime_.FocusedIndex < 0 &&
        (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
        Runtime_.FocusedIndex = MenuBarNextFocus(-1, MenuItems_->Count(), reason == Qt::TabFocusReason);
    TCustomKorvexBGRAControl::focusInEvent(event);
}

void TKorvexPravelMenuBar::changeEvent(QEvent* event)
{
    TCustomKorvexBGRAControl::changeEvent(event);
    if (event->type() == QEvent::ParentChange && parentWidget() != nullptr)
        PlaceInParent();
}

void TKorvexPravelMenuBar::PlaceInParent()
{
    // The bar spans the parent's width at the design height and is aligned to the top.
    SetBounds(x(), y(), parentWidget()->width(), Design_.ScaledHeight());
    SetAlign(alTop);
}
