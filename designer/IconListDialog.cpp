/*
 * Lets the user edit a task's icon lists in two modal dialogs: a small one asks for a new list's
 * name and icon size, the main one works on the lists themselves. Display runs down one chain:
 * FillLists writes the list box, SelectList turns its line into m_current, ShowIcons fills the
 * icon view from that list. A command that changes data re-enters the chain at its own level,
 * FillLists for lists and ShowIcons for icons. The lists stay with the caller of Execute, which
 * hands them over before the commands can work; m_current merely points into them.
 */
#include "designer/IconListDialog.h"

#include "components/BaseControls.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/SpeedButton.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "foundation/Archive.h"
#include "foundation/Save.h"
#include "platform/core/Cursors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ImgList.h"
#include "taskmodel/IconLists.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmap>

namespace kv {

namespace {

// Serves both saving and loading of whole lists; the open dialog adds an entry for all files to
// it, the save dialog does not.
const QString kIconLibraryFilter = QStringLiteral("Icon library (*.ikvn)|*.ikvn");
const QString kIconFileFilter = QStringLiteral("Icon files (*.ico)|*.ico");

} // namespace

// ---- TAddImageListDialog

TAddImageListDialog::TAddImageListDialog(TComponent *owner) : TMDialog(owner)
{
    SetCaption(QStringLiteral("Добавить новый список"));
    SetClientWidth(473);
    SetClientHeight(75);
    auto label = [this](const QString &name, const QString &text, int left, int width) {
        auto *l = SetupControl(new TLabel(this), name, this, alNone);
        l->SetCaption(text);
        l->SetBounds(left, 12, width, l->Height());
        return l;
    };
    auto edit = [this](const QString &name, int left, int width, TBaseEdit::TInputType type, const QString &text) {
        auto *e = SetupControl(new TBaseEdit(this), name, this, alNone);
        e->SetType(type);
        e->SetBounds(left, 8, width, 21);
        e->SetText(text);
        return e;
    };
    LabelName = label(QStringLiteral("LabelName"), QStringLiteral("Наименование"), 8, 90);
    EditName = edit(QStringLiteral("EditName"), 95, 200, TBaseEdit::intText, QString());
    LabelWidth = label(QStringLiteral("LabelWidth"), QStringLiteral("Ширина"), 300, 40);
    EditWidth = edit(QStringLiteral("EditWidth"), 345, 35, TBaseEdit::intInt, QStringLiteral("16"));
    LabelHeight = label(QStringLiteral("LabelHeight"), QStringLiteral("Высота"), 385, 40);
    EditHeight = edit(QStringLiteral("EditHeight"), 430, 35, TBaseEdit::intInt, QStringLiteral("16"));
    // each caption as wide as its text in the dialog's font, its edit after it, the dialog wider if needed
    int x = 8;
    // The three pairs are laid out left to right, x being where the next label starts. With label
    // widths of 90, 40 and 40 the first edit moves from 95 to 103 (8 + 90 + 5), the second to 353
    // and the third to 438, leaving x at 478.
    for (const auto &[l, e] : {std::pair<TLabel *, TBaseEdit *>{LabelName, EditName}, {LabelWidth, EditWidth},
                               {LabelHeight, EditHeight}}) {
        l->SetLeft(x);
        l->SetWidth(std::max(l->Width(), l->sizeHint().width()));
        // The maximum keeps an edit at its preset place when the label is short; it is pushed to
        // the right, not pulled to the left.
        e->SetLeft(std::max(e->Left(), l->Left() + l->Width() + 5));
        x = e->Left() + e->Width() + 5;
    }
    // x already holds a gap of 5 after the last edit, so 3 more gives a right margin of 8, the
    // same as on the left. With x at 478 the client width grows from 473 to 481.
    if (x + 3 > ClientWidth())
        SetClientWidth(x + 3);
    SetActiveControl(EditName);
}

// A true result means the entries have passed CloseQuery, so the caller may convert the sizes
// without checking them again.
bool TAddImageListDialog::Execute() { return ShowModal() == mrOk; }

// Checks the entries only when the dialog is closing with OK; closing it in another way works with
// empty or wrong fields too. A false result keeps the dialog open after the message.
bool TAddImageListDialog::CloseQuery()
{
    if (ModalResult() == mrOk) {
        // Returns false itself, so that a failed check can report and leave CloseQuery in one
        // statement.
        auto refuse = [](const QString &text) {
            Application()->MessageBox(text, QString(), MB_OK | MB_ICONERROR);
            return false;
        };
        if (EditName->Text().trimmed().isEmpty() || EditWidth->Text().trimmed().isEmpty() ||
            EditHeight->Text().trimmed().isEmpty())
            return refuse(QStringLiteral("Введите данные"));
        // The flags tell a number from text that is none or does not fit an int, for which toInt
        // gives 0. The limits are inclusive: 3 and 100 pass, 2 and 101 are refused.
        bool okWidth = false, okHeight = false;
        const int width = EditWidth->Text().trimmed().toInt(&okWidth);
        const int height = EditHeight->Text().trimmed().toInt(&okHeight);
        if (!okWidth || width < 3 || width > 100)
            return refuse(QStringLiteral("Не верно указана ширина, разрешено от 3 до 100"));
        if (!okHeight || height < 3 || height > 100)
            return refuse(QStringLiteral("Не верно указана высота, разрешено от 3 до 100"));
    }
    return TMDialog::CloseQuery();
}

// ---- TTaskImageListDialog

TTaskImageListDialog::TTaskImageListDialog(TComponent *owner) : TPropertiesDialog(owner)
{
    SetName(QStringLiteral("TaskImageListDialog"));
    SetCaption(QStringLiteral("Список иконок"));
    SetBorderStyle(bsSizeToolWin);
    SetPosition(poOwnerFormCenter);

    // Wraps a plain condition and a plain command into an action. The condition is asked again on
    // each update of the action, so the buttons follow the selection without the commands having
    // to enable or disable them.
    auto action = [this](const QString &name, const QString &caption, const QString &hint, int image,
                         std::function<bool()> enabled, std::function<void()> run) {
        TAction *a = CreateAction(
            this, name, caption, [enabled, this, name](QObject *sender) {
                if (auto *act = qobject_cast<TAction *>(sender))
                    act->SetEnabled(enabled());
            },
            [run](QObject *) { run(); }, image, hint);
        return a;
    };
    auto always = [] { return true; };
    // Captures the dialog and not the pointer: m_current is still null while the constructor runs
    // and changes with the selected line.
    auto hasList = [this] { return m_current != nullptr; };
    auto hasIcon = [this] {
        return m_current && m_current->ImageItems()->Count() > 0 && SelectedIcon() >= 0;
    };
    AddListAction = action(QStringLiteral("AddListAction"), QString(), QStringLiteral("Добавить список"), 16, always,
                           [this] { AddList(); });
    DeleteListAction = action(QStringLiteral("DeleteListAction"), QString(), QStringLiteral("Удалить список"), 10,
                              hasList, [this] { DeleteList(); });
    SaveListAction = action(QStringLiteral("SaveListAction"), QString(), QStringLiteral("Сохранить список"), 15,
                            hasList, [this] { SaveList(); });
    OpenListAction = action(QStringLiteral("OpenListAction"), QString(), QStringLiteral("Загрузить список"), 20, always,
                            [this] { LoadList(); });
    // Adding and replacing share LoadIcon: -1 stands for a new icon, a position from 0 up for the
    // one to replace.
    AddIconAction = action(QStringLiteral("AddIconAction"), QStringLiteral("Добавить"), QStringLiteral("Добавить иконку"),
                           16, hasList, [this] { LoadIcon(-1); });
    DeleteIconAction = action(QStringLiteral("DeleteIconAction"), QStringLiteral("Удалить"),
                              QStringLiteral("Удалить иконку"), 10, hasIcon, [this] { DeleteIcon(); });
    ReplaceIconAction = action(QStringLiteral("ReplaceIconAction"), QStringLiteral("Заменить"),
                               QStringLiteral("Заменить иконку"), 11, hasIcon, [this] { LoadIcon(SelectedIcon()); });
    SaveIconAction = action(QStringLiteral("SaveIconAction"), QStringLiteral("Сохранить"),
                            QStringLiteral("Сохранить иконку"), 18, hasIcon, [this] { SaveIcon(); });

    BPanel = SetupControl(new TPanel(this), QStringLiteral("BPanel"), this, alBottom);
    BPanel->SetHeight(36);
    BPanel->SetCaption(QString());
    OKButton = SetupControl(new TMSpeedButton(this), QStringLiteral("OKButton"), BPanel, alNone);
    OKButton->SetBounds(10, 0, 80, 24);
    OKButton->SetCaption(QStringLiteral("ОК"));
    // There is nothing to apply here, as the commands have already changed the caller's lists
    // directly.
    OKButton->OnClick = [this](QObject *) { Close(); };

    LeftPanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("LeftPanel"), this, alLeft);
    LeftPanel->Constraints()->SetMinHeight(100);
    LeftPanel->SetHotSpotVisible(false);
    LeftPanel->SetRealTimeDrag(true);
    LeftPanel->SetSaveIni(true);
    LeftPanel->Load(Width(), Height());
    ListToolBar = CreateSideToolBar(this, QStringLiteral("ListToolBar"), LeftPanel, alLeft);
    for (TAction *a : {AddListAction, DeleteListAction, SaveListAction, OpenListAction})
        ListToolBar->AddToolButton(a, nullptr, tbsButton);
    List = SetupControl(new TListBox(this), QStringLiteral("List"), LeftPanel, alClient);
    List->OnClick = [this](QObject *) { SelectList(); };

