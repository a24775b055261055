#pragma once
// Small pieces windows reuse: the flat panel, the paint box that reports the pointer leaving, the
// sorted unique string list, and two code-built dialogs (one check box; a name with remembered
// earlier names).
#include "components/BaseControls.h"
#include "components/BaseForms.h"
#include "platform/core/Strings.h"
#include "platform/ui/ExtCtrls.h"

#include <QCompleter>
#include <QStringListModel>
#include <memory>

namespace kv {

class TFlatPanel : public TPanel {
    Q_OBJECT
public:
    explicit TFlatPanel(TComponent *owner = nullptr) : TPanel(owner)
    {
        SetShowCaption(false);
        SetBevelOuter(bvNone);
    }
};

class TMPaintBox : public TPaintBox {
    Q_OBJECT
public:
    explicit TMPaintBox(TComponent *owner = nullptr) : TPaintBox(owner) {}
    TNotifyEvent OnMouseLeaveBox;

protected:
    void leaveEvent(QEvent *e) override
    {
        TPaintBox::leaveEvent(e);
        if (OnMouseLeaveBox)
            OnMouseLeaveBox(this);
    }
};

// A holder of one sorted string list that ignores duplicates.
class TSListUnique {
public:
    TSListUnique() : List(std::make_unique<TStringList>())
    {
        List->SetDuplicates(dupIgnore);
        List->SetSorted(true);
    }
    std::unique_ptr<TStringList> List;
};

class TCheckBoxDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TCheckBoxDialog(TComponent *owner = nullptr);
    TCheckBox *CheckBox = nullptr;
    bool Execute(bool initialState);
};

class TCreateDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TCreateDialog(TComponent *owner = nullptr, const QString &caption = QString(),
                           const QString &name = QString());
    ~TCreateDialog() override;

    TLabel *Label = nullptr;
    TBaseEdit *Edit = nullptr;
    TCheckBox *CheckBox = nullptr;
    // The first letter is upper-cased while typing (not for names of objects and searched texts).
    bool UpperFirst = true;

    bool Execute(bool showNestedBox);
    bool CloseQuery() override;
    // The earlier names (the edit offers them while typing).
    QStringList MRUList() const { return m_mru->stringList(); }
    // Keeps a name in the list (done when the dialog closes with OK).
    void RememberName(const QString &name);

private:
    void FitCaptions();
    int m_storeKind = 0;
    QString m_key;
    QStringListModel *m_mru;
};

} // namespace kv
