// The task designer's editors driven as a user does: events picked in their list, field captions typed.
#pragma once

#include "NavigatorGestures.h"
#include "components/BaseForms.h"
#include "designer/DataSetFrame.h"
#include "platform/ui/StdCtrls.h"

#include <functional>

namespace kvtest {

using namespace kv;

// An event added to the selected object's "События" in their list: "Добавить", then its kind, the object it
// works on and (when told) that object's function picked from their drop-down lists; OK. The dialog is handed to
// seen before OK.
inline bool AddEvent(TTaskDesignerDialog *d, const QString &kind, const QString &object, const QString &function = QString(),
              const std::function<void(TMDialog *)> &seen = {})
{
    int answered = 0;
    bool picked = false;
    TShownWatcher<TMDialog> dialogs([&](TMDialog *dialog) {
        auto *inspector = dialog->findChild<TClassInspector *>();
        TToolButton *add = ButtonCaptioned(dialog, QStringLiteral("Добавить"));
        if (answered || !inspector || !add)
            return;
        ++answered;
        ClickButton(add);
        picked = PickInspectorValue(inspector, QStringLiteral("Type"), kind) &&
                 PickInspectorValue(inspector, QStringLiteral("ObjectID"), object) &&
                 (function.isEmpty() || PickInspectorValue(inspector, QStringLiteral("Function"), function));
        if (seen)
            seen(dialog);
        ClickButton(dialog->OKButton->Widget());
    });
    if (!PressInspectorRowButton(d->ClassInspector(), QStringLiteral("Events")))
        return false;
    return WaitFor([&] { return answered == 1 && QApplication::activeModalWidget() == d->Widget(); }) && picked;
}

// The caption a field shows to the users, typed into its "Наименование поля" (a field without one stays hidden
// at run time).
inline bool LabelField(TDesignDataSetFrame *frame, const QString &name, const QString &label)
{
    return ClickListItem(frame->FieldListView, name) && TypeInspectorValue(frame->FieldInspector, QStringLiteral("DisplayLabel"), label, true);
}

} // namespace kvtest
