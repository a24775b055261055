#pragma once
// The question the task designer asks before it saves a changed task: a description of the changes
// (proposed from the list of changed objects) and whether the version being replaced stays in the
// database as a dated copy. It writes nothing itself.
#include "components/BaseForms.h"

class QLabel;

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
    // goes out as the comment the user left; typedBefore, when given, is the memo's text of an earlier
    // save that did not go through, shown instead of the proposal.
    bool Execute(const QString &title, QString &text, const QString &typedBefore = QString());
    bool KeepPreviousVersion() const;
    // The label wraps to the window's width and the check box stays below it.
    void ArrangeControls();

    TPanel *TopPanel = nullptr;
    TBaseLabel *MessageLabel = nullptr;
    TCheckBox *CheckBox = nullptr;
    TMemo *Memo = nullptr;
    // The grey "<введите описание изменений>" on the memo's first line while that line is empty.
    QLabel *DescriptionHint = nullptr;

protected:
    void Resizing(TWindowState state) override;

private:
    void PlaceDescriptionHint();
};

} // namespace kv
