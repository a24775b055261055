#pragma once
// The question the task designer asks before it saves a changed task: a description of the changes
// (proposed from the list of changed objects) and whether the version being replaced stays in the
// database as a dated copy. It writes nothing itself.
#include "components/BaseForms.h"

namespace kv {

class TBaseLabel;
class TCheckBox;
class TMemo;
class TPanel;

class TCommentDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TCommentDialog(TComponent *owner = nullptr);

    // title names the task; text comes in as the list of changed objects and, when true is returned,
    // goes out as the comment the user left.
    bool Execute(const QString &title, QString &text);
    bool KeepPreviousVersion() const;
    // The label wraps to the window's width and the check box stays below it.
    void ArrangeControls();

    TPanel *TopPanel = nullptr;
    TBaseLabel *MessageLabel = nullptr;
    TCheckBox *CheckBox = nullptr;
    TMemo *Memo = nullptr;

protected:
    void Resizing(TWindowState state) override;
};

} // namespace kv