    Panel = SetupControl(new TPanel(this), QStringLiteral("Panel"), this, alClient);
    Panel->SetCaption(QString());
    ToolBar = SetupControl(new TMToolBar(this), QStringLiteral("ToolBar"), Panel, alTop);
    ToolBar->SetImages(GetImageList(16));
    ToolBar->SetShowCaptions(true);
    ToolBar->SetList(true);
    for (TAction *a : {AddIconAction, DeleteIconAction, ReplaceIconAction, SaveIconAction}) {
        ToolBar->AddToolButton(a, nullptr, tbsButton);
        ToolBar->AddToolButton(nullptr, nullptr, tbsSeparator);
    }
    ItemListView = CreateListView(Panel, QStringLiteral("ItemListView"), true);
    ItemListView->SetViewStyle(vsIcon);
    ItemListView->SetShowColumnHeaders(false);
    ItemListView->SetSaveIni(false);
    ItemListView->SetCursor(crHandPoint);
    ItemListView->SetHideSelection(false);
    // The size of 16 is just a start; ShowIcons gives the image list the icon size of the selected
    // list.
    m_icons = new TImageList(this, 16);
    ItemListView->SetLargeImages(m_icons);
    ArrangeButton();
}

void TTaskImageListDialog::ArrangeButton() { PlaceDialogButton(BPanel, OKButton); }

