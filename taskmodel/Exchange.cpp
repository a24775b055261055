#include "taskmodel/Exchange.h"

#include "foundation/Archive.h"
#include "foundation/IdMap.h"
#include "foundation/PkgUtl.h"
#include "foundation/RowLocks.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "foundation/TextScanner.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbPackage.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/TOCommit.h"
#include "taskmodel/Domain.h"
#include "taskmodel/ScriptRunners.h"
#include "taskmodel/Task.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <QHash>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace kv {

TPrivilegeItems::TPrivilegeItems(QObject *owner) : TCollection(TCollectionItemClass::Of<TPrivilegeItem>(), owner) {}

TPrivilegeItem *TPrivilegeItems::AddItem(int tagId, int domainTagId, int type, const QString &name)
{
    auto *item = static_cast<TPrivilegeItem *>(Add());
    item->SetTagID(tagId);
    item->SetDomainTagID(domainTagId);
    item->SetType(TPrivilegeItem::TPrivilegeType(std::clamp(type, 0, 2)));
    item->SetName(name);
    return item;
}

TFileInfo::TFileInfo(TComponent *owner) : TNonVisualComponent(owner), m_privileges(new TPrivilegeItems(this)) {}

QString TFileInfo::SaveToText()
{
    return ObjectToText(this, QStringLiteral("Version;Type;Name;TagID;IconIndex;Privileges;APPVersion"), 0);
}

namespace {

TDbSession *RequireSession(TDbSession *session)
{
    if (!session)
        throw Exception(QStringLiteral("Нет сеанса базы данных"));
    return session;
}

struct ListRow {
    qint64 Id = 0;
    qint64 FkId = 0; // 0: top level
    int FType = 0;
    QString Name;
    int TagId = 0;
    bool HasSort = false;
    int SortNum = 0;
    int Icon = -1;
    bool Hide = false;
};

std::map<qint64, ListRow> ReadList(TDbSession *session)
{
    std::map<qint64, ListRow> rows;
    TDbQuery q(session, QStringLiteral("select id, fk_id, ftype, name, tag_id, sort_num, icon_index, hide from kv.list"));
    q.Execute();
    while (!q.Eof()) {
        ListRow r;
        r.Id = q.FieldAsInteger(0);
        r.FkId = q.FieldAsInteger(1);
        r.FType = int(q.FieldAsInteger(2));
        r.Name = q.FieldAsString(3);
        r.TagId = int(q.FieldAsInteger(4));
        r.HasSort = !q.FieldIsNull(5);
        r.SortNum = int(q.FieldAsInteger(5));
        r.Icon = q.FieldIsNull(6) ? -1 : int(q.FieldAsInteger(6));
        r.Hide = q.FieldAsInteger(7) != 0;
        rows.emplace(r.Id, r);
        q.Next();
    }
    return rows;
}

int DefaultIcon(int ftype)
{
    switch (ftype) {
    case 1:
        return DomainIcon;
    case 2:
        return FolderIcon;
    case 3:
        return TaskIcon;
    default:
        return -1;
    }
}

// The domain of each row: the nearest row of type 1 at or above it (0: none; a cycle of parent
// links has none). Each walk up remembers what it passed, so the domains of n rows cost time in
// proportion to n however deep the tree is.
class DomainWalk {
public:
    // find: the row of an ID, null when there is none
    explicit DomainWalk(std::function<const ListRow *(qint64)> find) : m_find(std::move(find)) {}
    qint64 DomainOf(qint64 id)
    {
        std::vector<qint64> path;
        std::set<qint64> seen;
        qint64 found = 0;
        for (qint64 up = id;;) {
            if (auto m = m_domainOf.find(up); m != m_domainOf.end()) {
                found = m->second;
                break;
            }
            const ListRow *row = m_find(up);
            if (!row || !seen.insert(up).second)
                break;
            path.push_back(up);
            if (row->FType == 1) {
                found = up;
                break;
            }
            up = row->FkId;
        }
        for (qint64 p : path)
            m_domainOf[p] = found;
        return found;
    }
    int DomainTagOf(qint64 id)
    {
        const ListRow *d = m_find(DomainOf(id));
        return d ? d->TagId : 0;
    }

private:
    std::function<const ListRow *(qint64)> m_find;
    std::unordered_map<qint64, qint64> m_domainOf;
};

// Rows of the walk in file order: the subtree of a domain or folder level by level, or the chain
// of a task's ancestors with the domain first; siblings by the parent's then their own sort number.
std::vector<const ListRow *> WalkRows(const std::map<qint64, ListRow> &rows, const ListRow &start)
{
    struct Item {
        const ListRow *Row;
        int Level;
    };
    std::vector<Item> items;
    // a cycle in the parent links (a damaged or hostile database) ends the walk at the row seen before
    std::set<qint64> visited{start.Id};
    if (start.FType == 3) {
        const ListRow *r = &start;
        for (int level = 1; r; ++level) {
            items.push_back({r, -level}); // level desc
            auto it = rows.find(r->FkId);
            r = it == rows.end() || !visited.insert(it->first).second ? nullptr : &it->second;
        }
    } else {
        std::multimap<qint64, const ListRow *> children;
        for (const auto &[id, r] : rows)
            children.emplace(r.FkId, &r);
        std::vector<Item> queue{{&start, 1}};
        for (size_t i = 0; i < queue.size(); ++i) {
            items.push_back(queue[i]);
            auto [b, e] = children.equal_range(queue[i].Row->Id);
            for (auto it = b; it != e; ++it)
                if (visited.insert(it->second->Id).second)
                    queue.push_back({it->second, queue[i].Level + 1});
        }
    }
    auto parentSort = [&rows](const ListRow *r) -> std::pair<bool, int> {
        auto it = rows.find(r->FkId);
        if (it == rows.end() || !it->second.HasSort)
            return {false, 0}; // nulls first
        return {true, it->second.SortNum};
    };
    std::stable_sort(items.begin(), items.end(), [&](const Item &a, const Item &b) {
        if (a.Level != b.Level)
            return a.Level < b.Level;
        const auto pa = parentSort(a.Row), pb = parentSort(b.Row);
        if (pa != pb)
            return pa < pb;
        if (a.Row->HasSort != b.Row->HasSort)
            return a.Row->HasSort; // nulls last
        return a.Row->SortNum < b.Row->SortNum;
    });
    std::vector<const ListRow *> out;
    for (const Item &i : items)
        out.push_back(i.Row);
    return out;
}

bool IsAllowed(TDbSession *session, const QString &function)
{
    try {
        TPkgUtl pkg(session);
        return pkg.Package->CallIntegerFunction(function) != 0;
    } catch (const Exception &) {
        return false;
    }
}

} // namespace

