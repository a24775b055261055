/*
 * Resolves a TAG_ID to a node of the hosting task's domain and shows that node inside the control.
 * Both setters feed LookUp, which leaves its result in m_entry; CreateContent then reads m_entry,
 * so the host key and the tag must be set before it. A folder fills m_rows and the tree, whose
 * selection reaches OpenTask through TreeChanged, while a task goes to OpenTask directly. OpenTask
 * keeps one embedded frame at a time in m_frame, and m_ready holds back tree changes while the
 * tree is filled or a task is being opened.
 */
#include "runner/NestingControl.h"

#include "analytics/AnalyticFrame.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Label3D.h"
#include "components/SplitPanels.h"
#include "components/TreeViews.h"
#include "controls/MessageDialog.h"
#include "foundation/Host.h"
#include "foundation/OracleQuery.h"
#include "foundation/PkgUtl.h"
#include "foundation/Save.h"
#include "platform/core/Colors.h"
#include "platform/db/DbQuery.h"
#include "platform/ui/ComCtrls.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Domains.h"
#include "taskmodel/TaskDataSet.h"

namespace kv {

namespace {

// The prefix of a domain-file row key: its text up to and including the first "_".
QString KeyPrefix(const QString &key)
{
    // Cutting at the first underscore leaves later ones to the ID: "sales_a_7" gives "sales_". A
    // key without one gives an empty prefix, which LookUp avoids by testing for the underscore
    // first.
    const qsizetype i = key.indexOf(QLatin1Char('_'));
    return i < 0 ? QString() : key.left(i + 1);
}

// The kv.list ID of the domain above the row (itself when it is one); empty when there is none.
QString DomainRowOf(TDbSession *session, const QString &rowId)
{
    // A key that is not a whole number cannot be a kv.list ID, so it ends here without a query.
    bool ok = false;
    const qint64 id = rowId.toLongLong(&ok);
    if (!ok || !session)
        return QString();
    // "union" ends a circle of parents in bad data
    TOQuery q(QStringLiteral("with recursive up(id, fk_id, ftype) as (\n"
                             "  select l.id, l.fk_id, l.ftype from kv.list l where l.id = :ID\n"
                             "  union\n"
                             "  select p.id, p.fk_id, p.ftype from up u join kv.list p on p.id = u.fk_id)\n"
                             "select id from up where ftype = 1"),
              session);
    q.DeclareAndSet(QStringLiteral("ID"), otInteger, id);
    TDbQuery &r = *q.GetQuery();
    r.Execute();
    // An unknown ID, or a chain of parents without an ftype 1 row, yields no rows and so an empty
    // string.
    return r.Eof() ? QString() : r.FieldAsString(0);
}

} // namespace

TNestingControl::TNestingControl(TComponent *owner) : TTaskControl(owner)
{
    SetBounds(Left(), Top(), 100, 100);
}

TNestingControl::~TNestingControl() = default;

// The tag and the host key may be set in either order: LookUp finds nothing until both are known,
// and the later setter completes the search. An unchanged value skips the repeated load.
void TNestingControl::SetListTagID(int value)
{
    if (value == m_listTagId)
        return;
    m_listTagId = value;
    LookUp();
}

void TNestingControl::SetHostKey(const QString &key)
{
    if (key == m_hostKey)
        return;
    m_hostKey = key;
    LookUp();
}

void TNestingControl::LookUp()
{
    // Clearing first means that each early return below leaves "not found" rather than the node of
    // an earlier key or tag.
    m_entry = TTreeTask();
    if (m_hostKey.isEmpty() || m_listTagId == 0)
        return;
    TTreeTaskMap rows;
    int counter = 1;
    // The underscore tells the two kinds of key apart: "sales_7" is searched in the domain files,
    // "7" in the database.
    if (m_hostKey.contains(QLatin1Char('_'))) {
        // a task of a domain file: only rows of the same file are candidates
        GetDomains()->ParseItems(rows, counter);
        const QString prefix = KeyPrefix(m_hostKey);
        for (const auto &[key, row] : rows)
            if (KeyPrefix(row.ID) == prefix && row.TagID == m_listTagId) {
                m_entry = row;
                m_entry.Source = 2;
                return;
            }
        return;
    }
    const THost *host = HostOf(this);
    if (!host || !host->Session())
        return;
    const QString domainRow = DomainRowOf(host->Session(), m_hostKey);
    if (domainRow.isEmpty())
        return;
    // the domain's rows this user may see: a nested node is opened with the user's own rights
    LoadTaskTree(*host, rows, counter, domainRow, true, QString(), false, true);
    // If several rows carry the tag, the first in the map's key order wins.
    for (const auto &[key, row] : rows)
        if (row.TagID == m_listTagId) {
            m_entry = row;
            return;
        }
}

QString TNestingControl::SettingsKey() const { return GetSaveKey(const_cast<TNestingControl *>(this)); }

void TNestingControl::CreateContent(TDomain *domain, TTaskDataSet *master)
{
    // Both are kept for OpenTask, which a tree selection can call long after this method has
    // returned. As QPointers they turn null if the objects are destroyed first.
    m_domain = domain;
    m_master = master;
    const THost *host = HostOf(this);
    if (host && host->Session() && CanModifyUsers(*host)) {
        m_captionLabel = SetupControl(new TLabel3D(this), QStringLiteral("Label"), this, alTop);
        m_captionLabel->SetTransparent(false);
        m_captionLabel->Font()->SetStyle(TFontStyles(fsBold));
        m_captionLabel->Font()->SetQuality(fqAntialiased);
        m_captionLabel->GradientColor()->SetStopColor(clRed);
        m_captionLabel->SetCaption(
            QStringLiteral("Вложение: %1 - [%2/%3]").arg(m_entry.Name, m_entry.ID).arg(m_entry.TagID));
    }
    if (m_entry.FType == 2) {
        m_treePanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("TreePanel"), this, alLeft);
        m_treePanel->SetHotSpotVisible(false);
        m_treePanel->SetRealTimeDrag(true);
        m_treePanel->SetWidth(200);
        m_treePanel->SetSaveKind(DefaultSaveType());
        m_treePanel->Load(0, 0);
        m_tree = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeView"), m_treePanel, alClient);
        m_tree->SetReadOnly(true);
        m_tree->SetImages(GetImageList(16));
        m_tree->OnChange = [this](QObject *, TTreeNode *node) { TreeChanged(node); };
        // Filling the tree may raise selection changes; with the flag down TreeChanged ignores
        // them, so no task opens from a half-built tree.
        m_ready = false;
        m_rows.clear();
        int counter = 1;
        // the subtree of the entry (its own row is never shown: the tree starts below it)
        if (m_entry.FromFile())
            GetDomains()->ParseItems(m_rows, counter);
        else if (host)
            LoadTaskTree(*host, m_rows, counter, m_entry.ID, true, QString(), false, true);
        // Passing the entry's ID as the parent key makes its direct children the top-level nodes.
        BuildTree(nullptr, m_entry.ID);
        // The flag must be up again before SetSelected below, or TreeChanged would drop the
        // selection and no task would open.
        m_ready = true;
        TSave s(this, DefaultSaveType(), SettingsKey());
        const int selected = s.ReadInteger(QStringLiteral("SelectedTagID"), 0);
        TTreeNode *pick = nullptr;
        // Node data holds a key of m_rows, not an address. If the remembered tag is no longer in
        // the tree, the first node is taken; an empty tree selects nothing.
        for (TTreeNode *n = m_tree->GetFirstNode(); n && !pick; n = n->GetNext())
            if (m_rows[int(reinterpret_cast<qintptr>(n->Data()))].TagID == selected)
                pick = n;
        if (!pick)
            pick = m_tree->GetFirstNode();
        if (pick)
            m_tree->SetSelected(pick);
        return;
    }
    if (m_entry.FType == 3) {
        OpenTask(m_entry);
        return;
    }
    // Reached for an entry that is neither folder nor task, which includes the empty one LookUp
    // leaves when it finds nothing.
    ShowNotice(QStringLiteral("Вложение не найдено [TAG_ID = %1]").arg(m_listTagId));
}

