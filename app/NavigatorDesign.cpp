// The navigator's design commands: creating, copying, deleting, renaming, hiding, moving and
// searching nodes of kv.list, their icons, and exchange files. Every command that writes runs in a
// transaction guard on the host's session and checks the modify right itself first.
#include "app/Navigator.h"
#include "app/ImportQuestions.h"

#include "runner/UnsavedWork.h"
#include "components/CodeDialogs.h"
#include "components/ControlBuilders.h"
#include "components/SmallPieces.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "foundation/Archive.h"
#include "foundation/Host.h"
#include "foundation/OracleQuery.h"
#include "foundation/PkgUtl.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbSession.h"
#include "platform/db/TOCommit.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"
#include "taskmodel/Exchange.h"

#include <QDir>
#include <QFileInfo>

namespace kv {

namespace {
// Reads the row key out of a tree node's data; it has to match KeyData in the navigator's main
// source, which packs it.
int DesignRowKey(void *data) { return int(reinterpret_cast<quintptr>(data)); }

// Runs one statement with its named integer parameters bound. It does not commit: the caller's
// TOCommit guard decides whether the change stays.
void DesignRun(TDbSession *session, const QString &sql, const QList<std::pair<QString, QVariant>> &ints)
{
    TOQuery q(sql, session);
    for (const auto &[name, value] : ints)
        q.DeclareAndSet(name, otInteger, value);
    q.GetQuery()->Execute();
}

// Returns the first column of the first row as an integer, or 0 when there is no row. It serves
// plain values as well as counts: HideNode reads the hide column with it.
int DesignCount(TDbSession *session, const QString &sql, const QList<std::pair<QString, QVariant>> &ints)
{
    TOQuery q(sql, session);
    for (const auto &[name, value] : ints)
        q.DeclareAndSet(name, otInteger, value);
    q.GetQuery()->Execute();
    return q.GetQuery()->Eof() ? 0 : int(q.GetQuery()->FieldAsInteger(0));
}

// The dialog freed however the command ends.
template <class D>
struct TOwned {
    // Holds the one pointer that the destructor frees. A copy of the holder would free the dialog
    // twice, so it is built in place and not passed on.
    D *Dialog;
    ~TOwned() { Free(Dialog); }
    D *operator->() const { return Dialog; }
};
} // namespace

// Builds the actions, menus and tool bars once; a later Load finds DesignToolBar set and returns.
// The tool bar is assigned after all the actions are made, so UpdateDesignActions can take a
// non-null DesignToolBar as proof that the actions exist.
void TTaskTreeFrame::CreateDesignCommands()
{
    if (DesignToolBar)
        return;
    auto make = [this](TAction *&slot, const char *name, const char *caption, int image, const char *hint,
                       std::function<void()> run) {
        // Two callbacks go in: the first recomputes the states of all design commands, the second
        // runs this one. The slot is a reference to the member pointer, so the action is stored in
        // the frame and also listed in DesignActions.
        slot = CreateAction(this, QLatin1String(name), QString::fromUtf8(caption), [this](QObject *) { UpdateDesignActions(); },
                            [run = std::move(run)](QObject *) { run(); }, image, QString::fromUtf8(hint));
        DesignActions << slot;
    };
    // The numbers given to CreateNode are the FType values of the new row: 1 for a domain, 2 for a
    // folder, 3 for a task.
    make(CreateDomainAction, "CreateDomainAction", "Область", 228, "", [this] { CreateNode(1); });
    make(CreateFolderAction, "CreateFolderAction", "Папку", 20, "", [this] { CreateNode(2); });
    make(CreateTaskAction, "CreateTaskAction", "Задачу", 226, "", [this] { CreateNode(3); });
    make(DeleteAction, "DeleteAction", "", 10, "", [this] { DeleteNode(); });
    make(RenameAction, "RenameAction", "Переименовать", 175, "", [this] { RenameNode(); });
    make(EditAction, "EditAction", "", 227, "Изменить задачу", [this] { EditTask(); });
    make(HideAction, "HideAction", "Сделать невидимым", 258, "Сделать невидимым", [this] { HideNode(); });
    // Direction 1 moves up and 2 moves down; MoveNode hands the number on to SwapSortNum.
    make(UpMoveAction, "UpMoveAction", "Переместить вверх", 3, "Переместить вверх", [this] { MoveNode(1); });
    make(DownMoveAction, "DownMoveAction", "Переместить вниз", 4, "Переместить вниз", [this] { MoveNode(2); });
    // The name "VisibleID", like "VisibleICon" below, has to match the one Load reads, or the
    // switch would not be restored next time.
    make(VisibleIDAction, "VisibleIDAction", "Показать идентификатор задачи [ID/TAG_ID]", -1, "",
         [this] { ToggleSwitch(VisibleIDAction, QStringLiteral("VisibleID")); });
    make(ListIconAction, "ListIconAction", "", 34, "Список иконок", [this] { ChooseIcon(); });
    make(IConAction, "IConAction", "Иконки", -1, "", [this] { ToggleSwitch(IConAction, QStringLiteral("VisibleICon")); });
    make(SearchIDAction, "SearchIDAction", "Идентификатор ID", 42, "", [this] { SearchNode(false); });
    make(SearchTAGAction, "SearchTAGAction", "Идентификатор TAG_ID", 42, "", [this] { SearchNode(true); });
    make(CopyAction, "CopyAction", "", 15, "Создать копию задачи", [this] { CopyTask(); });
    make(SaveToFileAction, "SaveToFileAction", "", 18, "", [this] { SaveToFile(); });
    make(LoadFromFileAction, "LoadFromFileAction", "", 19, "Загрузить", [this] { LoadFromFile(); });
    make(RunAction, "RunAction", "", 128, "Загрузить задачу при выборе", [this] { ToggleRun(); });

    auto *popup = new TPopupMenu(this);
    popup->SetName(QStringLiteral("TreePopupMenu"));
    AddMenuItem(popup, RenameAction);
    AddMenuItem(popup, nullptr);
    AddMenuItem(popup, VisibleIDAction);
    AddMenuItem(popup, HideAction);
    if (TreeView)
        TreeView->SetPopupMenu(popup);

    DesignToolBar = SetupControl(new TMToolBar(this), QStringLiteral("ToolBar"), this, alTop);
    DesignToolBar->SetImages(GetImageList(16));
    DesignToolBar->AddToolButton(RunAction, nullptr, tbsCheck);
    auto *searchMenu = new TPopupMenu(this);
    AddMenuItem(searchMenu, SearchIDAction);
    AddMenuItem(searchMenu, SearchTAGAction);
    DesignToolBar->AddToolButton(QStringLiteral("Поиск задачи"), 120, searchMenu, tbsDropDown);
    DesignToolBar->AddToolButton(DeleteAction, nullptr, tbsButton);
    DesignToolBar->AddToolButton(EditAction, nullptr, tbsButton);
    auto *createMenu = new TPopupMenu(this);
    AddMenuItem(createMenu, CreateDomainAction);
    AddMenuItem(createMenu, CreateFolderAction);
    AddMenuItem(createMenu, CreateTaskAction);
    DesignToolBar->AddToolButton(QStringLiteral("Создать"), 16, createMenu, tbsDropDown);
    auto *iconMenu = new TPopupMenu(this);
    AddMenuItem(iconMenu, IConAction);
    DesignToolBar->AddToolButton(ListIconAction, iconMenu, tbsDropDown);

    LeftToolBar = CreateSideToolBar(this, QStringLiteral("LeftToolBar"), this, alLeft);
    for (TAction *a : {CopyAction, SaveToFileAction, LoadFromFileAction, DownMoveAction, UpMoveAction})
        LeftToolBar->AddToolButton(a, nullptr, tbsButton);
}

bool TTaskTreeFrame::CanModify() const
{
    // The order matters: the host and its session are tested before they are used, and the right
    // itself is asked for last.
    return Host && Host->Session() && Host->SchemaUserID() != 0 && CanModifyUsers(*Host);
}

// Commands call this although their actions are disabled without the right, since the enabled
// state dates from the last UpdateDesignActions. It tells the user why nothing happens.
bool TTaskTreeFrame::CheckModify() const
{
    if (CanModify())
        return true;
    NotifyError(QStringLiteral("Нет права на изменение задач"));
    return false;
}

bool TTaskTreeFrame::SettleBeforeDesign() const
{
    // Without a designer handler there is nothing to settle and the command may go on. The kv::
    // prefix is needed: inside the class the bare name means this method, which takes no session.
    return !OnDesignTask || !Host || kv::SettleBeforeDesign(Host->Session());
}

// Finds the selected row among the current ones; null means nothing is selected or the row is no
// longer loaded. The pointer leads into m_rows and dies with the next load, so commands copy the
// row or its ID before they reload.
const TTreeTask *TTaskTreeFrame::Selection() const
{
    if (m_selected.ID.isEmpty())
        return nullptr;
    for (const auto &[key, row] : m_rows)
        if (row.ID == m_selected.ID)
            return &row;
    return nullptr;
}

// The words are in the accusative, to follow a verb as in "Удалить задачу". Whatever is neither a
// domain nor a task counts as a folder.
QString TTaskTreeFrame::KindWord(const TTreeTask &row) const
{
    return row.FType == 1 ? QStringLiteral("область") : row.FType == 3 ? QStringLiteral("задачу") : QStringLiteral("папку");
}

// Walks the rows in key order and looks only at those with the same parent. For siblings A, B, C:
// asked for one before B, it has met A and returns true; asked for one after C, it finds C last
// and returns false. A row that is not in the map gives false when the next sibling is asked for
// and nothing matched.
bool TTaskTreeFrame::HasSibling(const TTreeTask &row, bool previous) const
{
    bool seen = false, before = false;
    for (const auto &[key, r] : m_rows) {
        if (r.FK_ID != row.FK_ID)
            continue;
        if (r.ID == row.ID) {
            seen = true;
            if (previous)
                return before;
            continue;
        }
        if (seen)
            return true;
        before = true;
    }
    return false;
}

void TTaskTreeFrame::UpdateDesignActions()
{
    // LoadRows and Fire can lead here; without the tool bar the actions do not exist yet and there
    // is nothing to update.
    if (!DesignToolBar)
        return;
    const bool modify = CanModify();
    const bool loaded = !m_rows.empty();
    const TTreeTask *node = Selection();
    const bool task = loaded && node && node->FType == 3;
    const bool domain = node && node->FType == 1;
    CreateDomainAction->SetEnabled(modify);
    CreateFolderAction->SetEnabled(modify && loaded);
    CreateTaskAction->SetEnabled(modify && loaded);
    DeleteAction->SetEnabled(modify && loaded && node);
    DeleteAction->SetHint(loaded && node ? QStringLiteral("Удалить %1").arg(KindWord(*node)) : QString());
    // Folders and tasks can be renamed freely, a domain only with a TagID above 10000: 10000
    // itself leaves the command disabled, 10001 enables it.
    RenameAction->SetEnabled(modify && loaded && node && (!domain || node->TagID > 10000));
    if (node)
        RenameAction->SetCaption(QStringLiteral("Переименовать %1").arg(KindWord(*node)));
    EditAction->SetEnabled(modify && task && bool(OnDesignTask));
    HideAction->SetEnabled(modify && loaded && node && !domain);
    // Caption, hint and picture name the effect of the next click, so a hidden row offers to be
    // made visible.
    const QString hide = node && node->Hide ? QStringLiteral("Сделать видимым") : QStringLiteral("Сделать невидимым");
    HideAction->SetCaption(hide);
    HideAction->SetHint(hide);
    HideAction->SetImageIndex(node && node->Hide ? 257 : 258);
    // A row that is first or last among its siblings has nothing to change places with in that
    // direction.
    UpMoveAction->SetEnabled(modify && node && HasSibling(*node, true));
    DownMoveAction->SetEnabled(modify && node && HasSibling(*node, false));
    ListIconAction->SetEnabled(modify && loaded && node);
    CopyAction->SetEnabled(modify && task);
    SaveToFileAction->SetEnabled(modify && loaded && node && (domain || task));
    // Read after SetEnabled above: a disabled command has no hint, and an enabled one has a domain
    // or a task selected, so two texts are enough.
    SaveToFileAction->SetHint(!SaveToFileAction->Enabled() ? QString()
                              : domain                      ? QStringLiteral("Сохранить область")
                                                            : QStringLiteral("Сохранить задачу"));
    LoadFromFileAction->SetEnabled(modify);
    // These commands search or change what is displayed and write nothing to the tree, so they
    // need no modify right.
    for (TAction *a : {VisibleIDAction, IConAction, SearchIDAction, SearchTAGAction, RunAction})
        a->SetEnabled(true);
}

void TTaskTreeFrame::CreateNode(int ftype)
{
    if (!CheckModify())
        return;
    // Both arrays are indexed by ftype, with an empty entry at 0 so that 1, 2 and 3 fit directly.
    static const char *names[] = {"", "CrtDomainDialog", "CrtFolderDialog", "CrtTaskDialog"};
    static const char *captions[] = {"", "Создать область", "Создать папку", "Создать новую задачу"};
    // Only a new task goes on to the designer, so domains and folders skip this question. It is
    // asked before the dialog, and a user who stays loses no typed name.
    if (ftype == 3 && !SettleBeforeDesign())
        return;
    TOwned<TCreateDialog> d{new TCreateDialog(this, QString::fromUtf8(captions[ftype]), QLatin1String(names[ftype]))};
    const TTreeTask *node = Selection();
    // The check box is offered just when a folder is created with a folder selected; it asks
    // whether the new one goes inside.
    const bool nestedBox = ftype == 2 && node && node->FType == 2;
    if (!d->Execute(nestedBox))
        return;
    TDbSession *session = Host->Session();
    // Opened after the dialog, so the transaction covers only the writing. Leaving without Commit,
    // by a return or an exception, undoes the insert.
    TOCommit guard(session);
    QString parent;
    int domainTag = 0;
    // A new domain keeps an empty parent and tag 0. Otherwise the parent starts as the domain of
    // the selection: with folder 20 of domain 5 selected, a folder goes under 5, or under 20 if
    // the box is checked, and a task goes under 20. With a task selected, a new task goes directly
    // under domain 5.
    if (ftype != 1) {
        const TTreeTask domain = node ? GetDomain(node->ID) : TTreeTask{};
        domainTag = domain.TagID;
        parent = domain.ID;
        if (ftype == 2 && nestedBox && d->CheckBox->Checked())
            parent = node->ID;
        if (ftype == 3 && node && node->FType != 3)
            parent = node->ID;
    }
    const QString id = InsertTreeNode(d->Edit->Text(), ftype, parent, session, 0, domainTag, Host->DesignMode());
    if (ftype == 3 && OnDesignTask) {
        TTreeTask made;
        made.Source = 1;
        made.ID = id;
        made.FK_ID = parent;
        made.FType = 3;
        made.Name = d->Edit->Text();
        // The row is inserted already when the designer opens, because the designer is given its
        // ID; a task the user does not save is therefore rolled back.
        if (!OnDesignTask(made, true))
            return; // the guard takes the new row back
    }
    // Committed before the reload, so the navigators show a row that is already kept, and an error
    // while reloading cannot undo it.
    guard.Commit();
    TreeWritten(id);
}

void TTaskTreeFrame::EditTask()
{
    const TTreeTask *node = Selection();
    if (!node || node->FType != 3 || !OnDesignTask || !CheckModify())
        return;
    // A copy, because the rows may be read again, and the pointer lost, while the user answers or
    // works in the designer.
    const TTreeTask row = *node;
    // Earlier pending work is settled before the guard opens, so it is not mixed with what the
    // designer writes.
    if (!SettleBeforeDesign())
        return;
    TOCommit guard(Host->Session());
    if (!OnDesignTask(row, false))
        return;
    guard.Commit();
    TreeWritten(row.ID);
}

void TTaskTreeFrame::CopyTask()
{
    const TTreeTask *node = Selection();
    if (!node || node->FType != 3 || !CheckModify())
        return;
    const TTreeTask source = *node;
    if (!SettleBeforeDesign())
        return;
    TOwned<TCreateDialog> d{new TCreateDialog(this, QStringLiteral("Создать копию задачи"), QStringLiteral("CrtTaskDialog"))};
    d->Edit->SetText(source.Name);
    if (!d->Execute(false))
        return;
    TDbSession *session = Host->Session();
    TOCommit guard(session);
    // The new task is placed beside its source with the same script and the name typed in the
    // dialog. The source's ID comes from the copied row, not from the selection, which may have
    // changed meanwhile.
    const QString id = InsertTaskBeside(source.ID, d->Edit->Text(), LoadTaskScript(source.ID, session), session, Host->DesignMode());
    if (OnDesignTask) {
        TTreeTask copy = source;
        copy.ID = id;
        copy.Name = d->Edit->Text();
        // Refusing in the designer drops the copy as well, since the guard has not been committed.
        // Without a designer handler the copy is kept as inserted.
        if (!OnDesignTask(copy, false))
            return;
    }
    guard.Commit();
    TreeWritten(id);
}

// Deletes the selected row with all loaded rows below it and their rights, in one transaction,
// after one question or two. The node above it in the tree is selected afterwards.
void TTaskTreeFrame::DeleteNode()
{
    const TTreeTask *node = Selection();
    if (!node || !CheckModify())
        return;
    const TTreeTask row = *node;
    QString before;
    // Remembers the ID of the node just before the deleted one in tree order: with 5, 20, 30 from
    // top to bottom, deleting 30 leaves 20. If the first node goes, the ID stays empty and
    // SelectNode falls back to the first remaining row.
    if (TreeView)
        for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext()) {
            const TTreeTask *r = RowOf(DesignRowKey(n->Data()));
            if (r && r->ID == row.ID)
                break;
            before = r ? r->ID : QString();
        }
    const QString caption = QStringLiteral("Внимание");
    // No is the default answer, so pressing Enter by habit deletes nothing.
    if (HostMessageBox(Host, QStringLiteral("Удалить %1 <%2>").arg(KindWord(row), row.Name), caption, TBoxIcon::Question,
                       TBoxButtons::YesNo, mrNo) != mrYes)
        return;
    // Asked only if the row has children, as they are deleted along with it.
    if (HasChildRows(row.ID) &&
        HostMessageBox(Host,
                       QStringLiteral("%1 <%2> имеет вложения, удалить с вложениями")
                           .arg(row.FType == 1 ? QStringLiteral("Область") : QStringLiteral("Папка"), row.Name),
                       caption, TBoxIcon::Question, TBoxButtons::YesNo, mrNo) != mrYes)
        return;
    TDbSession *session = Host->Session();
    TOCommit guard(session);
    // Rights are stored per tag and domain tag. The domain is worked out once for the whole
    // branch, since all rows below belong to the same one.
    const int domainTag = row.FType == 1 ? row.TagID : GetDomain(row.ID).TagID;
    // children before their parent, in key order; the rights of every row go with it
    std::function<void(const TTreeTask &)> remove = [&](const TTreeTask &r) {
        // m_rows is not touched during the deletion, only the database is, so the nested loops can
        // walk it; it is refreshed by TreeWritten at the end.
        for (const auto &[key, child] : m_rows)
            if (child.FK_ID == r.ID)
                remove(child);
        DesignRun(session, QStringLiteral("delete from kv.list where id = :ID"), {{QStringLiteral("ID"), r.ID.toLongLong()}});
        // Both tags are needed: the tag alone would also match rights recorded for the same tag in
        // another domain.
        const QList<std::pair<QString, QVariant>> rights = {{QStringLiteral("TAG_ID"), r.TagID},
                                                            {QStringLiteral("DOMAIN_TAG_ID"), domainTag}};
        // writing rights takes the administrator role: only rows that exist are removed
        if (DesignCount(session,
                  QStringLiteral("select count(*) from kv.privilege where tag_id = :TAG_ID and domain_tag_id = :DOMAIN_TAG_ID"),
                  rights) > 0)
            DesignRun(session, QStringLiteral("delete from kv.privilege where tag_id = :TAG_ID and domain_tag_id = :DOMAIN_TAG_ID"),
                rights);
    };
    // All deletes share the guard. If one throws, Commit is not reached and the whole branch
    // stays.
    remove(row);
    guard.Commit();
    TreeWritten(before);
}

