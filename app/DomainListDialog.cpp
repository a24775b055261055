/*
 * Edits the list of places domain files are loaded from and keeps it in Domains.xml. The list
 * dialog works on its own TDomains object: Execute fills it from GetDomains(), adding, editing and
 * deleting change it and refill the list view, and CloseQuery writes it to disk when the dialog is
 * left with OK. The dialog for one location checks the address in its own CloseQuery, so a refused
 * address keeps it open. Writing goes to the user's configuration folder, while reading can fall
 * back to a file beside the program.
 */
#include "app/DomainListDialog.h"

#include "components/ControlBuilders.h"
#include "components/ToolBar.h"
#include "foundation/Archive.h"
#include "foundation/IniStore.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SafeFiles.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "taskmodel/Domains.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace kv {

// The constants include the dot, because the check in TEditDomainDialog::CloseQuery compares them
// with an extension cut out dot and all.
static const QString kDomainExt = QStringLiteral(".dkvn");
static const QString kGzExt = QStringLiteral(".gz");

// Never the current folder: whoever controls the folder a program starts in must not choose
// the domains (and their connect scripts).
QString DomainsFilePath() { return QDir(QuillmarConfigFolder()).filePath(QStringLiteral("Domains.xml")); }

// While the user's own file exists, the one beside the program is ignored. With neither present
// the result is still the configuration folder's path, so a caller must be ready for a file that
// does not exist.
QString DomainsReadPath()
{
    const QString own = DomainsFilePath();
    if (QFile::exists(own))
        return own;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Domains.xml"));
    return QFile::exists(beside) ? beside : own;
}

void WriteDomainsFile(TDomains &domains)
{
    const QString path = DomainsFilePath();
    // An empty list is stored as no file at all. QFile::remove fails on a missing file, so
    // existence is tested first and a file already gone counts as success.
    if (domains.Items()->Count() == 0) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw EFileError(QStringLiteral("Невозможно удалить файл \"%1\"").arg(path));
        return;
    }
    QString error;
    if (!WriteFileNoLinks(path, domains.SaveToText().toUtf8(), &error))
        throw EFileError(QStringLiteral("Невозможно создать файл \"%1\". %2").arg(path, error));
}

// ---- one location -----------------------------------------------------------------------------

TEditDomainDialog::TEditDomainDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("EditDomainDialog"));
    SetWidth(550);
    SetHeight(100);
    SetBorderIcons(TBorderIcons());
    CheckBox = new TCheckBox(this);
    SetupControl(CheckBox, QStringLiteral("CheckBox"), this, alNone);
    CheckBox->SetBounds(10, 10, 20, 17);
    CheckBox->SetCaption(QString());
    CheckBox->SetHint(QStringLiteral("Включить загрузку файла области"));
    CheckBox->SetShowHint(true);
    URLLabel = new TLabel(this);
    SetupControl(URLLabel, QStringLiteral("URLLabel"), this, alNone);
    URLLabel->SetCaption(QStringLiteral("URL"));
    URLLabel->SetBounds(30, 12, 25, 16);
    EditURL = new TEdit(this);
    SetupControl(EditURL, QStringLiteral("EditURL"), this, alNone);
    EditURL->SetBounds(60, 10, 450, 21);
    EditURL->SetText(QString());
    const QString extText = QStringLiteral("Наименование области указывается с расширением %1 или %2%3").arg(kDomainExt, kDomainExt, kGzExt);
    EditURL->SetHint(QStringLiteral("Указывается расположения области.\n") + extText +
                     QStringLiteral("\nАдрес http:// или ftp:// не загружается: только https:// или путь к файлу."
                                    "\nПример:\n"
                                    "  https://domains.example.org/kolvaren/sklad.dkvn;\n"
                                    "  https://domains.example.org:8443/kolvaren/sklad.dkvn;\n"
                                    "  /srv/kolvaren/domains/sklad.dkvn;\n"
                                    "  sklad.dkvn;"));
    EditURL->SetShowHint(true);
    FileButton = new TButton(this);
    SetupControl(FileButton, QStringLiteral("FileButton"), this, alNone);
    FileButton->SetBounds(512, 11, 22, 19);
    FileButton->SetCaption(QString());
    // The image list may be null; the button then stays without a picture.
    if (TCustomImageList *images = GetImageList(16))
        FileButton->setIcon(images->GetIcon(20));
    FileButton->SetHint(QStringLiteral("Выбрать файл области"));
    FileButton->SetShowHint(true);
    FileButton->OnClick = [this](QObject *) { ChooseFile(); };
    SetActiveControl(EditURL);
}

