#pragma once
// The list of domain files loaded besides the database's domains ("Domains.xml" in the current
// folder), and the dialog of one location.
#include "components/BaseForms.h"

#include <QList>

namespace kv {

class TListView;
class TMToolBar;
class TAction;

// One location of the list.
struct TDomainLocation {
    QString URL;
    bool Enabled = true;
};

// Path of "Domains.xml" in the current folder.
QString DomainsFilePath();
// The file's text for the locations, laid out as the list's serializer text.
QString DomainsFileText(const QList<TDomainLocation> &items);
// Writes the file, or deletes it when the list is empty (EFileError when it cannot be written).
void WriteDomainsFile(const QList<TDomainLocation> &items);
// The process-wide list's locations, and loading a list text into it (fetching the files).
QList<TDomainLocation> SharedDomainLocations();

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
    QList<TDomainLocation> Items; // the working copy

    bool Execute();
    bool CloseQuery() override;
    void FillList(int selectIndex);
    void AddItem();
    void EditItem();
    void DeleteItem();
    int SelectedIndex() const;
    // Tests answer the location dialog through this (null: the dialog is shown).
    std::function<bool(TEditDomainDialog *)> EditHook;

private:
    bool RunEdit(TEditDomainDialog *d);
};

} // namespace kv