QString ExportTreeItem(int id, const QString &fileName, TDbSession *session, int compress, TExportSecrets *secrets)
{
    TDbSession *s = RequireSession(session);
    // a file carries task texts, rights and sealed passwords: exporting takes the right importing does
    if (!IsAllowed(s, QStringLiteral("admin_users")) && !IsAllowed(s, QStringLiteral("modify_users")))
        throw Exception(QStringLiteral("Нет права на изменение задач: выгрузка (ID = %1) не выполнена").arg(id));
    TExportSecrets localSecrets;
    TExportSecrets &sec = secrets ? *secrets : localSecrets;
    bool asked = false;
    QString passphrase;
    const auto rows = ReadList(s);
    auto it = rows.find(id);
    if (it == rows.end())
        return QString();
    const ListRow &start = it->second;

    TFileInfo info;
    info.SetVersion(1);
    info.SetType(TFileInfo::TTaskType(std::clamp(start.FType, 0, 3)));
    info.SetName(start.Name);
    info.SetTagID(start.TagId);
    info.SetIconIndex(start.Icon);

    QString name = fileName;
    if (name.isEmpty()) {
        name = start.Name;
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        name += start.FType == 1 ? DomainFileExt : TaskFileExt;
        if (compress == 1)
            name += ArchiveFileExt;
    }

    const auto walk = WalkRows(rows, start);
    struct Right {
        int TagId, DomainTagId, Type;
        QString Name;
    };
    std::map<std::pair<int, int>, std::vector<Right>> rights; // by tag and domain tag, in name order
    {
        TDbQuery q(s, QStringLiteral("select tag_id, domain_tag_id, name, ptype from kv.privilege order by name, ptype"));
        q.Execute();
        for (; !q.Eof(); q.Next()) {
            const Right r{int(q.FieldAsInteger(0)), int(q.FieldAsInteger(1)), int(q.FieldAsInteger(3)), q.FieldAsString(2)};
            rights[{r.TagId, r.DomainTagId}].push_back(r);
        }
    }
    DomainWalk domains([&rows](qint64 id) {
        const auto found = rows.find(id);
        return found == rows.end() ? nullptr : &found->second;
    });
    for (const ListRow *r : walk) {
        auto found = rights.find({r->TagId, domains.DomainTagOf(r->Id)});
        if (found != rights.end())
            for (const Right &p : found->second)
                info.Privileges()->AddItem(p.TagId, p.DomainTagId, p.Type, p.Name);
    }

    // the row count lets a reader see a file cut between two rows; readers before it skip the line
    QString text = QStringLiteral("[INFO]\n") + QStringLiteral("XML[") + EscapeMarkedText(info.SaveToText(), u"]XML") + QStringLiteral("]XML\n") +
                   QStringLiteral("ROWS[%1]ROWS\n").arg(walk.size());
    QList<qint64> ids; // the texts of the walk in one statement
    for (const ListRow *r : walk)
        ids.append(r->Id);
    const QHash<qint64, QString> scripts = LoadTaskScripts(ids, s);
    for (const ListRow *r : walk) {
        QString rowText;
        if (r->FType == 1) {
            if (start.FType == 1 || start.FType == 2) {
                TDomain domain;
                domain.LoadFromText(scripts.value(r->Id));
                rowText = domain.SaveToText(false);
            }
        } else if (r->FType == 3) {
            TTask task;
            task.LoadFromText(scripts.value(r->Id));
            rowText = task.SaveToText(false);
        } else {
            // no element of such a row is a backup's: a password only administrators could open stays here
            rowText = WithoutRefusedPasswords(scripts.value(r->Id), TSealPurpose::None, nullptr);
        }
        if (TextHoldsPasswords(rowText) && !asked) {
            asked = true;
            passphrase = sec.AskPassphrase ? sec.AskPassphrase() : QString();
        }
        rowText = SealTextForExchange(rowText, passphrase, r->Name, sec.Passwords);
        text += QStringLiteral("[LIST]\n");
        text += QStringLiteral("LIST_ID[%1]ID_LIST\n").arg(r->Id);
        text += QStringLiteral("LIST_FK_ID[%1]FK_ID_LIST\n").arg(r->FkId);
        text += QStringLiteral("LIST_FTYPE[%1]FTYPE_LIST\n").arg(r->FType);
        text += QStringLiteral("LIST_NAME[%1]NAME_LIST\n").arg(EscapeMarkedText(r->Name, u"]NAME_LIST"));
        text += QStringLiteral("LIST_TAG_ID[%1]TAG_ID_LIST\n").arg(r->TagId);
        text += QStringLiteral("LIST_SORT[%1]SORT_LIST\n").arg(r->HasSort ? r->SortNum : 0);
        text += QStringLiteral("LIST_ICON[%1]ICON_LIST\n").arg(r->Icon != -1 ? r->Icon : DefaultIcon(r->FType));
        text += QStringLiteral("LIST_HIDE[%1]HIDE_LIST\n").arg(r->Hide ? 1 : 0);
        text += QStringLiteral("LIST_XML[%1]XML_LIST\n").arg(EscapeMarkedText(rowText, u"]XML_LIST"));
    }
    if (!PackToArchive(text, name, compress))
        return QString();
    if (!secrets && !sec.Passwords.Without.isEmpty())
        NotifyWarning(QStringLiteral("Файл <%1> записан без паролей входов (нет парольной фразы):\n%2")
                          .arg(name, sec.Passwords.Without.join(QLatin1Char('\n'))));
    return name;
}

// Domains hold folders a few levels deep; a hundred is far beyond any real tree.
constexpr int kMaxExchangeDepth = 100;

namespace {

// A [LIST] block as the import keeps it: the file's IDs and the new one as numbers.
struct TFileRow {
    int Id = 0;
    int Parent = 0; // the file's ID of the row above, 0: none
    int FType = 0;
    int TagID = 0;
    int SortNum = -1;
    int Icon = -1;
    bool Hide = false;
    QString Name;
    QString Script;
    qint64 NewId = 0; // in the target database, 0 until known