void TTaskImageListDialog::Resizing(TWindowState state)
{
    ArrangeButton();
    TPropertiesDialog::Resizing(state);
}

// The ident keeps the folders of icon libraries and of single icons apart. The current directory
// is the answer both when the dialog saves no settings and when no folder has been stored yet.
// Relies on m_saveKey, which Execute sets.
QString TTaskImageListDialog::ReadFolder(const QString &ident)
{
    if (SaveKind() == stNone)
        return QDir::currentPath();
    TSave save(this, SaveKind(), m_saveKey);
    return save.ReadString(ident, QDir::currentPath());
}

// Stores the folder of the chosen file with a closing separator: "/work/icons/a.ico" is kept as
// "/work/icons/" where the separator is a slash. The callers do this before they touch the file,
// so the folder is remembered even if reading or writing then fails.
void TTaskImageListDialog::WriteFolder(const QString &ident, const QString &fileName)
{
    if (SaveKind() == stNone)
        return;
    TSave save(this, SaveKind(), m_saveKey);
    save.WriteString(ident, QFileInfo(fileName).absolutePath() + QDir::separator());
}

// The save key has to be there before a file command asks for its folder, and m_lists before
// FillLists reads it. The lists are not copied, so they must outlive the modal loop.
int TTaskImageListDialog::Execute(TImageListItems *lists)
{
    m_saveKey = GetSaveKey(this);
    m_lists = lists;
    FillLists(0);
    SetActiveControl(List);
    return ShowModal();
}

