#pragma once
// Two windows that edit option records in a property inspector: the domain designer (a domain's options,
// written to the database on "Сохранить") and the task options dialog (the options of the task open in
// the task designer, changed in place).
#include "designer/DesignerDialogs.h"
#include "foundation/TaskTree.h"

namespace kv {

class TClassInspector;
class TDomain;
class TMSpeedButton;
class TPanel;
class TTask;
class TTaskHost;
class TTaskOptions;

class TDomainDesignerDialog : public TDesignerDialog {
    Q_OBJECT
public:
    // host: the session tab's host the domain is read and written with.
    TDomainDesignerDialog(TComponent *owner, TTaskHost *host);

    // Shows the domain of the tree row modally; true when "Сохранить" wrote and committed its text.
    bool OpenDomain(const TTreeTask &row);
    bool CloseQuery() override;

    TDomain *Domain() const { return m_domain; }
    TClassInspector *ClassInspector = nullptr;

private:
    TTaskHost *m_host;
    TTreeTask m_row;
    TDomain *m_domain;
    QByteArray m_read; // the stored text as it was when opened: a save in between is not overwritten
};

class TTaskOptionsDialog : public TPropertiesDialog {
    Q_OBJECT
public:
    explicit TTaskOptionsDialog(TComponent *owner = nullptr);

    // Shows the task's options modally; every committed edit is in them at once. The modal result. The
    // inspector's editors offer the objects of that task.
    int Execute(TTask *task);
    void Resizing(TWindowState state) override;
    void ArrangeButton();

    TPanel *BPanel = nullptr;
    TMSpeedButton *OKButton = nullptr;
    TClassInspector *ClassInspector = nullptr;

private:
    TTaskOptions *m_options = nullptr;
};

// The caption tables of the two windows.
void AddDomainCaptions(TPropertiesDialog *dialog);
void AddTaskOptionsCaptions(TPropertiesDialog *dialog);

} // namespace kv