    // The row as the loading scripts read it.
    TTreeTask Task() const
    {
        TTreeTask t;
        t.Source = 2;
        t.ID = QString::number(Id);
        t.FK_ID = QString::number(Parent);
        t.FType = FType;
        t.Name = Name;
        t.TagID = TagID;
        t.SortNum = SortNum;
        t.Icon = Icon;
        t.Hide = Hide;
        t.Script = Script;
        if (NewId != 0)
            t.Extra = QString::number(NewId);
        return t;
    }
};

// A decimal number of the file as QString::toInt reads it, blanks around it allowed; the common plain
// digits read in place.
int ExchangeInt(QStringView v, bool *ok)
{
    if (v.size() > 0 && v.size() <= 9) {
        int n = 0;
        bool digits = true;
        for (QChar c : v) {
            if (c < u'0' || c > u'9') {
                digits = false;
                break;
            }
            n = n * 10 + (c.unicode() - u'0');
        }
        if (digits) {
            *ok = true;
            return n;
        }
    }
    return v.trimmed().toInt(ok);
}

bool ReadExchangeRows(const QString &text, TFileInfo &info, std::vector<TFileRow> &rows, bool *counted)
{
    if (counted)
        *counted = false;
    if (text.isEmpty())
        return false;
    // a file past its limit is refused whole, wherever it came from; each text in it is held to the text limit
    if (text.size() > MaxExchangeFileSize())
        throw EConvertError(ExchangeFileTooLargeText(QStringLiteral("файл обмена")));
    TTextScanner scanner(text);
    scanner.Raw = true;
    if (!scanner.FindText(QStringLiteral("[INFO]")))
        return false;
    // a field without its end marker is a cut file: nothing of it is imported
    const auto missing = [](const QString &open, const QString &close) {
        return EConvertError(QStringLiteral("Файл обмена повреждён: нет поля %1...%2").arg(open, close));
    };
    auto field = [&](const QString &open, const QString &close) {
        const QString v = scanner.ValueBetween(open, close);
        if (v.isNull())
            throw missing(open, close);
        return v;
    };
    auto number = [&](const QString &open, const QString &close, int least) {
        // read in place: a number needs no text of its own
        const QStringView v = scanner.ViewBetween(open, close);
        if (v.isNull())
            throw missing(open, close);
        bool ok = false;
        const int n = ExchangeInt(v, &ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(v));
        if (n < least)
            throw EConvertError(QStringLiteral("Файл обмена повреждён: недопустимое значение %1%2%3").arg(open, v, close));
        return n;
    };
    ObjectFromText(&info, field(QStringLiteral("XML["), QStringLiteral("]XML")));
    if (info.TagID() < 0)
        throw EConvertError(QStringLiteral("Файл обмена повреждён: отрицательный TAG_ID %1").arg(info.TagID()));
    // files written before the row count have none
    int expected = -1;
    qsizetype at = scanner.Offset();
    while (at < text.size() && text[at].isSpace())
        ++at;
    if (QStringView(text).mid(at).startsWith(u"ROWS["))
        expected = number(QStringLiteral("ROWS["), QStringLiteral("]ROWS"), 0);
    qsizetype whole = scanner.Offset(); // where the last whole row (or the header) ends
    // room for the rows the file announces, but never more than its text can hold (a row takes far more than
    // a hundred characters): a made-up count reserves nothing it could not fill
    if (expected > 0)
        rows.reserve(rows.size() + size_t(std::min<qsizetype>(expected, text.size() / 100)));
    // each row's ID and parent as numbers, for the depth check below
    std::vector<std::pair<int, int>> links;
    links.reserve(rows.capacity() - rows.size());
    while (scanner.FindText(QStringLiteral("[LIST]"))) {
        TFileRow row;
        const int id = number(QStringLiteral("LIST_ID["), QStringLiteral("]ID_LIST"), 0);
        const int parent = number(QStringLiteral("LIST_FK_ID["), QStringLiteral("]FK_ID_LIST"), 0);
        row.Id = id;
        row.Parent = parent;
        row.FType = number(QStringLiteral("LIST_FTYPE["), QStringLiteral("]FTYPE_LIST"), 1);
        if (row.FType > 3)
            throw EConvertError(QStringLiteral("Файл обмена повреждён: недопустимый тип строки %1").arg(row.FType));
        row.Name = field(QStringLiteral("LIST_NAME["), QStringLiteral("]NAME_LIST"));
        row.TagID = number(QStringLiteral("LIST_TAG_ID["), QStringLiteral("]TAG_ID_LIST"), 0);
        row.SortNum = number(QStringLiteral("LIST_SORT["), QStringLiteral("]SORT_LIST"), INT_MIN);
        row.Icon = number(QStringLiteral("LIST_ICON["), QStringLiteral("]ICON_LIST"), -1);
        row.Hide = number(QStringLiteral("LIST_HIDE["), QStringLiteral("]HIDE_LIST"), INT_MIN) != 0;
        row.Script = field(QStringLiteral("LIST_XML["), QStringLiteral("]XML_LIST"));
        if (row.Script.size() > MaxTextSize())
            throw EConvertError(TextTooLargeText(row.Name));
        rows.push_back(std::move(row));
        links.emplace_back(id, parent);
        whole = scanner.Offset();
    }
    // without the count only the end tells a whole file: after the last row's end marker nothing but
    // blanks may follow (a file cut inside a row's first marker would otherwise load without that row)
    if (expected < 0 && !QStringView(text).mid(whole).trimmed().isEmpty())
        throw EConvertError(QStringLiteral("Файл обмена повреждён: файл обрывается посреди строки %1")
                                .arg(rows.size() + 1));
    // a tree deeper than any real one (folders nested thousands deep) would cost every later log-on
    // a walk over every ancestor of every row: such a file is refused, as is a parent cycle
    {
        // each ID's parent and depth (0: not yet known) in one table by ID: no allocation per row, and the rows of
        // a file, whose IDs lie close together, next to each other in memory
        struct TLink {
            int Parent = 0;
            int Depth = 0;
        };
        TIdMap<TLink> tree;
        if (!links.empty()) {
            const auto [low, high] = std::minmax_element(links.begin(), links.end());
            tree.Reserve(low->first, high->first, qsizetype(links.size()));
        }
        for (const auto &[id, parent] : links)
            tree[id].Parent = parent; // of two rows with one ID the later one holds, as it always did
        const auto tooDeep = [] {
            return EConvertError(QStringLiteral("Файл обмена повреждён: вложенность строк больше %1 или цикл").arg(kMaxExchangeDepth));
        };
        std::vector<int> chain;
        for (const auto &[id, parent] : links) {
            chain.clear();
            int at = id;
            const TLink *up = tree.Find(at);
            for (; up && up->Depth == 0; up = tree.Find(at)) {
                chain.push_back(at);
                if (int(chain.size()) > kMaxExchangeDepth)
                    throw tooDeep();
                at = up->Parent;
            }
            int depth = up ? up->Depth : 0;
            for (auto i = chain.rbegin(); i != chain.rend(); ++i) {
                tree.Find(*i)->Depth = ++depth; // each ID of the chain had none yet (a cycle threw above)
                if (depth > kMaxExchangeDepth)
                    throw tooDeep();
            }
        }
    }
    if (counted)
        *counted = expected >= 0;
    if (expected >= 0 && int(rows.size()) != expected)
        throw EConvertError(QStringLiteral("Файл обмена повреждён: файл обрывается, в нём %1 строк из %2")
                                .arg(rows.size())
                                .arg(expected));
    return true;
}

} // namespace