void TTaskTreeFrame::RenameNode()
{
    const TTreeTask *node = Selection();
    if (!node || !CheckModify())
        return;
    const QString id = node->ID;
    // The guard is opened before the dialog because the dialog writes the new name itself; when it
    // returns false, nothing is committed or reloaded.
    TOCommit guard(Host->Session());
    if (!RenameRowDialog(this, Host->Session(), QStringLiteral("kv.list"), QStringLiteral("NAME"), id))
        return;
    guard.Commit();
    TreeWritten(id);
}

void TTaskTreeFrame::HideNode()
{
    const TTreeTask *node = Selection();
    // Domains cannot be hidden; UpdateDesignActions disables the command for them by the same
    // rule.
    if (!node || node->FType == 1 || !CheckModify())
        return;
    const QString id = node->ID;
    TDbSession *session = Host->Session();
    TOCommit guard(session);
    const QList<std::pair<QString, QVariant>> key = {{QStringLiteral("ID"), id.toLongLong()}};
    // The state comes from the table, not from the loaded row, which may be out of date. The
    // update then flips it: 0 becomes 1, and another value becomes 0.
    const int hidden = DesignCount(session, QStringLiteral("select hide from kv.list where id = :ID"), key);
    DesignRun(session, QStringLiteral("update kv.list set hide = :HIDE where id = :ID"),
        {{QStringLiteral("HIDE"), hidden == 0 ? 1 : 0}, {QStringLiteral("ID"), id.toLongLong()}});
    guard.Commit();
    TreeWritten(id);
}

