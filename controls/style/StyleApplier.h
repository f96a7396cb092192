#pragma once

// Hands a style to a control and, for plain containers, to everything inside it: how a change
// between the light and the dark style reaches the window, its bars and panels and every page.

#include "controls/style/StyleRecord.h"

class QWidget;

// A page that takes the whole style itself (the shell's frames implement it); its children are
// visited after it.
class IStyleable {
public:
    virtual ~IStyleable() = default;
    virtual void ApplyStyle(const TKorvex3Style& style) = 0;
};

// Drawn controls take their part of STYLE and are not looked into (a status-button panel takes the
// window colour only, its buttons keep their look until handed over one by one). Otherwise a
// window takes the window colours, a page its ApplyStyle, and the children are visited in order.
// Nothing happens for a null CONTROL.
void ApplyStyleToControlTree(QWidget* control, const TKorvex3Style& style);