bool ParseExchangeText(const QString &text, TFileInfo &info, std::vector<TTreeTask> &rows, bool *counted)
{
    std::vector<TFileRow> read;
    if (!ReadExchangeRows(text, info, read, counted))
        return false;
    rows.reserve(rows.size() + read.size());
    for (const TFileRow &r : read)
        rows.push_back(r.Task());
    return true;
}

void UpdateTreeItem(const QString &id, const QString &text, const QString &name, TDbSession *session, bool hide,
                    int iconIndex)
{
    TDbSession *s = RequireSession(session);
    TDbQuery q(s, QStringLiteral("update kv.list set name = :NAME, icon_index = :ICON, hide = :HIDE\nwhere id = :ID"));
    q.DeclareVariable(QStringLiteral("NAME"), otString);
    q.DeclareVariable(QStringLiteral("ICON"), otInteger);
    q.DeclareVariable(QStringLiteral("HIDE"), otInteger);
    q.DeclareVariable(QStringLiteral("ID"), otInteger);
    q.SetVariable(QStringLiteral("NAME"), name);
    q.SetVariable(QStringLiteral("ICON"), iconIndex);
    q.SetVariable(QStringLiteral("HIDE"), hide ? 1 : 0);
    q.SetVariable(QStringLiteral("ID"), id.toLongLong());
    q.Execute();
    SaveTaskScript(id, text, false, s);
}

QString FindImportedKey(const TImportEntries &entries, const QString &parentId)
{
    for (const auto &[key, e] : entries)
        if (e.ID == parentId && !e.Extra.isEmpty())
            return e.Extra;
    return QString();
}

void FixSortNumbers(const QString &id, const QString &parentId, int sortNum, TDbSession *session)
{
    TDbSession *s = RequireSession(session);
    // one statement; the siblings by the index on (fk_id, sort_num). A sibling holding the number
    // leaves the row the number its insert gave it
    const bool top = parentId.isEmpty() || parentId.toLongLong() == 0;
    TDbQuery u(s, QStringLiteral("update kv.list set sort_num = :SORT_NUM where id = :ID and not exists "
                                 "(select 1 from kv.list s where %1 and s.sort_num = :SORT_NUM)")
                      .arg(top ? QStringLiteral("s.fk_id is null") : QStringLiteral("s.fk_id = :FK_ID")));
    if (!top) {
        u.DeclareVariable(QStringLiteral("FK_ID"), otInteger);
        u.SetVariable(QStringLiteral("FK_ID"), parentId.toLongLong());
    }
    u.DeclareVariable(QStringLiteral("SORT_NUM"), otInteger);
    u.DeclareVariable(QStringLiteral("ID"), otInteger);
    u.SetVariable(QStringLiteral("SORT_NUM"), sortNum);
    u.SetVariable(QStringLiteral("ID"), id.toLongLong());
    u.Execute();
}

namespace {


struct Found {
    QString Id, Name, DomainId, DomainName;
    bool Ok() const { return !Id.isEmpty(); }
};

// The tree read once per import and kept up to date with its inserts: a look-up by type and tag,
// and the domain of each row remembered, so that an import of n rows (however deeply nested) costs
// time in proportion to n. The rows an import adds (hundreds of thousands in a big file) are kept
// without an allocation of their own each: a large import pays in page faults for every byte it holds.
class ListIndex {
public:
    // The tree of the database, with room for the rows of the file to be added.
    ListIndex(TDbSession *s, const std::vector<TFileRow> &file)
        : m_rows(ReadList(s)), m_domains([this](qint64 id) { return Find(id); })
    {
        m_added.reserve(file.size());
        // the tags of each type, the database's and the file's, in a table by tag
        struct TRange {
            qint64 Low = LLONG_MAX, High = LLONG_MIN;
            qsizetype Count = 0;
            void Add(int tag)
            {
                Low = std::min<qint64>(Low, tag);
                High = std::max<qint64>(High, tag);
                ++Count;
            }
        };
        std::map<int, TRange> ranges;
        for (const auto &[id, r] : m_rows)
            ranges[r.FType].Add(r.TagId);
        for (const TFileRow &r : file)
            ranges[r.FType].Add(r.TagID);
        for (const auto &[ftype, range] : ranges)
            m_firstByTag[ftype].Reserve(range.Low, range.High, range.Count);
        for (const auto &[id, r] : m_rows)
            AddTypeTag(r.FType, r.TagId, id); // the map is in id order
    }
    ListIndex(const ListIndex &) = delete;
    ListIndex &operator=(const ListIndex &) = delete;
    // The row of an ID, null when there is none.
    const ListRow *Find(qint64 id) const
    {
        if (!m_added.empty() && id >= m_added.front().Id && id <= m_added.back().Id) {
            const auto it = std::lower_bound(m_added.begin(), m_added.end(), id,
                                             [](const ListRow &r, qint64 v) { return r.Id < v; });
            if (it != m_added.end() && it->Id == id)
                return &*it;
        }
        const auto it = m_rows.find(id);
        return it == m_rows.end() ? nullptr : &it->second;
    }
    void Add(qint64 id, qint64 parentId, int ftype, int tagId, const QString &name)
    {
        ListRow r;
        r.Id = id;
        r.FkId = parentId;
        r.FType = ftype;
        r.TagId = tagId;
        r.Name = name;
        // a new row's ID is mostly past every other: appended in order; any other goes to the map
        const qint64 last = !m_added.empty() ? m_added.back().Id : m_rows.empty() ? 0 : m_rows.rbegin()->first;
        if (id > last) // (no row of the map is past the last one added)
            m_added.push_back(std::move(r));
        else
            m_rows[id] = std::move(r);
        AddTypeTag(ftype, tagId, id);
    }
    // A row of the type and tag inside the domain of domainTagId (the first by id).
    Found LookUp(int ftype, int tagId, int domainTagId)
    {
        const auto tags = m_firstByTag.find(ftype);
        const qint64 *first = tags == m_firstByTag.end() ? nullptr : tags->second.Find(tagId);
        if (!first)
            return {};
        Found f = InDomain(*first, domainTagId);
        if (f.Ok())
            return f;
        const auto more = m_moreByTypeTag.find(TypeTag(ftype, tagId));
        if (more == m_moreByTypeTag.end())
            return {};
        for (qint64 id : more->second) {
            f = InDomain(id, domainTagId);
            if (f.Ok())
                return f;
        }
        return {};
    }

private:
    static quint64 TypeTag(int ftype, int tagId) { return quint64(quint32(ftype)) << 32 | quint32(tagId); }
    // The rows of a type and tag stay in ascending ID order: the first in its own table, the rare
    // others (a tag used twice) beside it.
    void AddTypeTag(int ftype, int tagId, qint64 id)
    {
        TIdMap<qint64> &tags = m_firstByTag[ftype];
        qint64 *first = tags.Find(tagId);
        if (!first) {
            tags[tagId] = id;
            return;
        }
        if (id < *first)
            std::swap(id, *first);
        std::vector<qint64> &more = m_moreByTypeTag[TypeTag(ftype, tagId)];
        more.insert(std::upper_bound(more.begin(), more.end(), id), id);
    }
    Found InDomain(qint64 id, int domainTagId)
    {
        const qint64 dom = m_domains.DomainOf(id);
        const ListRow *d = Find(dom);
        if (d && d->TagId == domainTagId)
            return {QString::number(id), Find(id)->Name, QString::number(dom), d->Name};
        return {};
    }