void TNestingControl::ShowNotice(const QString &text)
{
    // The label is made on first use and then reused; OpenTask hides it again once a task may be
    // shown.
    if (!m_notFound) {
        // the designers' caption already holds the name "Label"
        m_notFound = SetupControl(new TLabel(this), m_captionLabel ? QStringLiteral("NotFoundLabel") : QStringLiteral("Label"),
                                  this, alClient);
        m_notFound->Font()->SetStyle(TFontStyles(fsBold));
        m_notFound->Font()->SetColor(clRed);
        m_notFound->Font()->SetSize(10);
        m_notFound->SetAlignment(taCenter);
        m_notFound->SetLayout(tlCenter);
    }
    m_notFound->SetCaption(text);
    m_notFound->SetVisible(true);
}

bool TNestingControl::NestsItself(const TTreeTask &row) const
{
    for (const QObject *o = parent(); o; o = o->parent())
        if (const auto *outer = qobject_cast<const TTaskMainFrame *>(o)) {
            const TTreeTask &node = outer->Node();
            // Two rows with different IDs but the same tag count as the same task. Tag 0
            // identifies nothing, so such rows are compared by ID alone.
            if (node.ID == row.ID || (row.TagID != 0 && node.TagID == row.TagID))
                return true;
        }
    return false;
}

