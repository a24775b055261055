#pragma once
// The list of domain files loaded besides the database's domains ("Domains.xml" in the current
// folder), and the dialog of one location.
#include "components/BaseForms.h"

namespace kv {

class TListView;
class TMToolBar;
class TAction;
class TDomains;

// Path of "Domains.xml" in the user's configuration folder (where the list is written).
QString DomainsFilePath();
// The list read at start-up: the configuration folder's, else the one beside the program.
QString DomainsReadPath();
// Writes the list's text to the file, or deletes the file when the list is empty (EFileError when
// it cannot be written or deleted).
void WriteDomainsFile(TDomains &domains);

class TEditDomainDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TEditDomainDialog(TComponent *owner = nullptr);
    TCheckBox *CheckBox = nullptr;
    TLabel *URLLabel = nullptr;
    TEdit *EditURL = nullptr;
    TButton *FileButton = nullptr;
    bool Execute() { return ShowModal() == mrOk; }
    bool CloseQuery() override;
    void ChooseFile();
};

class TDomainsDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TDomainsDialog(TComponent *owner = nullptr);
    TMToolBar *ToolBar = nullptr;
    TListView *ListView = nullptr;
    TAction *AddAction = nullptr, *EditAction = nullptr, *DeleteAction = nullptr;
    TDomains *Domains = nullptr; // the working copy of the shared list (owned)

    bool Execute();
    bool CloseQuery() override;
    void FillList(int selectIndex);
    void AddItem();
    void EditItem();
    void DeleteItem();
    int SelectedIndex() const;
};

} // namespace kv