    std::map<qint64, ListRow> m_rows; // as read, and any added row whose ID is not past the others
    std::vector<ListRow> m_added;     // the rows added, ascending IDs
    DomainWalk m_domains;             // over both
    std::unordered_map<int, TIdMap<qint64>> m_firstByTag; // by type, then tag
    std::unordered_map<quint64, std::vector<qint64>> m_moreByTypeTag;
};

void MergeRights(TDbSession *s, const TFileInfo &info, int domainTagId)
{
    for (int i = 0; i < info.Privileges()->Count(); ++i) {
        const TPrivilegeItem *p = info.Privileges()->GetItem(i);
        TDbQuery q(s, QStringLiteral("select count(*) from kv.privilege where tag_id = :TAG_ID and name = :NAME "
                                     "and ptype = :PTYPE and domain_tag_id = :DOMAIN_TAG_ID"));
        q.DeclareVariable(QStringLiteral("TAG_ID"), otInteger);
        q.DeclareVariable(QStringLiteral("NAME"), otString);
        q.DeclareVariable(QStringLiteral("PTYPE"), otInteger);
        q.DeclareVariable(QStringLiteral("DOMAIN_TAG_ID"), otInteger);
        q.SetVariable(QStringLiteral("TAG_ID"), p->TagID());
        q.SetVariable(QStringLiteral("NAME"), p->Name());
        q.SetVariable(QStringLiteral("PTYPE"), int(p->Type()));
        q.SetVariable(QStringLiteral("DOMAIN_TAG_ID"), domainTagId);
        q.Execute();
        if (q.FieldAsInteger(0) != 0)
            continue;
        q.SetSQL(QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) "
                                "values (:TAG_ID, :NAME, :PTYPE, :DOMAIN_TAG_ID)"));
        q.Execute();
    }
}

struct Loading {
    TTreeTask Entry;
    int DomainId;
};

// One import of an exchange text, step by step: what the file holds, whether whoever imports may load it,
// the rows written under the import lock, the rights the file carries, then its loading scripts.
class TImportRun {
public:
    TImportRun(bool ask, TDbSession *session, int targetDomainTagId, TImportReport &report,
               const TImportQuestions &questions)
        : m_ask(ask), m_session(session), m_targetDomainTagId(targetDomainTagId), m_report(report),
          m_questions(questions)
    {
    }
    TDbSession *Session() const { return m_session; }
    bool Written() const { return !m_resultId.isEmpty(); }

    // The rows of the file, numbered in file order; false when it is no exchange file or holds no rows.
    bool ReadFile(const QString &text)
    {
        if (!ReadExchangeRows(text, m_info, m_entries, &m_counted) || m_info.Version() != 1)
            return false;
        if (m_entries.empty())
            return Fail(QStringLiteral("Нельзя выполнить загрузку, т.к. в файле отсутствуют данные"));
        return true;
    }

    // Without its row count a file cut between two rows looks whole: the person at the window is asked.
    bool ConfirmUnmarkedFile()
    {
        if (m_counted)
            return true;
        const QString m = QStringLiteral("В файле <%1> нет метки конца (числа строк): он записан прежней версией "
                                         "программы или другой программой;\nобрезанный между строками, он не отличим от целого (строк: %2)")
                              .arg(m_info.Name())
                              .arg(m_entries.size());
        // unattended (the batch) such a file loads as it always did when it ends whole: the caller logs it
        m_report.Uncounted = true;
        if (m_questions.ConfirmUnmarkedFile &&
            !m_questions.ConfirmUnmarkedFile(m + QStringLiteral(".\nЗагрузить то, что в нём есть?"))) {
            m_report.Messages << m;
            return false;
        }
        return true;
    }

    bool MayImport()
    {
        m_session = RequireSession(m_session);
        m_admin = IsAllowed(m_session, QStringLiteral("admin_users"));
        if (!m_admin && !IsAllowed(m_session, QStringLiteral("modify_users")))
            return Fail(QStringLiteral("Нет права на изменение задач: загрузка файла <%1> не выполнена").arg(m_info.Name()));
        if (!m_admin && m_session->Engine() == TDbEngine::SQLite)
            return Fail(QStringLiteral("Загрузку файлов в базу SQLite выполняет только администратор: файл <%1> не загружен")
                            .arg(m_info.Name()));
        return true;
    }