void TTaskTreeFrame::MoveNode(int direction)
{
    const TTreeTask *node = Selection();
    if (!node || !CheckModify())
        return;
    const TTreeTask row = *node;
    TDbSession *session = Host->Session();
    TOCommit guard(session);
    // The extra condition keeps the swap among siblings. For FK_ID "20" it reads "and nvl(fk_id,0)
    // = 20"; an empty FK_ID converts to 0, which matches top-level rows through nvl. On false
    // nothing is committed and the view stays.
    if (!SwapSortNum(session, row.SortNum, QStringLiteral("kv.list"), QStringLiteral("sort_num"),
                     QStringLiteral("and nvl(fk_id,0) = %1").arg(row.FK_ID.toLongLong()), direction))
        return;
    guard.Commit();
    TreeWritten(row.ID);
}

void TTaskTreeFrame::ChooseIcon()
{
    const TTreeTask *node = Selection();
    if (!node || !CheckModify())
        return;
    const QString id = node->ID;
    TOwned<TListIConDialog> d{new TListIConDialog(this)};
    const int index = d->Execute();
    // -2 ends the command without writing. Other results are stored as they are, negative ones
    // included.
    if (index == -2)
        return;
    TDbSession *session = Host->Session();
    TOCommit guard(session);
    DesignRun(session, QStringLiteral("update kv.list set icon_index = :ICON_INDEX where id = :ID"),
        {{QStringLiteral("ICON_INDEX"), index}, {QStringLiteral("ID"), id.toLongLong()}});
    guard.Commit();
    TreeWritten(id);
}