// Rebuilds the box in the order of the collection, so that a line number is also the position of
// its list; SelectList depends on this. Without lists the box stays empty.
void TTaskImageListDialog::FillLists(int index)
{
    List->Items()->Clear();
    for (int i = 0; m_lists && i < m_lists->Count(); ++i) {
        const TImageListItem *list = m_lists->GetItem(i);
        // List 3 of 16 by 16 icons named Tools reads "3 - (16x16) Tools". The name is put in last,
        // so a "%1" inside it is not taken for a place to fill.
        List->Items()->Add(QStringLiteral("%1 - (%2x%3) %4").arg(list->ID()).arg(list->Width()).arg(list->Height()).arg(list->Name()));
    }
    // The count is checked first because with an empty box the upper bound would be -1, below the
    // lower one, which std::clamp does not allow.
    if (List->Count() > 0)
        List->SetItemIndex(std::clamp(index, 0, List->Count() - 1));
    // Called directly rather than left to a click, so that m_current is renewed, or set to null,
    // after a rebuild as well.
    SelectList();
}

// A line outside the collection, or none at all, gives a null m_current; ShowIcons then leaves the
// view empty and the actions that need a list become disabled.
void TTaskImageListDialog::SelectList()
{
    const int line = List->ItemIndex();
    m_current = (m_lists && List->Count() > 0 && line >= 0 && line < m_lists->Count()) ? m_lists->GetItem(line) : nullptr;
    ShowIcons(0);
}

// The position in the view is also the position in the list, because ShowIcons adds the items in
// the order of the images.
int TTaskImageListDialog::SelectedIcon() const
{
    TListItem *item = ItemListView ? ItemListView->Selected() : nullptr;
    return item ? ItemListView->IndexOf(item) : -1;
}

// Empties the view and the image list first, so nothing of the previous list remains when there is
// no current one. The index is the icon to select afterwards and may lie out of range, since it is
// clamped.
void TTaskImageListDialog::ShowIcons(int index)
{
    ItemListView->ClearItems();
    m_icons->Clear();
    if (!m_current)
        return;
    m_current->UpdateImages();
    const TIconImages &images = m_current->Images();
    // One image list serves icon lists of different sizes, so it takes on the current size while
    // it is still empty.
    m_icons->SetWidth(images.Width);
    m_icons->SetHeight(images.Height);
    for (const QImage &image : images.Images)
        m_icons->Add(QPixmap::fromImage(image));
    ItemListView->SetLargeImages(m_icons);
    for (int i = 0; i < images.Images.size(); ++i) {
        TListItem *item = ItemListView->AddItem(QStringLiteral("<%1>").arg(i));
        item->SetImageIndex(i);
    }
    if (ItemListView->ItemCount() > 0)
        ItemListView->SetSelected(ItemListView->Items(std::clamp(index, 0, ItemListView->ItemCount() - 1)));
}

void TTaskImageListDialog::AddList()
{
    TAddImageListDialog dialog(this);
    if (!dialog.Execute())
        return;
    // The texts are read while the dialog object still exists. The conversions need no check,
    // since CloseQuery has held both sizes to 3 to 100.
    m_lists->AddList(dialog.EditName->Text(), dialog.EditWidth->Text().trimmed().toInt(),
                     dialog.EditHeight->Text().trimmed().toInt());
    FillLists(m_lists->Count() - 1);
}