// The chosen file is stored with its full path, so the entry does not depend on the folder the
// program is later started from. Cancelling the file dialog leaves the typed text alone.
void TEditDomainDialog::ChooseFile()
{
    TOpenDialog dlg(this);
    dlg.SetFilter(AddAllFilesFilter(AreaFileFilter()));
    dlg.SetInitialDir(QDir::currentPath());
    if (dlg.Execute())
        EditURL->SetText(QFileInfo(dlg.FileName()).absoluteFilePath());
}

bool TEditDomainDialog::CloseQuery()
{
    // The address is checked for OK only; otherwise Cancel could not close the dialog while the
    // field is empty or wrong.
    if (ModalResult() != mrOk)
        return TMDialog::CloseQuery();
    const QString text = EditURL->Text();
    if (text.isEmpty()) {
        Application()->MessageBox(QStringLiteral("Необходимо указать URL файла области"), Application()->Title(), MB_ICONERROR);
        EditURL->setFocus();
        return false;
    }
    const QUrl url(text);
    // Taking the URL's path first drops a query: an address ending in /kolvaren/sklad.dkvn?x=1
    // gives sklad.dkvn. A bare sklad.dkvn parses as a path too and gives the same name; text that
    // is no valid URL is treated as a file path.
    const QString document = QFileInfo(url.isValid() && !url.path().isEmpty() ? url.path() : text).fileName();
    // The extension runs from the last dot: sklad.dkvn gives .dkvn, and sklad.dkvn.gz, with its
    // last dot at index 10, gives .gz. A name without a dot gives an empty extension and is
    // refused. The comparison below is case-sensitive.
    const int dot = document.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot >= 0 ? document.mid(dot) : QString();
    if (ext != kDomainExt && ext != kGzExt) {
        Application()->MessageBox(QStringLiteral("Наименование области указывается с расширением %1 или %2%3").arg(kDomainExt, kDomainExt, kGzExt),
                                  Application()->Title(), MB_ICONERROR);
        EditURL->setFocus();
        return false;
    }
    return TMDialog::CloseQuery();
}

// ---- the list ---------------------------------------------------------------------------------

TDomainsDialog::TDomainsDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("DomainsDialog"));
    SetCaption(QStringLiteral("Подгружаемые области"));
    SetBorderStyle(bsToolWindow);
    SetPosition(poScreenCenter);
    SetClientWidth(600);
    // The button panel of the base dialog takes its height out of the client area, so it is added
    // to the 250 pixels meant for the list.
    SetClientHeight(250 + BPanel->Height());
    Domains = new TDomains(this);

    AddAction = CreateAction(this, QStringLiteral("AddAction"), QString(), nullptr, [this](QObject *) { AddItem(); }, 16,
                             QStringLiteral("Добавить"));
    // Edit and Delete take their enabled state from the selection each time their update handler
    // runs; FillList runs both by hand after rebuilding the rows.
    EditAction = CreateAction(
        this, QStringLiteral("EditAction"), QString(), [this](QObject *) { EditAction->SetEnabled(SelectedIndex() >= 0); },
        [this](QObject *) { EditItem(); }, 11, QStringLiteral("Изменить"));
    DeleteAction = CreateAction(
        this, QStringLiteral("DeleteAction"), QStringLiteral("Удалить"),
        [this](QObject *) { DeleteAction->SetEnabled(SelectedIndex() >= 0); }, [this](QObject *) { DeleteItem(); }, 10,
        QStringLiteral("Удалить"));

    ToolBar = new TMToolBar(this);
    SetupControl(ToolBar, QStringLiteral("ToolBar"), this, alRight);
    ToolBar->SetImages(GetImageList(16));
    ToolBar->AddToolButton(DeleteAction, nullptr, tbsButton);
    ToolBar->AddToolButton(EditAction, nullptr, tbsButton);
    ToolBar->AddToolButton(AddAction, nullptr, tbsButton);

    ListView = new TListView(this);
    SetupControl(ListView, QStringLiteral("ListView"), this, alClient);
    ListView->SetViewStyle(vsReport);
    ListView->SetReadOnly(true);
    ListView->SetRowSelect(true);
    ListView->SetGridLines(true);
    ListView->SetSmallImages(GetImageList(16));
    ListView->AddColumn(QStringLiteral("Расположение"), 550);
    // A double click can arrive with no row selected, so the selection is tested here as well.
    ListView->OnDblClick = [this](QObject *) {
        if (SelectedIndex() >= 0)
            EditItem();
    };
}