// Flips a display switch, stores it under ident and reloads. The reload is needed because captions
// are composed in AddChildren and Icons is passed to the row loading; it also reports the
// selection again.
void TTaskTreeFrame::ToggleSwitch(TAction *action, const QString &ident)
{
    action->SetChecked(!action->Checked());
    TSave save(this, m_saveType, m_saveKey);
    save.WriteBool(ident, action->Checked());
    // Set before Reload, since LoadRows reads this field and not the action.
    if (action == IConAction)
        Icons = action->Checked();
    Reload(m_selected.ID);
}

void TTaskTreeFrame::ToggleRun()
{
    RunAction->SetChecked(!RunAction->Checked());
    RunAction->SetImageIndex(RunAction->Checked() ? 133 : 128);
    // Later selections carry this type to the handler. The call below reports the current row at
    // once, so the new setting takes effect without another click.
    m_changeType = RunAction->Checked() ? tctOpen : tctNone;
    if (OnTreeChange)
        OnTreeChange(this, m_selected, m_changeType);
}

void TTaskTreeFrame::SearchNode(bool byTag)
{
    // The creation dialog is reused for searching: its label, edit and check box get new texts and
    // positions, and the edit takes unsigned integers.
    TOwned<TCreateDialog> d{new TCreateDialog(this, QStringLiteral("Поиск"),
                                              byTag ? QStringLiteral("SearchTAGDialog") : QStringLiteral("SearchIDDialog"))};
    d->Label->SetCaption(byTag ? QStringLiteral("Введите TAG_ID задачи") : QStringLiteral("Введите ID задачи"));
    d->Label->SetWidth(byTag ? 130 : 100);
    d->Edit->SetLeft(byTag ? 140 : 110);
    d->Edit->SetWidth(byTag ? 140 : 170);
    d->Edit->SetType(TBaseEdit::intUnsigned);
    d->CheckBox->SetCaption(QStringLiteral("Открыть найденную задачу"));
    d->CheckBox->SetLeft(290);
    d->CheckBox->SetWidth(170);
    if (!d->Execute(true))
        return;
    // Going through a number evens out the spelling: "007" becomes "7" and matches ID "7". Empty
    // text becomes "0".
    const QString wanted = QString::number(d->Edit->Text().toLongLong());
    // The first match in key order is taken, so of several rows with the same TagID the earliest
    // one is selected. Without a match the selection stays and no message appears.
    for (const auto &[key, row] : m_rows)
        if ((byTag ? QString::number(row.TagID) : row.ID) == wanted) {
            // tctLoad applies to this one selection: SelectNode reports the row with the current
            // m_changeType, and the former type is put back right after.
            const TTreeChangeType was = m_changeType;
            if (d->CheckBox->Checked())
                m_changeType = tctLoad;
            SelectNode(row.ID);
            m_changeType = was;
            return;
        }
}

