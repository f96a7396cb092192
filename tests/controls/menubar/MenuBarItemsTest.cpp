/*
 * Checks the menu bar item list: how AddAction handles an action already in the list, how an
 * item's caption stays bound to its action, how icon names load data through the LoadIcon hook,
 * and how Assign replaces a list with copies of another. Each test builds its lists and actions
 * locally and reads items back through Count, Items and their getters.
 */
#include "controls/menubar/MenuBarItems.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

TEST(MenuBarItemsTest, AddActionReturnsTheItemAlreadyBoundToThatAction)
{
    QAction settings(QStringLiteral("Settings"));
    QAction about(QStringLiteral("About"));
    TKorvexPravelMenuBarItemList list;
    TKorvexPravelMenuBarItem* first = list.AddAction(&settings, {});
    TKorvexPravelMenuBarItem* second = list.AddAction(&about, {});
    // Adding the same action again returns the existing item, so the count stays at two.
    EXPECT_EQ(list.AddAction(&settings, QStringLiteral("OTHER")), first);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Caption(), QStringLiteral("Settings"));
    // The existing item is returned untouched: the second call's icon name is not applied.
    EXPECT_TRUE(first->IconResourceName().isEmpty());
}

TEST(MenuBarItemsTest, CaptionFollowsTheActionUntilItIsUnbound)
{
    auto action = std::make_unique<QAction>(QStringLiteral("Home"));
    TKorvexPravelMenuBarItemList list;
    int changes = 0;
    list.OnChange = [&changes] { ++changes; };
    TKorvexPravelMenuBarItem* item = list.AddAction(action.get(), {});
    // Adding an item already fires OnChange, so later changes are measured against this count.
    const int afterAdd = changes;
    EXPECT_GT(afterAdd, 0);

    action->setText(QStringLiteral("Start"));
    EXPECT_EQ(item->Caption(), QStringLiteral("Start"));
    EXPECT_GT(changes, afterAdd);

    // Unbinding stops the item from following the action's text.
    item->SetAction(nullptr);
    action->setText(QStringLiteral("Ignored"));
    EXPECT_EQ(item->Caption(), QStringLiteral("Start"));

    item->SetAction(action.get());
    // Binding again takes the action's current text at once.
    EXPECT_EQ(item->Caption(), QStringLiteral("Ignored"));
    // A deleted action leaves the item without one, never with a dangling pointer.
    action.reset();
    EXPECT_EQ(item->Action(), nullptr);
}

TEST(MenuBarItemsTest, IconNamesLoadTheirPictureAndMissingOnesLoadNothing)
{
    TKorvexPravelMenuBarItemList list;
    // Only LOGO has data; any other name yields an empty array.
    list.LoadIcon = [](const QString& name) {
        return name == QStringLiteral("LOGO") ? QByteArray("<svg/>") : QByteArray();
    };
    TKorvexPravelMenuBarItem* item = list.Add();
    item->SetIconResourceName(QStringLiteral("LOGO"));
    EXPECT_EQ(item->IconData(), QByteArray("<svg/>"));
    // A name with no data clears the icon but is still stored.
    item->SetIconResourceName(QStringLiteral("MISSING"));
    EXPECT_TRUE(item->IconData().isEmpty());
    EXPECT_EQ(item->IconResourceName(), QStringLiteral("MISSING"));
}

TEST(MenuBarItemsTest, AssignCopiesEveryItemWithItsActionAndMenu)
{
    QAction action(QStringLiteral("Help"));
    QMenu menu;
    TKorvexPravelMenuBarItemList source;
    TKorvexPravelMenuBarItem* from = source.AddAction(&action, {});
    from->SetSubMenu(&menu);
    from->PopupX = 12;
    source.Add()->SetCaption(QStringLiteral("plain"));

    TKorvexPravelMenuBarItemList copy;
    // Assign drops this item, so the copy holds two items, not three.
    copy.Add()->SetCaption(QStringLiteral("replaced"));
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Action(), &action);
    EXPECT_EQ(copy.Items(0)->SubMenu(), &menu);
    EXPECT_EQ(copy.Items(0)->PopupX, 12);
    EXPECT_EQ(copy.Items(1)->Caption(), QStringLiteral("plain"));
    // The copy follows the action on its own.
    action.setText(QStringLiteral("Manual"));
    EXPECT_EQ(copy.Items(0)->Caption(), QStringLiteral("Manual"));
}