    // The log-on pairs of a domain's or task's options that hold a password without purpose: each is bound
    // to its pair's purpose and user (a script's pair logs on to this database), a backup's is removed. The
    // box is found where the options' reading puts it, never by the text around it. How many were removed.
    static int BindPurposeLessPairs(TFileRow &e)
    {
        if ((e.FType != 1 && e.FType != 3) || !TextHoldsPasswords(e.Script))
            return 0;
        TTextScanner scanner(e.Script);
        if (!scanner.FindText(QStringLiteral("[HEADER]")))
            return 0;
        TDomain domain;
        TTask task;
        QObject *options = e.FType == 1 ? static_cast<QObject *>(domain.Options()) : task.Options();
        QList<std::pair<const TLogonParam *, QString>> found;
        TSerializer reader;
        reader.Exclude()->Add(QStringLiteral("TaskID"));
        reader.OnValue = [&found](const TReadValue &v) {
            const auto *pair = qobject_cast<const TLogonParam *>(v.Holder);
            if (pair && v.Prop.Name() == QLatin1String("Pass") && IsPurposeLessPassword(v.Text))
                found.append({pair, v.Text});
        };
        reader.ReadObject(options, scanner.ValueBetween(QStringLiteral("XML["), QStringLiteral("]XML")));
        int dropped = 0;
        // a backup's first: a copy of its box elsewhere goes with it
        for (const auto &[pair, box] : std::as_const(found))
            if (qobject_cast<const TExpOptions *>(pair)) {
                e.Script.remove(box);
                ++dropped;
            }
        for (const auto &[pair, box] : std::as_const(found))
            if (!qobject_cast<const TExpOptions *>(pair) && e.Script.contains(box))
                e.Script.replace(box, pair->Pass());
        return dropped;
    }

    // Passwords of the file: opened with the exporter's passphrase and sealed under this database's key.
    void OpenFilePasswords()
    {
        bool carries = false, foreign = false;
        for (const TFileRow &e : m_entries) {
            carries = carries || TextHoldsExchangePasswords(e.Script);
            foreign = foreign || TextHoldsPasswords(e.Script);
        }
        const QString passphrase = carries && m_questions.AskPassphrase ? m_questions.AskPassphrase() : QString();
        if (carries || foreign)
            for (TFileRow &e : m_entries)
                e.Script = OpenTextFromExchange(e.Script, passphrase, e.Name, m_report.Passwords);
        // a password that came without its purpose (an older version's file) is bound once, here, to the log-on
        // its element names, or not kept: a backup's never
        QStringList backups;
        for (TFileRow &e : m_entries) {
            const int dropped = BindPurposeLessPairs(e);
            if (dropped > 0) {
                backups << e.Name;
                m_report.Passwords.Carried -= dropped;
            }
        }
        if (!backups.isEmpty()) {
            const QString m = QStringLiteral("Пароль резервной копии области <%1> из файла <%2> не загружен: файл записан "
                                             "прежней версией программы, и пароль в нём не говорит, для какого сервера и "
                                             "пользователя он.\nАдминистратор вводит его заново в дизайнере настроек "
                                             "области, проверив сервер и пользователя.")
                                  .arg(backups.join(QStringLiteral(">, <")), m_info.Name());
            m_report.Messages << m;
            NotifyWarning(m);
        }
        if (!m_report.Passwords.Without.isEmpty()) {
            const QString m = QStringLiteral("Входы из файла <%1> загружаются без паролей (%2):\n%3")
                                  .arg(m_info.Name(),
                                       carries && !passphrase.isEmpty() ? QStringLiteral("парольная фраза их не открывает")
                                                                        : QStringLiteral("нет парольной фразы"),
                                       m_report.Passwords.Without.join(QLatin1Char('\n')));
            m_report.Messages << m;
            NotifyWarning(m);
        }
    }

    // One import at a time per database: two imports of one new domain would both insert it (SQLite: the write
    // transaction begun now; PostgreSQL: a lock until the transaction ends). The tree is read once it is held.
    void LockAndReadTree()
    {
        m_session->StartTransaction();
        TakeProgramLock(*m_session, QStringLiteral("import"),
                        QStringLiteral("Другой пользователь сейчас загружает файл в эту базу данных: повторите, когда "
                                       "загрузка закончится"));
        m_index.emplace(m_session, m_entries);
        if (!m_entries.empty()) {
            const auto [low, high] = std::minmax_element(m_entries.begin(), m_entries.end(),
                                                         [](const TFileRow &a, const TFileRow &b) { return a.Id < b.Id; });
            m_imported.Reserve(low->Id, high->Id, qsizetype(m_entries.size()));
        }
        m_numbers.Reserve(qsizetype(m_entries.size()));
        m_inserter.emplace(m_session); // one insert prepared for all the rows
    }

    bool WriteRows()
    {
        if (m_info.Type() != TFileInfo::ctDomain)
            return WriteTaskRows();
        WriteDomainRows();
        return true;
    }

    void AddFileRights()
    {
        if (m_admin) {
            MergeRights(m_session, m_info, m_domainTagId);
            return;
        }
        if (m_info.Privileges()->Count() == 0)
            return;
        m_report.SkippedRights = m_info.Privileges()->Count();
        const QString m = QStringLiteral("Права из файла <%1> не добавлены (%2): их добавляет только администратор")
                              .arg(m_info.Name())
                              .arg(m_report.SkippedRights);
        m_report.Messages << m;
        NotifyWarning(m);
    }

    // Loading scripts run on sessions of their own, after the import is in the database, and only once whoever
    // imports has seen them; nothing escapes here, so the caller always learns the committed result.
    int RunConfirmedLoadingScripts()
    {
        QString scripts;
        try {
            for (const Loading &l : m_loadings)
                scripts += LoadingScriptsText(l.Entry);
        } catch (const std::exception &) {
            scripts.clear(); // an unreadable text: LoadImportedItem reports it
        }
        if (!scripts.isEmpty() && m_questions.ConfirmScripts && !m_questions.ConfirmScripts(scripts)) {
            const QString m = QStringLiteral("Скрипты загрузки файла <%1> не выполнены: их не подтвердили").arg(m_info.Name());
            m_report.Messages << m;
            NotifyWarning(m);
            return m_resultId.toInt();
        }
        for (const Loading &l : m_loadings)
            if (!LoadImportedItem(l.Entry, m_session, l.DomainId, &m_report))
                ++m_report.FailedScripts;
        return m_resultId.toInt();
    }

private:
    bool Fail(const QString &message)
    {
        m_report.Messages << message;
        NotifyError(message);
        return false;
    }

    // The new ID of the row the file numbers id (the last one so numbered, as far as the import has come),
    // 0: none.
    qint64 ImportedId(int id) const
    {
        return m_imported.Value(id, 0);
    }