// Gives -1 when nothing is selected. The result is used directly as an index into
// Domains->Items(), which holds because FillList adds one row for each item in the same order.
int TDomainsDialog::SelectedIndex() const
{
    TListItem *item = ListView->Selected();
    return item ? ListView->IndexOf(item) : -1;
}

void TDomainsDialog::FillList(int selectIndex)
{
    ListView->ClearItems();
    TDomainItems *items = Domains->Items();
    for (int i = 0; i < items->Count(); ++i) {
        const TDomainItem *d = items->GetItem(i);
        TListItem *item = ListView->AddItem(d->URL());
        item->SetImageIndex(d->Enabled() ? 27 : 26);
        item->setData(0, Qt::UserRole, d->Enabled());
        // addresses the program does not fetch from say so
        if (d->IsRefusedAddress())
            item->setToolTip(0, QStringLiteral("Файл области не загружается: нужен адрес https:// или путь к файлу"));
    }
    // An index outside the list selects nothing, so callers may pass 0 for an empty list, as
    // DeleteItem does after removing the last entry.
    if (items->Count() > 0 && selectIndex >= 0 && selectIndex < items->Count())
        ListView->SetSelected(ListView->Items(selectIndex));
    for (TAction *a : {EditAction, DeleteAction})
        a->Update();
}

bool TDomainsDialog::Execute()
{
    // The user edits this working list, not the one GetDomains() returns, so Cancel has nothing to
    // undo.
    Domains->AssignItems(*GetDomains());
    FillList(0);
    return ShowModal() == mrOk;
}

void TDomainsDialog::AddItem()
{
    // The dialog has this window as owner, but the unique_ptr frees it on return; otherwise each
    // use would leave one more dialog alive until the list window closes.
    std::unique_ptr<TEditDomainDialog> d(kv::Create<TEditDomainDialog>(this));
    d->SetCaption(QStringLiteral("Добавить расположение области"));
    d->OKButton->SetCaption(QStringLiteral("Добавить"));
    d->CheckBox->SetChecked(true);
    if (!d->Execute())
        return;
    // The item is created after the dialog was accepted, so a cancelled dialog leaves no blank
    // entry behind.
    TDomainItem *item = Domains->Items()->Add();
    item->SetURL(d->EditURL->Text());
    item->SetEnabled(d->CheckBox->Checked());
    // Selects the new last row: with three entries before, the count is now 4 and row 3 is
    // selected.
    FillList(Domains->Items()->Count() - 1);
}

void TDomainsDialog::EditItem()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    std::unique_ptr<TEditDomainDialog> d(kv::Create<TEditDomainDialog>(this));
    d->SetCaption(QStringLiteral("Изменить расположение области"));
    d->OKButton->SetCaption(QStringLiteral("Изменить"));
    TDomainItem *item = Domains->Items()->GetItem(index);
    d->CheckBox->SetChecked(item->Enabled());
    d->EditURL->SetText(item->URL());
    if (d->Execute()) {
        item->SetEnabled(d->CheckBox->Checked());
        item->SetURL(d->EditURL->Text());
    }
    // Runs after Cancel too, which just rebuilds the rows and selects the same one again.
    FillList(index);
}

void TDomainsDialog::DeleteItem()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    Domains->Items()->Delete(index);
    FillList(0);
}

bool TDomainsDialog::CloseQuery()
{
    if (ModalResult() == mrOk) {
        // The file is written before the window closes. If that fails, the error is shown and
        // false keeps the dialog open, so the edits are not lost and the user can try again or
        // cancel.
        try {
            WriteDomainsFile(*Domains);
        } catch (const std::exception &e) {
            Application()->ShowException(e);
            return false;
        }
    }
    return TMDialog::CloseQuery();
}

} // namespace kv
