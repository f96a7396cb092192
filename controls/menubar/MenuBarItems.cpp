/*
 * Items hold a caption, icon bytes, a drop-down menu and an optional action. Every item setter
 * ends in Changed, which notifies the owning list and then the item's own OnChange. Binding an
 * action copies its text and connects to its changed signal. The QPointer members read as null
 * once the menu or action is destroyed. The list owns its items and reports additions and
 * wholesale replacement through the same OnChange.
 */
#include "controls/menubar/MenuBarItems.h"

#include <QAction>
#include <QMenu>

#include "controls/ResourceProvider.h"

QByteArray LoadSvgIconResource(const QString& name)
{
    // A missing resource yields empty bytes.
    return TQtResourceProvider().Find(QStringLiteral("SVGICONS"), name).value_or(QByteArray());
}

TKorvexPravelMenuBarItem::TKorvexPravelMenuBarItem(TKorvexPravelMenuBarItemList* list) : FList(list) {}

TKorvexPravelMenuBarItem::~TKorvexPravelMenuBarItem()
{
    // Disconnecting keeps the lambda, which captures this, from running after the item is gone.
    QObject::disconnect(FActionLink);
}

void TKorvexPravelMenuBarItem::SetCaption(const QString& caption)
{
    FCaption = caption;
    Changed();
}

void TKorvexPravelMenuBarItem::SetIconResourceName(const QString& name)
{
    FIconResourceName = name;
    FIconData.clear();
    // Bytes are loaded only with a non-empty name, an owning list and a loader. Otherwise the name
    // is kept but the data stays empty.
    if (!name.isEmpty() && FList && FList->LoadIcon)
        FIconData = FList->LoadIcon(name);
    Changed();
}

QMenu* TKorvexPravelMenuBarItem::SubMenu() const
{
    return FSubMenu.data();
}

void TKorvexPravelMenuBarItem::SetSubMenu(QMenu* menu)
{
    FSubMenu = menu;
    Changed();
}

QAction* TKorvexPravelMenuBarItem::Action() const
{
    return FAction.data();
}

void TKorvexPravelMenuBarItem::Unlink()
{
    QObject::disconnect(FActionLink);
    FActionLink = {};
    FAction = nullptr;
}

void TKorvexPravelMenuBarItem::SetAction(QAction* action)
{
    // The old connection is dropped first. A null action leaves the caption as it was.
    Unlink();
    if (action) {
        FAction = action;
        FCaption = action->text();
        // Later changes of the action's text reach the item as they happen.
        FActionLink = QObject::connect(action, &QAction::changed, [this] {
            // Either branch fires one Changed per signal, because SetCaption calls Changed itself.
            if (FAction && FAction->text() != FCaption)
                SetCaption(FAction->text());
            else
                Changed();
        });
    }
    Changed();
}

void TKorvexPravelMenuBarItem::Assign(const TKorvexPravelMenuBarItem& source)
{
    FCaption = source.FCaption;
    FIconResourceName = source.FIconResourceName;
    FIconData = source.FIconData;
    PopupX = source.PopupX;
    PopupY = source.PopupY;
    // The copy shares the source's menu object.
    FSubMenu = source.FSubMenu;
    // Set last: a bound action overwrites the copied caption with the action's text, and SetAction
    // fires Changed for the copy.
    SetAction(source.Action());
}

void TKorvexPravelMenuBarItem::Changed()
{
    if (FList)
        FList->Update(this);
    if (OnChange)
        OnChange();
}

TKorvexPravelMenuBarItem* TKorvexPravelMenuBarItemList::Add()
{
    // Items get the list pointer so their changes report back to it.
    FItems.push_back(std::make_unique<TKorvexPravelMenuBarItem>(this));
    TKorvexPravelMenuBarItem* item = FItems.back().get();
    Update(item);
    return item;
}

TKorvexPravelMenuBarItem* TKorvexPravelMenuBarItemList::AddAction(QAction* action,
                                                                  const QString& iconResourceName)
{
    // A null action matches the first item that has no action or whose action was destroyed.
    for (const auto& item : FItems) {
        if (item->Action() == action)
            return item.get();
    }
    TKorvexPravelMenuBarItem* item = Add();
    item->SetAction(action);
    // The icon is set after the action, so the caption still comes from the action.
    item->SetIconResourceName(iconResourceName);
    return item;
}

void TKorvexPravelMenuBarItemList::Assign(const TKorvexPravelMenuBarItemList& source)
{
    // Without this guard, clearing first would destroy the items being copied.
    if (&source == this)
        return;
    // Old items disconnect from their actions as they are destroyed. Each Add fires OnChange, and
    // the final Update fires once more, even for an empty source.
    FItems.clear();
    for (const auto& from : source.FItems)
        Add()->Assign(*from);
    Update(nullptr);
}

void TKorvexPravelMenuBarItemList::Update(TKorvexPravelMenuBarItem*)
{
    if (OnChange)
        OnChange();
}