    void InsertEntry(TFileRow &e, int domainTagId)
    {
        const qint64 parentId = ImportedId(e.Parent);
        // under a row this import made the siblings are the ones it inserted: their numbers are known here
        if (parentId != 0 && m_numbers.Knows(parentId))
            e.NewId = m_inserter->InsertNumberedRow(e.Name, e.FType, parentId, e.TagID, domainTagId,
                                                    m_questions.DesignMode, m_numbers.Take(parentId, e.SortNum),
                                                    e.Icon, e.Hide);
        else
            e.NewId = m_inserter->InsertRow(e.Name, e.FType, parentId, e.TagID, domainTagId, m_questions.DesignMode,
                                            e.SortNum, e.Icon, e.Hide);
        m_numbers.Made(e.NewId);
        m_index->Add(e.NewId, parentId, e.FType, e.TagID, e.Name);
    }

    Found LookUp(const TFileRow &e, int domainTagId)
    {
        const Found f = m_index->LookUp(e.FType, e.TagID, domainTagId);
        if (f.Ok())
            m_imported[e.Id] = f.Id.toLongLong();
        return f;
    }

    // A domain file: each row updates its row of the domain or is inserted under its parent.
    void WriteDomainRows()
    {
        for (TFileRow &e : m_entries) {
            if (e.FType == 1)
                m_domainTagId = e.TagID;
            const Found f = LookUp(e, m_domainTagId);
            if (f.Ok())
                e.NewId = f.Id.toLongLong();
            else
                InsertEntry(e, m_domainTagId);
            m_imported[e.Id] = e.NewId;
            if (e.FType == 1)
                m_resultId = QString::number(e.NewId);
            if (e.FType == 1 || e.FType == 3)
                m_loadings.push_back({e.Task(), m_resultId.toInt()});
            if (f.Ok())
                UpdateTreeItem(f.Id, e.Script, e.Name, m_session, e.Hide, e.Icon);
            else if (!e.Script.isEmpty()) // a new row (the insert wrote the rest of it) has no text to read first
                InsertTaskScript(QString::number(e.NewId), e.Script, m_session);
        }
    }

    // A task file: the task replaces its namesake, goes where the person chooses, or comes with its folders.
    bool WriteTaskRows()
    {
        TFileRow *task = FindFileTask();
        if (!task)
            return Fail(QStringLiteral("Нельзя выполнить загрузку, т.к. в файле отсутствуют данные"));
        if (!m_ask && m_targetDomainTagId != m_domainTagId)
            return Fail(QStringLiteral("Загружаемая задача <%1> не предназначена для данной области").arg(task->Name));
        const Found f = m_index->LookUp(3, task->TagID, m_domainTagId);
        if (m_ask)
            return PlaceAskedTask(*task, f);
        if (f.Ok()) {
            ReplaceTask(*task, f);
            return true;
        }
        return InsertTaskWithItsFolders();
    }

    // The file's task, and the domain it was exported from.
    TFileRow *FindFileTask()
    {
        TFileRow *task = nullptr;
        for (TFileRow &e : m_entries) {
            if (e.FType == 1) {
                m_domainTagId = e.TagID;
                m_domainName = e.Name;
            }
            if (e.FType == 3 && e.TagID == m_info.TagID())
                task = &e;
        }
        return task;
    }

    // An existing task is replaced or loaded elsewhere as the person answers; a new one goes where he chooses.
    bool PlaceAskedTask(const TFileRow &task, const Found &existing)
    {
        int answer = 2;
        if (existing.Ok()) {
            if (!m_questions.AskReplace)
                return false;
            answer = m_questions.AskReplace(
                QStringLiteral("Задача <%1> (TAG_ID = %2), уже существует в области <%3> (TAG_ID = %4). Выберите:\n"
                               "Да - загрузить и заменить существующую;\nНет - загрузить в другую область;\n"
                               "Отмена - отменить загрузку;")
                    .arg(existing.Name)
                    .arg(m_info.TagID())
                    .arg(existing.DomainName)
                    .arg(m_domainTagId));
        } else {
            m_domainTagId = 0;
        }
        if (answer == 0)
            return false;
        if (answer == 1) {
            ReplaceTask(task, existing);
            return true;
        }
        return InsertTaskIntoChosenFolder(task);
    }

    void ReplaceTask(const TFileRow &task, const Found &existing)
    {
        m_resultId = existing.Id;
        m_loadings.push_back({task.Task(), existing.DomainId.toInt()});
        UpdateTreeItem(m_resultId, task.Script, task.Name, m_session, task.Hide, task.Icon);
    }

    bool InsertTaskIntoChosenFolder(const TFileRow &task)
    {
        const QString folder = m_questions.ChooseFolder ? m_questions.ChooseFolder(m_domainTagId) : QString();
        if (folder.isEmpty())
            return false;
        const qint64 domainId = DomainRowOf(folder);
        if (domainId == 0)
            return false;
        // the rights of the file go to the chosen domain
        m_domainTagId = m_index->Find(domainId)->TagId;
        m_resultId = InsertTreeNode(task.Name, 3, folder, m_session, task.TagID, m_domainTagId, m_questions.DesignMode);
        m_loadings.push_back({task.Task(), int(domainId)});
        UpdateTreeItem(m_resultId, task.Script, task.Name, m_session, task.Hide, task.Icon);
        return true;
    }

    // The domain row at or above a row of the tree; 0 when there is none or the row is not in the tree.
    qint64 DomainRowOf(const QString &id) const
    {
        qint64 up = id.toLongLong();
        const ListRow *row = m_index->Find(up);
        for (int g = 0; g < 10000 && row; ++g) {
            if (row->FType == 1)
                return up;
            up = row->FkId;
            row = m_index->Find(up);
        }
        return 0;
    }

    // The task with the folders above it, into its domain already in the database.
    bool InsertTaskWithItsFolders()
    {
        int domainId = 0;
        for (TFileRow &e : m_entries) {
            const Found g = LookUp(e, m_domainTagId);
            if (e.FType == 1) {
                if (!g.Ok())
                    return Fail(QStringLiteral("Нельзя загрузить задачу т.к. отсутствует область <%1>").arg(m_domainName));
                e.NewId = g.Id.toLongLong();
                domainId = g.DomainId.toInt();
                continue;
            }
            if (g.Ok())
                e.NewId = g.Id.toLongLong();
            else
                InsertEntry(e, m_domainTagId);
            m_imported[e.Id] = e.NewId;
            const QString newId = QString::number(e.NewId);
            if (e.FType == 3 && e.TagID == m_info.TagID()) {
                m_resultId = newId;
                m_loadings.push_back({e.Task(), domainId});
            }
            UpdateTreeItem(newId, e.Script, e.Name, m_session, e.Hide, e.Icon);
        }
        return true;
    }