void TTaskTreeFrame::SaveToFile()
{
    const TTreeTask *node = Selection();
    // Folders cannot be exported, only domains and tasks. The modify right is required although
    // the tree is not changed.
    if (!node || (node->FType != 1 && node->FType != 3) || !CheckModify())
        return;
    const TTreeTask row = *node;
    TSave save(this, m_saveType, m_saveKey);
    TSaveDialog dlg(this);
    const bool domain = row.FType == 1;
    // The filter and default extension follow the kind of row, so a name typed without an
    // extension gets the right one.
    dlg.SetFilter(domain ? AreaFileFilter() : TaskFileFilter());
    dlg.SetDefaultExt(domain ? QStringLiteral("dkvn") : QStringLiteral("tkvn"));
    dlg.SetOptions(dlg.Options() | DialogEnums::ofOverwritePrompt);
    // A slash in the name would be taken for a folder separator: "A/B" is suggested as "A_B".
    dlg.SetFileName(QString(row.Name).replace(QLatin1Char('/'), QLatin1Char('_')));
    dlg.SetInitialDir(save.ReadString(QStringLiteral("PathSaveFile"), QDir::currentPath()));
    if (!dlg.Execute())
        return;
    // The folder is remembered before the export, so it is offered next time even if the export
    // fails.
    save.WriteString(QStringLiteral("PathSaveFile"), QFileInfo(dlg.FileName()).absolutePath());
    // The second filter entry passes 1 to the export, and the others pass 0; the order of entries
    // in both filters therefore matters here.
    ExportTreeItem(row.ID.toInt(), dlg.FileName(), Host->Session(), dlg.FilterIndex() == 2 ? 1 : 0);
}

void TTaskTreeFrame::LoadFromFile()
{
    if (!CheckModify())
        return;
    TSave save(this, m_saveType, m_saveKey);
    TOpenDialog dlg(this);
    dlg.SetFilter(AddAllFilesFilter(AreaFileFilter() + QStringLiteral("|") + TaskFileFilter()));
    dlg.SetInitialDir(save.ReadString(QStringLiteral("PathLoadFile"), QDir::currentPath()));
    if (!dlg.Execute())
        return;
    save.WriteString(QStringLiteral("PathLoadFile"), QFileInfo(dlg.FileName()).absolutePath());
    // Reading is capped at the exchange size limit. When no data comes back, the command ends
    // before anything is imported.
    const auto data = LoadArchiveFile(dlg.FileName(), MaxExchangeFileSize());
    if (!data)
        return;
    const int id = ImportTreeItem(TStrings::DecodeFileText(data->data(), dlg.FileName()), true, Host->Session(), 0, nullptr,
                                  InteractiveImportQuestions(*Host, dlg.FileName()));
    // 0 means there is no imported row to show, so the tree is not reloaded. Otherwise the
    // imported row becomes the selection and the other navigators on the session follow.
    if (id != 0)
        TreeWritten(QString::number(id));
}

} // namespace kv
