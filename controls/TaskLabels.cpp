/*
 * Gives the 3-D label its starting look and passes a group box's enabled state on to the controls
 * in its component list.
 */
#include "controls/TaskLabels.h"

namespace kv {

TTaskLabel3D::TTaskLabel3D(TComponent *owner) : TLabel3D(owner)
{
    SetAutoSize(true);
    SetTransparent(false);
    Font()->SetQuality(fqAntialiased);
}

void TBaseGroupBox::SetEnabled(bool value)
{
    if (value == Enabled())
        return;
    TGroupBox::SetEnabled(value);
    for (TComponent *c : ComponentList())
        if (auto *control = dynamic_cast<TControl *>(c))
            control->SetEnabled(Enabled());
}

} // namespace kv