    const bool m_ask;
    TDbSession *m_session;
    const int m_targetDomainTagId;
    TImportReport &m_report;
    const TImportQuestions &m_questions;
    TFileInfo m_info;
    bool m_counted = false;
    bool m_admin = false;
    std::vector<TFileRow> m_entries; // in file order
    std::optional<ListIndex> m_index;
    std::optional<TTreeNodeInserter> m_inserter;
    TTreeSortNumbers m_numbers; // of the children of the rows inserted (inside the import's transaction)
    TIdMap<qint64> m_imported; // file id -> database id
    std::vector<Loading> m_loadings;
    int m_domainTagId = 0;
    QString m_domainName;
    QString m_resultId;
};

} // namespace

int ImportTreeItem(const QString &text, bool ask, TDbSession *session, int targetDomainTagId, TImportReport *report,
                   const TImportQuestions &questions)
{
    TImportReport localReport;
    TImportRun run(ask, session, targetDomainTagId, report ? *report : localReport, questions);
    if (!run.ReadFile(text) || !run.ConfirmUnmarkedFile() || !run.MayImport())
        return 0;
    run.OpenFilePasswords();
    TOCommit guard(run.Session());
    run.LockAndReadTree();
    if (!run.WriteRows())
        return 0;
    run.AddFileRights();
    if (!run.Written())
        return 0;
    guard.Commit();
    return run.RunConfirmedLoadingScripts();
}

QString LoadingScriptsText(const TTreeTask &entry)
{
    if (entry.Script.isEmpty())
        return QString();
    TDomain domain;
    TTask task;
    TSQLScriptItems *list = nullptr;
    if (entry.FType == 1) {
        domain.LoadFromText(entry.Script);
        list = domain.Options()->LoadingOptions()->SQLScripts();
    } else {
        task.LoadFromText(entry.Script);
        list = task.Options()->LoadingOptions()->SQLScripts();
    }
    QString out;
    for (int i = 0; i < list->Count(); ++i) {
        const TSQLScriptItem *item = list->GetItem(i);
        if (item->Enabled() && !item->Script().isEmpty())
            out += QStringLiteral("-- %1 (TAG_ID = %2)\n%3\n").arg(entry.Name).arg(entry.TagID).arg(item->Script());
    }
    return out;
}

namespace {

bool RunLoadingScripts(const TTreeTask &entry, TDbSession *s, int domainId, TImportReport *report);

} // namespace

bool LoadImportedItem(const TTreeTask &entry, TDbSession *session, int domainId, TImportReport *report)
{
    TDbSession *s = session;
    if (!s || entry.Script.isEmpty())
        return true;
    QString failure;
    try {
        return RunLoadingScripts(entry, s, domainId, report);
    } catch (const Exception &e) {
        failure = e.Message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    const QString message = QStringLiteral("Скрипты загрузки объекта <%1> (ID = %2) не выполнены: %3")
                                .arg(entry.Name, entry.ID, failure);
    if (report)
        report->Messages << message;
    NotifyError(message);
    return false;
}

namespace {

bool RunLoadingScripts(const TTreeTask &entry, TDbSession *s, int domainId, TImportReport *report)
{
    TDomain domain;
    TTask task;
    TSQLScriptItems *list = nullptr;
    QString baseUser;
    TLogonSecret basePass;
    // a pair whose password is not its own (another purpose's box) logs on without one, and says why
    auto secretOf = [s](const TLogonParam *p) {
        try {
            return p->SecretFor(s->LogonDatabase());
        } catch (const EConvertError &e) {
            NotifyWarning(e.Message());
            return TLogonSecret();
        }
    };
    auto takeBase = [&](const TLogonParam *p) {
        if (p->IsGiven()) {
            baseUser = p->User();
            basePass = secretOf(p);
        }
    };
    if (entry.FType == 1) {
        domain.LoadFromText(entry.Script);
        list = domain.Options()->LoadingOptions()->SQLScripts();
        takeBase(domain.Options()->LoadingOptions()->BaseLogon());
    } else {
        task.LoadFromText(entry.Script);
        list = task.Options()->LoadingOptions()->SQLScripts();
        if (domainId != 0) {
            TDomain owner;
            owner.LoadFromText(LoadTaskScript(QString::number(domainId), s));
            takeBase(owner.Options()->LoadingOptions()->BaseLogon());
        }
        takeBase(task.Options()->LoadingOptions()->BaseLogon());
    }
    for (int i = 0; i < list->Count(); ++i) {
        const TSQLScriptItem *item = list->GetItem(i);
        if (!item->Enabled() || item->Script().isEmpty())
            continue;
        QString error;
        QString details = item->Script();
        QString user = baseUser;
        TLogonSecret pass = basePass;
        if (item->Logon()->IsGiven()) {
            user = item->Logon()->User();
            pass = secretOf(item->Logon());
        }
        if (user.isEmpty() || pass.IsEmpty()) {
            error = QStringLiteral("Отсутствуют данные для подключения к БД.");
        } else {
            TDbSession scriptSession;
            scriptSession.SetLogonUsername(user);
            scriptSession.SetLogonSecret(pass);
            scriptSession.SetLogonDatabase(s->LogonDatabase());
            try {
                scriptSession.LogOn();
                TTaskOracleScript runner;
                runner.SetSession(&scriptSession);
                if (!runner.Run(item->Script())) {
                    error = QStringLiteral("При выполнении скрипта возникли ошибки.");
                    details = runner.ErrorText();
                }
            } catch (const Exception &e) {
                error = QStringLiteral("При выполнении скрипта возникли ошибки.");
                details = e.Message();
            }
        }
        if (!error.isEmpty()) {
            const QString message =
                QStringLiteral("%1\n--данные загружаемого объекта\n--ID = %2\n--TAG_ID = %3\n--FTYPE = %4\n--NAME = %5\n\n"
                               "--подключение\n--USER = %6\n--PASS = %7\n\n%8")
                    .arg(error, entry.ID)
                    .arg(entry.TagID)
                    .arg(entry.FType)
                    .arg(entry.Name, user.isEmpty() ? QStringLiteral("отсутствует") : user,
                         pass.IsEmpty() ? QStringLiteral("отсутствует") : QStringLiteral("*********"), details);
            if (report)
                report->Messages << message;
            NotifyError(message);
            return false;
        }
    }
    return true;
}

} // namespace

} // namespace kv