void TTaskImageListDialog::DeleteList()
{
    if (!m_current)
        return;
    const int line = List->ItemIndex();
    const int next = line + 1 < List->Count() ? line : line - 1;
    // The question comes up only when icons would be lost; an empty list goes at once.
    if (m_current->ImageItems()->Count() > 0 &&
        Application()->MessageBox(QStringLiteral("В списке находятся иконки, удалить список с иконками"), QString(),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_lists->DeleteList(m_current);
    // The pointer must not outlive its list; FillLists picks the new current one through
    // SelectList.
    m_current = nullptr;
    FillLists(next);
}

void TTaskImageListDialog::SaveList()
{
    if (!m_current)
        return;
    TSaveDialog dialog(this);
    dialog.SetFilter(kIconLibraryFilter);
    // The dialog asks about an existing file itself, so SaveToFile can follow without a check of
    // its own.
    dialog.SetOptions(dialog.Options() | ofOverwritePrompt);
    dialog.SetDefaultExt(QStringLiteral("ikvn"));
    dialog.SetFileName(QStringLiteral("(%1x%2) %3.ikvn").arg(m_current->Height()).arg(m_current->Width()).arg(m_current->Name()));
    dialog.SetInitialDir(ReadFolder(QStringLiteral("PathIconLibrary")));
    if (!dialog.Execute())
        return;
    WriteFolder(QStringLiteral("PathIconLibrary"), dialog.FileName());
    m_current->SaveToFile(dialog.FileName());
}

void TTaskImageListDialog::LoadList()
{
    TOpenDialog dialog(this);
    dialog.SetFilter(AddAllFilesFilter(kIconLibraryFilter));
    dialog.SetInitialDir(ReadFolder(QStringLiteral("PathIconLibrary")));
    if (!dialog.Execute())
        return;
    WriteFolder(QStringLiteral("PathIconLibrary"), dialog.FileName());
    // the file is read whole into a list of its own: a damaged one adds no list
    TImageListItems scratch;
    TImageListItem *read = scratch.Add();
    read->LoadFromFile(dialog.FileName());
    TImageListItem *added = m_lists->AddList(read->Name(), read->Width(), read->Height());
    // The icon data is taken over item by item, because the scratch collection and its items end
    // with this method.
    for (int i = 0; i < read->ImageItems()->Count(); ++i)
        added->ImageItems()->Add()->SetData(read->ImageItems()->GetItem(i)->Data());
    // The icons were put into the items directly, so the list is told of the change here, before
    // FillLists shows it.
    added->DoChange();
    FillLists(m_lists->Count() - 1);
}

void TTaskImageListDialog::LoadIcon(int index)
{
    if (!m_current)
        return;
    TOpenDialog dialog(this);
    dialog.SetFilter(AddAllFilesFilter(kIconFileFilter));
    dialog.SetInitialDir(ReadFolder(QStringLiteral("PathIconFiles")));
    if (!dialog.Execute())
        return;
    WriteFolder(QStringLiteral("PathIconFiles"), dialog.FileName());
    // The view is rebuilt only if the file was taken; the selection then goes to the first icon,
    // after a replacement too.
    if (m_current->AddIconFile(dialog.FileName(), index))
        ShowIcons(0);
}

void TTaskImageListDialog::DeleteIcon()
{
    const int position = SelectedIcon();
    if (!m_current || position < 0)
        return;
    if (Application()->MessageBox(QStringLiteral("Удалить иконку № %1").arg(position), QString(),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Worked out before the deletion, while the view still has the old count. Of five icons,
    // deleting 4 selects 3, and deleting 2 selects 2, the icon that moved up.
    const bool last = position == ItemListView->ItemCount() - 1;
    m_current->DeleteIcon(position);
    ShowIcons(last ? position - 1 : position);
}

void TTaskImageListDialog::SaveIcon()
{
    const int position = SelectedIcon();
    if (!m_current || position < 0)
        return;
    TSaveDialog dialog(this);
    dialog.SetFilter(kIconFileFilter);
    dialog.SetOptions(dialog.Options() | ofOverwritePrompt);
    dialog.SetDefaultExt(QStringLiteral("ico"));
    dialog.SetFileName(QStringLiteral("icon_%1.ico").arg(position));
    dialog.SetInitialDir(ReadFolder(QStringLiteral("PathIconFiles")));
    if (!dialog.Execute())
        return;
    WriteFolder(QStringLiteral("PathIconFiles"), dialog.FileName());
    m_current->SaveIconToFile(dialog.FileName(), position);
}

} // namespace kv
