#include "app/DomainListDialog.h"

#include "app/DomainsLink.h"
#include "components/ControlBuilders.h"
#include "components/ToolBar.h"
#include "foundation/Archive.h"
#include "foundation/Serializer.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

namespace kv {

static const QString kDomainExt = QStringLiteral(".dkvn");
static const QString kGzExt = QStringLiteral(".gz");

QString DomainsFilePath() { return QDir::current().filePath(QStringLiteral("Domains.xml")); }

QString DomainsFileText(const QList<TDomainLocation> &items)
{
    QStringList lines;
    lines << QStringLiteral("<TDomains>") << QStringLiteral("\t<Items>");
    for (const TDomainLocation &d : items) {
        lines << QStringLiteral("\t\t<TDomainItem>");
        if (!d.URL.isEmpty())
            lines << QStringLiteral("\t\t\t<URL>%1</URL>").arg(TSerializer::EncodeText(d.URL));
        if (!d.Enabled)
            lines << QStringLiteral("\t\t\t<Enabled>false</Enabled>");
        lines << QStringLiteral("\t\t</TDomainItem>");
    }
    lines << QStringLiteral("\t</Items>") << QStringLiteral("</TDomains>");
    return lines.join(QLatin1Char('\n'));
}

void WriteDomainsFile(const QList<TDomainLocation> &items)
{
    const QString path = DomainsFilePath();
    if (items.isEmpty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw EFileError(QStringLiteral("Невозможно удалить файл \"%1\"").arg(path));
        return;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Невозможно создать файл \"%1\". %2").arg(path, f.errorString()));
    f.write(DomainsFileText(items).toUtf8());
    if (!f.commit())
        throw EFileError(QStringLiteral("Невозможно создать файл \"%1\". %2").arg(path, f.errorString()));
}

QList<TDomainLocation> SharedDomainLocations() { return DomainsLink::Locations(); }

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
                     QStringLiteral("\nПример:\n"
                                    "  http://domains.example.org/kolvaren/sklad.dkvn;\n"
                                    "  http://domains.example.org:8080/kolvaren/sklad.dkvn;\n"
                                    "  ftp://user:password@ftp.example.org:21/kolvaren/sklad.dkvn;\n"
                                    "  /srv/kolvaren/domains/sklad.dkvn;\n"
                                    "  sklad.dkvn;"));
    EditURL->SetShowHint(true);
    FileButton = new TButton(this);
    SetupControl(FileButton, QStringLiteral("FileButton"), this, alNone);
    FileButton->SetBounds(512, 11, 22, 19);
    FileButton->SetCaption(QString());
    if (TCustomImageList *images = GetImageList(16))
        FileButton->setIcon(images->GetIcon(20));
    FileButton->SetHint(QStringLiteral("Выбрать файл области"));
    FileButton->SetShowHint(true);
    FileButton->OnClick = [this](QObject *) { ChooseFile(); };
    SetActiveControl(EditURL);
}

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
    if (ModalResult() != mrOk)
        return TMDialog::CloseQuery();
    const QString text = EditURL->Text();
    if (text.isEmpty()) {
        Application()->MessageBox(QStringLiteral("Необходимо указать URL файла области"), Application()->Title(), MB_ICONERROR);
        EditURL->setFocus();
        return false;
    }
    const QUrl url(text);
    const QString document = QFileInfo(url.isValid() && !url.path().isEmpty() ? url.path() : text).fileName();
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
    SetClientHeight(250 + BPanel->Height());

    AddAction = CreateAction(this, QStringLiteral("AddAction"), QString(), nullptr, [this](QObject *) { AddItem(); }, 16,
                             QStringLiteral("Добавить"));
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
    ListView->OnDblClick = [this](QObject *) {
        if (SelectedIndex() >= 0)
            EditItem();
    };
}

int TDomainsDialog::SelectedIndex() const
{
    TListItem *item = ListView->Selected();
    return item ? ListView->IndexOf(item) : -1;
}

void TDomainsDialog::FillList(int selectIndex)
{
    ListView->ClearItems();
    for (const TDomainLocation &d : Items) {
        TListItem *item = ListView->AddItem(d.URL);
        item->SetImageIndex(d.Enabled ? 27 : 26);
        item->setData(0, Qt::UserRole, d.Enabled);
    }
    if (!Items.isEmpty() && selectIndex >= 0 && selectIndex < Items.size())
        ListView->SetSelected(ListView->Items(selectIndex));
    for (TAction *a : {EditAction, DeleteAction})
        a->Update();
}

bool TDomainsDialog::Execute()
{
    Items = SharedDomainLocations();
    FillList(0);
    return ShowModal() == mrOk;
}

bool TDomainsDialog::RunEdit(TEditDomainDialog *d) { return EditHook ? EditHook(d) : d->Execute(); }

void TDomainsDialog::AddItem()
{
    std::unique_ptr<TEditDomainDialog> d(kv::Create<TEditDomainDialog>(this));
    d->SetCaption(QStringLiteral("Добавить расположение области"));
    d->OKButton->SetCaption(QStringLiteral("Добавить"));
    d->CheckBox->SetChecked(true);
    if (!RunEdit(d.get()))
        return;
    Items.append({d->EditURL->Text(), d->CheckBox->Checked()});
    FillList(int(Items.size()) - 1);
}

void TDomainsDialog::EditItem()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    std::unique_ptr<TEditDomainDialog> d(kv::Create<TEditDomainDialog>(this));
    d->SetCaption(QStringLiteral("Изменить расположение области"));
    d->OKButton->SetCaption(QStringLiteral("Изменить"));
    d->CheckBox->SetChecked(Items[index].Enabled);
    d->EditURL->SetText(Items[index].URL);
    if (RunEdit(d.get())) {
        Items[index].Enabled = d->CheckBox->Checked();
        Items[index].URL = d->EditURL->Text();
    }
    FillList(index);
}

void TDomainsDialog::DeleteItem()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    Items.removeAt(index);
    FillList(0);
}

bool TDomainsDialog::CloseQuery()
{
    if (ModalResult() == mrOk) {
        try {
            WriteDomainsFile(Items);
        } catch (const std::exception &e) {
            Application()->ShowException(e);
            return false;
        }
    }
    return TMDialog::CloseQuery();
}

} // namespace kv
