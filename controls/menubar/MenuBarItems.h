#pragma once

// The items of the menu bar (and of the link panel, which shows the same kind of list): each item
// is a caption or an SVG icon, optionally bound to an action whose caption it follows, and
// optionally carrying a drop-down menu.

#include <QByteArray>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class TKorvexPravelMenuBarItemList;

// The bytes of the SVG icon resource NAME; empty when there is no such picture.
[[nodiscard]] QByteArray LoadSvgIconResource(const QString& name);

class TKorvexPravelMenuBarItem {
public:
    explicit TKorvexPravelMenuBarItem(TKorvexPravelMenuBarItemList* list);
    ~TKorvexPravelMenuBarItem();
    TKorvexPravelMenuBarItem(const TKorvexPravelMenuBarItem&) = delete;
    TKorvexPravelMenuBarItem& operator=(const TKorvexPravelMenuBarItem&) = delete;

    [[nodiscard]] const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& caption);

    // Naming an icon loads its SVG bytes; a missing picture leaves the data empty and draws
    // nothing.
    [[nodiscard]] const QString& IconResourceName() const { return FIconResourceName; }
    void SetIconResourceName(const QString& name);
    [[nodiscard]] const QByteArray& IconData() const { return FIconData; }

    [[nodiscard]] QMenu* SubMenu() const;
    void SetSubMenu(QMenu* menu);

    // The bound action, or none. Binding copies the action's caption now and whenever the action
    // changes.
    [[nodiscard]] QAction* Action() const;
    void SetAction(QAction* action);

    // Copies caption, icon, popup position, drop-down menu and action.
    void Assign(const TKorvexPravelMenuBarItem& source);
    [[nodiscard]] QString DisplayName() const { return FCaption; }

    // Client coordinates of the item's bottom-left corner, written by the bar's layout.
    int PopupX = 0;
    int PopupY = 0;
    // Called after the list has been told of a change to this item.
    std::function<void()> OnChange;

private:
    void Changed();
    void Unlink();

    TKorvexPravelMenuBarItemList* FList;
    QString FCaption;
    QString FIconResourceName;
    QByteArray FIconData;
    QPointer<QMenu> FSubMenu;
    QPointer<QAction> FAction;
    QMetaObject::Connection FActionLink;
};

class TKorvexPravelMenuBarItemList {
public:
    TKorvexPravelMenuBarItemList() = default;
    TKorvexPravelMenuBarItemList(const TKorvexPravelMenuBarItemList&) = delete;
    TKorvexPravelMenuBarItemList& operator=(const TKorvexPravelMenuBarItemList&) = delete;

    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] TKorvexPravelMenuBarItem* Items(int index) const { return FItems.at(index).get(); }
    TKorvexPravelMenuBarItem* Add();
    // The first item bound to ACTION; otherwise a new item bound to it with that icon.
    TKorvexPravelMenuBarItem* AddAction(QAction* action, const QString& iconResourceName);
    // Replaces the items with copies of SOURCE's.
    void Assign(const TKorvexPravelMenuBarItemList& source);

    // Runs after any item changed; the owning control marks its picture stale and repaints.
    std::function<void()> OnChange;
    // Loads an SVG icon by resource name; empty bytes when there is none.
    std::function<QByteArray(const QString&)> LoadIcon;

    void Update(TKorvexPravelMenuBarItem* item);

private:
    std::vector<std::unique_ptr<TKorvexPravelMenuBarItem>> FItems;
};
