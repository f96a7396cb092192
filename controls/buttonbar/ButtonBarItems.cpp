/*
 * Keeps a button bar item in step with a bound QAction. Binding replaces the item's one
 * changed-signal connection and copies the action's text and image index at once and after every
 * change. Assign copies the fields and rebinds the same action, and a main item also copies its
 * sub-items.
 */
#include "controls/buttonbar/ButtonBarItems.h"

#include <QAction>
#include <QVariant>

TKorvexButtonBarItem::~TKorvexButtonBarItem() { QObject::disconnect(changed_); }

void TKorvexButtonBarItem::SetAction(QAction* action)
{
    if (action == action_)
        return;
    QObject::disconnect(changed_);
    action_ = action;
    if (action == nullptr)
        return;
    changed_ = QObject::connect(action, &QAction::changed, [this] { FollowAction(); });
    FollowAction();
}

void TKorvexButtonBarItem::FollowAction()
{
    if (action_ == nullptr)
        return;
    Caption = action_->text().toStdString();
    const QVariant index = action_->property("imageIndex");
    // An action without an imageIndex property leaves the item's own index as it was.
    if (index.isValid())
        ImageIndex = index.toInt();
}

void TKorvexButtonBarItem::Assign(const TKorvexButtonBarItem& other)
{
    Caption = other.Caption;
    ImageIndex = other.ImageIndex;
    Icon = other.Icon;
    SetAction(other.Action());
}

void TKorvexButtonBarMainItem::Assign(const TKorvexButtonBarItem& other)
{
    TKorvexButtonBarItem::Assign(other);
    if (const auto* main = dynamic_cast<const TKorvexButtonBarMainItem*>(&other))
        Items.Assign(main->Items);
}
