#pragma once

// The button bar's items: main items (caption, icon, action) and their sub-items, held in
// collections that remember their owner.

#include <QAction>
#include <QMetaObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>


class TKorvexButtonBarItem {
public:
    TKorvexButtonBarItem() = default;
    virtual ~TKorvexButtonBarItem();
    TKorvexButtonBarItem(const TKorvexButtonBarItem&) = delete;
    TKorvexButtonBarItem& operator=(const TKorvexButtonBarItem&) = delete;

    // Binding an action makes the item follow it: its text becomes the caption and its image
    // index the item's, now and whenever the action changes. Null unbinds.
    void SetAction(QAction* action);
    QAction* Action() const { return action_; }
    // Copies caption, image index, icon and action.
    virtual void Assign(const TKorvexButtonBarItem& other);

    std::string Caption = "menu item";
    std::int32_t Icon = 0;          // icon-cache number; 0 is none
    std::int32_t ImageIndex = -1;

private:
    void FollowAction();

    QPointer<QAction> action_;
    QMetaObject::Connection changed_;
};

class TKorvexButtonBarMainItem;

// A collection of items. Lookups outside 0 .. Count - 1 give null.
template <class Item>
class TKorvexButtonBarCollection {
public:
    explicit TKorvexButtonBarCollection(void* owner = nullptr) : owner_(owner) {}
    int Count() const { return static_cast<int>(items_.size()); }
    Item* Items(int index) const
    {
        return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
    }
    Item* Add()
    {
        items_.push_back(std::make_unique<Item>());
        return items_.back().get();
    }
    // Adds an item bound to ACTION and returns it.
    Item* AddAction(QAction* action)
    {
        Item* item = Add();
        item->SetAction(action);
        return item;
    }
    void Clear() { items_.clear(); }
    // Replaces the items with copies of OTHER's.
    void Assign(const TKorvexButtonBarCollection& other)
    {
        if (&other == this)
            return;
        items_.clear();
        for (int i = 0; i < other.Count(); ++i)
            Add()->Assign(*other.Items(i));
    }
    void* Owner() const { return owner_; }

private:
    void* owner_;
    std::vector<std::unique_ptr<Item>> items_;
};

using TKorvexButtonBarItems = TKorvexButtonBarCollection<TKorvexButtonBarItem>;

class TKorvexButtonBarMainItem : public TKorvexButtonBarItem {
public:
    TKorvexButtonBarMainItem() : Items(this) {}
    // Copies the sub-items too when OTHER is a main item.
    void Assign(const TKorvexButtonBarItem& other) override;

    TKorvexButtonBarItems Items;
};

using TKorvexButtonBarMainItems = TKorvexButtonBarCollection<TKorvexButtonBarMainItem>;