// Adds the rows whose FK_ID is parentKey, then descends into each. Siblings follow the key order
// of m_rows, and the recursion ends at rows without children.
void TNestingControl::BuildTree(TTreeNode *parent, const QString &parentKey)
{
    for (const auto &[key, row] : m_rows) {
        if (row.FK_ID != parentKey)
            continue;
        // The integer key travels in the pointer-sized data field and is cast back wherever a
        // node's row is needed; it must never be dereferenced.
        TTreeNode *node = m_tree->AddChild(parent, row.Name, reinterpret_cast<void *>(qintptr(key)));
        node->SetImageIndex(row.Icon);
        node->SetSelectedIndex(row.Icon);
        BuildTree(node, row.ID);
    }
}

void TNestingControl::TreeChanged(TTreeNode *node)
{
    if (!node || !m_tree || m_tree->NodeCount() == 0 || !m_ready)
        return;
    // Lowered while the task opens, so a further selection change arriving meanwhile does not
    // start a second opening inside this one.
    m_ready = false;
    const TTreeTask row = m_rows[int(reinterpret_cast<qintptr>(node->Data()))];
    // The destructor raises the flag on every way out, an exception included; otherwise the tree
    // would stop responding.
    struct TReady {
        bool &flag;
        ~TReady() { flag = true; }
    } ready{m_ready};
    OpenTask(row);
    // OpenTask reports no result, so the tag is remembered even if the task was refused or
    // postponed.
    TSave s(this, DefaultSaveType(), SettingsKey());
    s.WriteInteger(QStringLiteral("SelectedTagID"), row.TagID);
}

void TNestingControl::OpenTask(const TTreeTask &row)
{
    // a task holding itself, directly or through a nested folder, would open without end
    if (NestsItself(row)) {
        const QString text = QStringLiteral("Задача <%1> [TAG_ID = %2] не может быть вложена сама в себя")
                                 .arg(row.Name)
                                 .arg(row.TagID);
        ShowNotice(text);
        ShowTaskMessage(this, OID(), text, msgError, QString());
        return;
    }
    // On true the switch stops here with the old frame still in place, and the callback enters
    // OpenTask afresh, repeating the checks. The row is captured by value because the caller's
    // reference may be gone by then.
    if (m_frame && WaitForAnalyticRuns(m_frame, this, [this, row] { OpenTask(row); }))
        return;
    if (m_notFound)
        m_notFound->SetVisible(false);
    if (m_frame) {
        // m_frame is cleared before the old frame is freed, so code running during its destruction
        // finds no current frame.
        TTaskMainFrame *old = m_frame;
        m_frame = nullptr;
        Free(old);
    }
    auto *frame = Create<TTaskMainFrame>(this);
    // With domain tag 5 and row tag 42 the name is "TaskFrame_5_42"; without a domain the first
    // number is 0.
    frame->SetName(QStringLiteral("TaskFrame_%1_%2").arg(m_domain ? m_domain->GetTagID() : 0).arg(row.TagID));
    SetupControl(frame, frame->Name(), this, alClient);
    // The guarded pointer lets a notification that arrives after this control is gone end quietly.
    QPointer<TNestingControl> self(this);
    frame->OnTaskChange = [self](QObject *sender, int code, const QString &key) {
        if (self && self->OnFrameNotify)
            self->OnFrameNotify(sender, code, key);
    };
    m_frame = frame;
    // The master link goes in before the task is opened, so the frame already knows its master
    // data set and fields when it loads.
    frame->SetMasterLink(m_master, m_masterFields);
    frame->OpenTask(row, m_domain, false);
}

} // namespace kv
