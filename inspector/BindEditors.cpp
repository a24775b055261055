/*
 * Lets the user link bind variables of SQL texts, scripts and messages to objects of the task and
 * to named values of those objects. The property editors offer the objects and value names, write
 * the choice to the inspected binds and then propose a variable name. The two dialogs edit a
 * working copy of the bind list and copy it back after acceptance, with TBindObjectCache supplying
 * their row texts and images. The SQL helpers compare the variables in a text with the declared
 * binds and deduce a variable's type from its use. RegisterBindEditors ties the editors to classes
 * and property names.
 */
#include "inspector/PropertyEditor.h"
#include "inspector/CollectionEditor.h"
#include "inspector/BindEditors.h"

#include "components/BaseForms.h"
#include "components/CodeDialogs.h"
#include "components/SplitPanels.h"
#include "components/SqlMemo.h"
#include "controls/FilterCustomSqlEdit.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskForms.h"
#include "controls/TaskSqlEdit.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "analytics/AnalyticModel.h"
#include "services/FileObjects.h"
#include "services/RunFile.h"
#include "services/SendMail.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSqlScript.h"
#include "foundation/OracleQuery.h"
#include "inspector/ClassInspector.h"
#include "inspector/ItemListDialog.h"
#include "platform/core/Collection.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlTokens.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "taskmodel/BindLists.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QSet>

namespace kv {

namespace {

// Inspected objects that are no binds are left out; the order of the others is kept.
QList<TBaseBindItem *> BindsOf(const QList<QObject *> &instances)
{
    QList<TBaseBindItem *> binds;
    for (QObject *o : instances)
        if (auto *b = qobject_cast<TBaseBindItem *>(o))
            binds << b;
    return binds;
}

bool AskBindQuestion(const QString &text) { return Notify(NotifyKind::Question, text, QString()); }

} // namespace

// ---- the cache of bind rows --------------------------------------------------------------------------

const TBindObjectCache::TEntry &TBindObjectCache::Get(int id)
{
    // The reference points into the cache, and a Get for a new ID inserts into the same container,
    // so finish with one entry before asking for another ID.
    auto it = m_entries.find(id);
    if (it != m_entries.end())
        return *it;
    TEntry entry;
    TTask *task = m_task;
    if (TTaskCollectionObject *row = TaskObjectRow(task, id)) {
        entry.Found = true;
        entry.Type = row->TypeCode();
        entry.Caption = row->Caption();
        entry.PickCaption = task->Objects()->GetObjectCaption(id);
        // The live object is needed just for types with named members; for other types the row
        // alone supplies the entry, which saves building the object.
        entry.Members = ObjectTypeHas(entry.Type, &TObjectTypeInfo::NamedMembers);
        if (entry.Members) {
            TLiveTaskObject live(row, task);
            ++m_built;
            if (auto *members = dynamic_cast<ITaskMembers *>(live.Object)) {
                for (const TTaskMember &m : members->BindMembers()) {
                    // Keys are upper case, so lookups in Labels and Images must convert the name
                    // first. A member CITY labelled Town gets the text "CITY (Town)"; without a
                    // label it is just CITY.
                    const QString key = m.Name.toUpper();
                    entry.Labels.insert(key, m.Label.isEmpty() ? m.Name : QStringLiteral("%1 (%2)").arg(m.Name, m.Label));
                    entry.Images.insert(key, m.ImageIndex);
                }
            } else {
                // The entry is still stored below with Members set and no labels, so the error is
                // not shown again for each row or refresh that uses this ID.
                ShowObjectTypeError(row);
            }
        }
    }
    // An ID without an object is stored too, with Found false, which saves looking it up again.
    // Entries are not refreshed, which suits a cache that lives as long as one dialog.
    return *m_entries.insert(id, entry);
}

int TBindObjectCache::RowImage(int id, const QString &objectName)
{
    const TEntry &e = Get(id);
    int image = -1;
    if (e.Found) {
        if (e.Members)
            image = e.Images.value(objectName.toUpper(), -1);
        else
            image = ObjectTypeImage(e.Type);
    }
    // A missing object, an unknown member name and a type without an image all end with the image
    // that TBindObjectNameProperty gives its kNone row.
    return image < 0 ? 248 : image;
}

// ---- proposing a variable name ---------------------------------------------------------------------

void ProposeBindName(const QList<TBaseBindItem *> &binds, const QString &objectName)
{
    // The kNone row is a choice of nothing, not a name to propose.
    if (objectName == kNone)
        return;
    // Brackets are dropped and the rest is put in upper case, so [Date1] proposes DATE1.
    QString proposal = objectName;
    proposal.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    proposal = proposal.toUpper();
    if (proposal.isEmpty())
        return;
    QList<TBaseBindItem *> named;
    // Nameless binds take the proposal without a question. The comparison is case-sensitive, so a
    // bind named date1 counts as carrying another name than DATE1. With binds "", A and B and the
    // proposal X, the first becomes X at once; the question names A, and a yes renames both A and
    // B.
    for (TBaseBindItem *b : binds) {
        if (b->Name().isEmpty())
            b->SetName(proposal);
        else if (b->Name() != proposal)
            named << b;
    }
    // one question for every bind that carries another name
    if (!named.isEmpty() &&
        AskBindQuestion(QStringLiteral("Заменить Bind-переменную <%1> на <%2>").arg(named.first()->Name(), proposal)))
        for (TBaseBindItem *b : named)
            b->SetName(proposal);
}

// ---- the object of a bind ---------------------------------------------------------------------------

void TBindObjectProperty::GetValues()
{
    // The object that owns the bind is left out of its own source list unless OffersOwner allows
    // it. An owner of 0 switches this exclusion off, which also covers an instance that is no
    // bind.
    auto *bind = qobject_cast<TBaseBindItem *>(GetInstance());
    const int owner = bind && !OffersOwner() ? bind->OID() : 0;
    AddObjects([owner](const TTaskCollectionObject *row) {
        return ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::BindSource) && !(owner && row->ID() == owner);
    }, 248, 231);
}

QString TBindObjectProperty::GetValue()
{
    // The caption is looked up in Values, so the list has to be filled first.
    GetValues();
    return GetObjectIDCaption(GetInstance(), QStringLiteral("ObjectID"), Values.get());
}

// Turns the chosen caption into an object ID and, for objects with named members, asks for the
// member in a second dialog. The binds are written after that, so every early return, a cancelled
// dialog included, leaves object, name and type as they were.
void TBindObjectProperty::SetValue(const QString &text)
{
    GetValues();
    const int i = Values->IndexOf(text);
    // Text that is not in the list changes nothing.
    if (i < 0)
        return;
    const int id = text == kNone ? 0 : int(Values->ObjectInt(i));
    TTaskCollectionObject *row = TaskObjectRow(Task, id);
    TTask *task = Task;
    // Declared outside the block below because they are needed after the live object and the
    // dialogs in it are gone.
    QString chosen;
    int type = -1; // -1: the type stays
    if (row && ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::NamedMembers)) {
        // each kind of member is chosen in its own list
        TLiveTaskObject live(row, task);
        if (auto *root = qobject_cast<TTaskRoot *>(live.Object)) {
            TOwned<TListViewRootDialog> dialog;
            dialog->SetCaption(QStringLiteral("Список значений (%1)").arg(text));
            if (!dialog->Execute(root->RootItems()))
                return;
            chosen = dialog->GetSelectedValue();
            // An empty choice here sets the type to cftNone, whereas an empty field choice of a
            // data set leaves the type alone.
            type = chosen.isEmpty() ? int(cftNone) : dialog->GetSelectedType();
        } else if (auto *ds = qobject_cast<TTaskDataSet *>(live.Object)) {
            // A data set without fields skips the dialog: the object is linked with an empty value
            // name and the type stays.
            if (ds->BaseFields()->Count() > 0) {
                TOwned<TListViewFieldsDialog> dialog;
                dialog->SetCaption(QStringLiteral("Список полей (%1)").arg(text));
                if (!dialog->Execute(ds->BaseFields(), false))
                    return;
                chosen = dialog->GetSelectedFieldName();
                if (!chosen.isEmpty())
                    type = dialog->GetSelectedFieldType();
            }
        } else if (auto *tree = qobject_cast<TTaskFilterTreeView *>(live.Object)) {
            TOwned<TListViewFilterDialog> dialog;
            dialog->SetCaption(QStringLiteral("Список фильтров (%1)").arg(text));
            if (!dialog->Execute(tree->Items()))
                return;
            chosen = dialog->GetSelectedName();
            // A filter is linked as an object whatever the filter is, so the type does not come
            // from the dialog.
            type = cftObject;
        } else {
            ShowObjectTypeError(row);
            return;
        }
    }
    // the chosen object, its value and the type reach every inspected bind
    const QList<TBaseBindItem *> binds = BindsOf(Instances);
    // The value name is written even when empty, so a name that belonged to the previous object
    // does not stay behind. The type goes to data set binds alone, and just when a choice above
    // set it.
    for (TBaseBindItem *b : binds) {
        b->SetObjectID(id);
        b->SetObjectName(chosen);
        if (SetsType() && type >= 0)
            if (auto *db = qobject_cast<TTaskDataSetBind *>(b))
                db->SetType(TCreateFieldType(type));
    }
    // With nothing chosen the name is empty and ProposeBindName returns without a question.
    ProposeBindName(binds, chosen);
}

// ---- the value name of a bind's object ---------------------------------------------------------------

TEditorAttributes TBindObjectNameProperty::GetAttributes() { return eaMultiObject | eaValueList | eaReadOnlyText | eaOwnerDraw; }

void TBindObjectNameProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    // Added before the checks, so the link can be cleared even when the bind has no object or the
    // object offers no members.
    AddValue(kNone, nullptr, 248);
    auto *bind = qobject_cast<TBaseBindItem *>(GetInstance());
    TTaskCollectionObject *row = bind ? TaskObjectRow(Task, bind->ObjectID()) : nullptr;
    if (!row || !ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::NamedMembers))
        return;
    // Members carry -1 as their data pointer while the kNone row carries null, so the two differ
    // in data as well as in text.
    void *entry = reinterpret_cast<void *>(qintptr(-1));
    TLiveTaskObject live(row, Task);
    auto *members = dynamic_cast<ITaskMembers *>(live.Object);
    if (!members) {
        ShowObjectTypeError(row);
        return;
    }
    // Disabled members are not offered, yet SetValue searches all members for the type.
    for (const TTaskMember &m : members->BindMembers())
        if (!m.Disabled)
            AddValue(m.Name, entry, m.ImageIndex);
}

QString TBindObjectNameProperty::GetValue()
{
    const QString stored = GetStrValue();
    const QString text = stored.isEmpty() ? kNone : stored;
    // Filling the list builds the live object, so it is done when the shown text changes and not
    // at every read. An empty m_shown, as SetValue leaves it, forces a refill.
    if (text != m_shown || m_shown.isEmpty()) {
        GetValues();
        m_shown = text;
    }
    return text;
}

void TBindObjectNameProperty::SetValue(const QString &text)
{
    m_shown.clear();
    // The kNone caption is display text; what the bind stores for it is an empty name.
    const QString value = text == kNone ? QString() : text;
    const QList<TBaseBindItem *> binds = BindsOf(Instances);
    for (TBaseBindItem *b : binds)
        b->SetObjectName(value);
    if (value.isEmpty())
        return;
    // The name is proposed before the SetsType test, so binds without a type of their own get a
    // proposal as well.
    ProposeBindName(binds, value);
    if (!SetsType())
        return;
    // The inspected binds may point to different objects, so the type is looked up for each one in
    // its own object. A bind whose object has no member of this name keeps its type.
    for (TBaseBindItem *b : binds) {
        auto *db = qobject_cast<TTaskDataSetBind *>(b);
        TTaskCollectionObject *row = db ? TaskObjectRow(Task, db->ObjectID()) : nullptr;
        if (!row || !ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::NamedMembers))
            continue;
        TLiveTaskObject live(row, Task);
        if (auto *members = dynamic_cast<ITaskMembers *>(live.Object))
            for (const TTaskMember &m : members->BindMembers())
                if (m.Name.compare(value, Qt::CaseInsensitive) == 0) {
                    db->SetType(TCreateFieldType(m.Type));
                    break;
                }
    }
}

QStringList TDataSetBindsTypeProperty::Names() const
{
    // cftNone, the value used here for an unknown type, is not among the offered names.
    return {QStringLiteral("cftDate"), QStringLiteral("cftFloat"), QStringLiteral("cftInteger"),
            QStringLiteral("cftObject"), QStringLiteral("cftString")};
}

// ---- the data set's binds -----------------------------------------------------------------------------

namespace {
QString FieldTypeName(TCreateFieldType type)
{
    return GetEnumName(QMetaEnum::fromType<TCreateFieldType>(), int(type));
}
} // namespace

QString TDataSetBindsProperty::GetBindCaption(const TCollectionItem *item) const
{
    auto *bind = qobject_cast<const TTaskDataSetBind *>(item);
    if (!bind)
        return QString();
    const TTaskCollectionObject *row = TaskObjectRow(Task, bind->ObjectID());
    // The three-argument arg fills all places in one pass, so a name that contains %2 is not
    // expanded again. A bind CITY linked to an object Towns reads "CITY - cftString  [Towns]";
    // without an object the bracketed part is missing.
    return QStringLiteral("%1 - %2%3")
        .arg(bind->Name(), FieldTypeName(bind->Type()),
             row ? QStringLiteral("  [%1]").arg(row->Caption()) : QString());
}

// a list row edited in its dialog; several data sets are not offered together
TEditorAttributes TDataSetBindsProperty::GetAttributes()
{
    return (TMClassProperty::GetAttributes() | eaDialog | eaResizableRow) & ~eaMultiObject;
}

QString TDataSetBindsProperty::GetValue()
{
    auto *binds = qobject_cast<TTaskDataSetBinds *>(GetObjectValue());
    if (!binds || binds->Count() == 0)
        return kEmpty;
    QString text;
    // One line per bind, which is why GetAttributes asks for a resizable row.
    for (int i = 0; i < binds->Count(); ++i)
        text += GetBindCaption(binds->GetItem(i)) + QLatin1Char('\n');
    return text;
}

// Edits a copy of the bind list, so the data set sees nothing until the dialog is accepted. The
// handlers below capture the copy and the cache by reference; both are declared before the dialog
// and so outlive it.
bool TDataSetBindsProperty::Edit()
{
    auto *original = qobject_cast<TTaskDataSetBinds *>(GetObjectValue());
    if (!original)
        return false;
    TTaskDataSetBinds copy;
    // The copy is a separate collection and must be told the OID. TBindObjectProperty::GetValues
    // compares a bind's OID with the offered objects to leave the owner out.
    copy.SetOID(original->OID());
    CopyCollection(original, &copy);
    TBindObjectCache cache(Task);
    // wide enough for the row names and an object's pick caption ("Город  [Главная форма -> Фильтры]") whole
    TItemListDialog dialog(QStringLiteral("DataSetBindsDialog"), QStringLiteral("Список Bind переменных"), 960, 300);
    dialog.Task = Task;
    dialog.FillRow = [&cache](TCollectionItem *item, TListItem *row) {
        auto *bind = static_cast<TTaskDataSetBind *>(item);
        const TBindObjectCache::TEntry &e = cache.Get(bind->ObjectID());
        row->SetCaption(bind->Name().isEmpty() ? kNone : bind->Name());
        // The pick caption is shown here, while the SQL dialog below shows the plain caption and
        // has a column of its own for the value.
        row->SetSubItems({FieldTypeName(bind->Type()), e.Found ? e.PickCaption : kNone});
        row->SetImageIndex(cache.RowImage(bind->ObjectID(), bind->ObjectName()));
    };
    dialog.AskDelete = [](TCollectionItem *item) {
        const QString name = static_cast<TTaskDataSetBind *>(item)->Name();
        // A nameless row is removed without a question.
        return name.isEmpty() || AskBindQuestion(QStringLiteral("Удалить <%1> ?").arg(name));
    };
    // a new bind takes the name of the first variable of the query that has none yet and that the master link
    // does not fill (a detail's variable named in its detail fields takes the master's value); without one it
    // stays nameless until the object chosen for it proposes a name
    auto *dataSet = qobject_cast<TTaskDataSet *>(GetInstance());
    dialog.InitNew = [&](TCollectionItem *item) {
        // The returned names are in upper case, so the detail fields are converted the same way
        // before removal. With variables CITY, DAY and MASTER, a bind for CITY and MASTER among
        // the detail fields, the new bind is named DAY.
        QStringList free = VariablesWithoutBind(dataSet ? dataSet->SQLText() : QString(), &copy, Task);
        if (dataSet)
            for (const QString &linked : TTaskDataSet::SplitFieldList(dataSet->DetailFields()))
                free.removeAll(linked.trimmed().toUpper());
        // Without a data set the text is empty and yields no variables, so the code below runs
        // with dataSet set.
        if (free.isEmpty())
            return;
        auto *bind = static_cast<TTaskDataSetBind *>(item);
        bind->SetName(free.first());
        // where the query uses it tells the type (the column compared with it, a cast), else a field of the same
        // name; otherwise the bind's own default stays
        TCreateFieldType type = BindTypeFromUse(dataSet->SQLText(), bind->Name(), dataSet, Task);
        // The loop condition tests the type as well: fields are searched just when the query gave
        // no type, and the search ends at the first match that has one.
        for (int i = 0; i < dataSet->BaseFields()->Count() && type == cftNone; ++i)
            if (const TTaskField *f = dataSet->BaseFields()->GetItem(i); f->FieldName().compare(bind->Name(), Qt::CaseInsensitive) == 0)
                type = f->FieldType();
        if (type != cftNone)
            bind->SetType(type);
    };
    dialog.CanClose = [&copy] {
        // One nameless bind is enough to keep the dialog open, for a bind without a name cannot
        // match a variable.
        for (int i = 0; i < copy.Count(); ++i)
            if (copy.GetItem(i)->Name().isEmpty()) {
                Notify(NotifyKind::Information, QStringLiteral("В списке находится строка без наименования переменной"),
                       QStringLiteral("ВНИМАНИЕ!"));
                return false;
            }
        return true;
    };
    dialog.Build(&copy, QStringLiteral("BindPanel"), QStringLiteral("BindInspector"), QStringLiteral("BindListView"), 480,
                 {{QStringLiteral("Наименование"), 100}, {QStringLiteral("Тип"), 90}, {QStringLiteral("Объект данных"), 260}},
                 {QStringLiteral("Добавить переменную"), QStringLiteral("Удалить переменную")}, true);
    // A dialog accepted without changes counts as no edit, and the original list is not rewritten.
    if (!dialog.Run() || !dialog.Modified)
        return false;
    CopyCollection(&copy, original);
    // the detail field list names bind variables: with none left it names nothing
    if (original->Count() == 0)
        if (auto *ds = qobject_cast<TTaskDataSet *>(GetInstance()))
            ds->SetDetailFields(QString());
    return true;
}

// ---- SQL with its own binds ---------------------------------------------------------------------------

QStringList VariablesWithoutBind(const QString &sql, const TCollection *binds, const TTask *task)
{
    // Each link in the chain may be absent; without a session the text is read by PostgreSQL
    // rules.
    TDbSession *session = task && task->Host() ? task->Host()->Session() : nullptr;
    const std::unique_ptr<TStringList> names =
        GetSQLVariables(sql.trimmed(), session ? session->Engine() : TDbEngine::PostgreSQL, false);
    QStringList out;
    for (int i = 0; i < names->Count(); ++i) {
        const QString name = names->Get(i).toUpper();
        if (!out.contains(name) && !(binds && BindNameExists(binds, name)))
            out << name;
    }
    return out;
}

namespace {

// The field type a cast's type name gives (cftNone for one it does not know).
TCreateFieldType CastType(const QString &typeName)
{
    // Type names are matched without case. The prefix test for timestamp also takes in
    // timestamptz.
    const QString t = typeName.toLower();
    if (t == QLatin1String("date") || t.startsWith(QLatin1String("timestamp")) || t == QLatin1String("datetime") ||
        t == QLatin1String("time"))
        return cftDate;
    if (t == QLatin1String("int") || t == QLatin1String("integer") || t == QLatin1String("bigint") ||
        t == QLatin1String("smallint") || t == QLatin1String("int4") || t == QLatin1String("int8") ||
        t == QLatin1String("int2"))
        return cftInteger;
    // Callers pass a single token, so "double precision" arrives as double.
    if (t == QLatin1String("numeric") || t == QLatin1String("decimal") || t == QLatin1String("real") ||
        t == QLatin1String("float") || t == QLatin1String("double") || t == QLatin1String("float8") ||
        t == QLatin1String("float4") || t == QLatin1String("number"))
        return cftFloat;
    if (t == QLatin1String("text") || t == QLatin1String("varchar") || t == QLatin1String("char") ||
        t == QLatin1String("character") || t == QLatin1String("varchar2"))
        return cftString;
    return cftNone;
}

// Callers step over a run of these tokens, so an operator such as >= counts as one comparison even
// when it comes as two tokens.
bool IsComparison(const QString &sql, const TSqlToken &t)
{
    if (t.Kind == TSqlTokenKind::Punct)
        return t.IsPunct(sql, u'=') || t.IsPunct(sql, u'<') || t.IsPunct(sql, u'>') || t.IsPunct(sql, u'!');
    return t.IsWord(sql, QLatin1String("like")) || t.IsWord(sql, QLatin1String("ilike")) ||
           t.IsWord(sql, QLatin1String("between")) || t.IsWord(sql, QLatin1String("in"));
}

} // namespace

// Looks at each use of the variable in turn: a cast first, then a function named like a type, then
// the column compared with it on the left, then on the right. The first clue that gives a type
// wins; a clue that gives cftNone lets the search go on, also to later uses of the same variable.
TCreateFieldType BindTypeFromUse(const QString &sql, const QString &name, const TTaskDataSet *dataSet, const TTask *task)
{
    TDbSession *session = task && task->Host() ? task->Host()->Session() : nullptr;
    std::vector<TSqlToken> all = TokenizeSql(sql, session ? session->Engine() : TDbEngine::PostgreSQL);
    // With the non-code tokens dropped, code[i - 1] and code[i + 1] are the real neighbours
    // whatever stood between them.
    std::vector<TSqlToken> code;
    for (const TSqlToken &t : all)
        if (t.IsCode())
            code.push_back(t);
    // Gives the type of the data set's field with the column's name, or cftNone when there is no
    // data set, no such field or the token is not a name.
    auto fieldType = [&](const TSqlToken &column) {
        if (!dataSet || (column.Kind != TSqlTokenKind::Word && column.Kind != TSqlTokenKind::QuotedName))
            return cftNone;
        QString columnName = column.Text(sql).toString();
        // A quoted name still has its delimiters, which field names lack, so the first and last
        // characters are cut off.
        if (column.Kind == TSqlTokenKind::QuotedName)
            columnName = columnName.mid(1, columnName.size() - 2);
        for (int i = 0; i < dataSet->BaseFields()->Count(); ++i)
            if (const TTaskField *f = dataSet->BaseFields()->GetItem(i); f->FieldName().compare(columnName, Qt::CaseInsensitive) == 0)
                return f->FieldType();
        return cftNone;
    };
    // Signed on purpose: the index j below can reach -1 when the variable stands at the start of
    // the text.
    const int n = int(code.size());
    for (int i = 0; i < n; ++i) {
        if (code[i].Kind != TSqlTokenKind::Parameter || code[i].Name(sql).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // a cast of the variable: ":X::date", "cast(:X as date)"
        if (i + 2 < n && code[i + 1].Text(sql) == QLatin1String("::") && code[i + 2].Kind == TSqlTokenKind::Word)
            if (const TCreateFieldType t = CastType(code[i + 2].Text(sql).toString()); t != cftNone)
                return t;
        // In cast(:X as date) the variable is token 2, so cast is at i - 2, the parenthesis at i -
        // 1 and the type at i + 2; the bounds test covers both ends.
        if (i >= 2 && i + 2 < n && code[i - 1].IsPunct(sql, u'(') && code[i - 2].IsWord(sql, QLatin1String("cast")) &&
            code[i + 1].IsWord(sql, QLatin1String("as")) && code[i + 2].Kind == TSqlTokenKind::Word)
            if (const TCreateFieldType t = CastType(code[i + 2].Text(sql).toString()); t != cftNone)
                return t;
        // a function of the type's name around it: "date(:X)"
        if (i >= 2 && code[i - 1].IsPunct(sql, u'(') && code[i - 2].Kind == TSqlTokenKind::Word &&
            !code[i - 2].IsWord(sql, QLatin1String("cast")))
            if (const TCreateFieldType t = CastType(code[i - 2].Text(sql).toString()); t != cftNone)
                return t;
        // the column before the comparison ("col >= :X", "t.col = :X", "col between :A and :B", "col in (:X")
        int j = i - 1;
        // In "col in (:X" the tokens are col 0, in 1, the parenthesis 2 and the variable 3. j
        // starts at 2, moves to 1 here and reaches col in the loop below.
        if (j >= 0 && code[j].IsPunct(sql, u'(') && j >= 1 && code[j - 1].IsWord(sql, QLatin1String("in")))
            --j;
        // For :B in "col between :A and :B" j starts at 3, on the and, and jumps back to 1, the
        // between. An and without between two tokens earlier is an ordinary conjunction and is not
        // crossed.
        if (j >= 2 && code[j].IsWord(sql, QLatin1String("and")) && code[j - 2].IsWord(sql, QLatin1String("between")))
            j -= 2;
        bool compared = false;
        while (j >= 0 && IsComparison(sql, code[j])) {
            compared = true;
            --j;
        }
        // Without the compared flag any word standing before the variable would be taken for a
        // column.
        if (compared && j >= 0)
            if (const TCreateFieldType t = fieldType(code[j]); t != cftNone)
                return t;
        // the column after it (":X = col", ":X < t.col")
        int k = i + 1;
        compared = false;
        while (k < n && IsComparison(sql, code[k])) {
            compared = true;
            ++k;
        }
        // Steps over qualifiers to the last name: in ":X < t.col" k goes from t to col. The left
        // side needs no such step, as the column name itself is next to the operator.
        while (compared && k + 2 < n && code[k + 1].IsPunct(sql, u'.'))
            k += 2;
        if (compared && k < n)
            if (const TCreateFieldType t = fieldType(code[k]); t != cftNone)
                return t;
    }
    // With cftNone the data set dialog turns to the field that has the variable's own name.
    return cftNone;
}

// Returns the message for the first mismatch, or an empty string when variables and binds agree.
// The order is fixed: a variable without a bind, then a bind without an object, then a bind the
// text does not use. Unlike in VariablesWithoutBind, binds must not be null here.
QString CheckSQLBinds(const QString &sql, const TCollection *binds, const TTask *task)
{
    TDbSession *session = task && task->Host() ? task->Host()->Session() : nullptr;
    const std::unique_ptr<TStringList> names =
        GetSQLVariables(sql.trimmed(), session ? session->Engine() : TDbEngine::PostgreSQL, false);
    QStringList variables;
    for (int i = 0; i < names->Count(); ++i)
        if (!variables.contains(names->Get(i).toUpper()))
            variables << names->Get(i).toUpper();
    for (const QString &v : variables)
        if (!BindNameExists(binds, v))
            return QStringLiteral("В SQL скрипте указана не объявленная Bind-переменная <%1>").arg(v);
    if (HasUnboundBind(binds))
        return QStringLiteral("В списке находится строка без объекта");
    for (TCollectionItem *item : binds->ItemList()) {
        const QString name = static_cast<TBaseBindItem *>(item)->Name().toUpper();
        if (!variables.contains(name))
            return QStringLiteral("В SQL скрипте отсутствует объявленная Bind-переменная <%1>").arg(name);
    }
    return QString();
}

namespace {
// The two SQL edit classes are tried in turn; a null result, also for a null edit, is how callers
// recognise something that is no SQL edit.
TCollection *BindsOfEdit(QObject *edit)
{
    if (auto *e = qobject_cast<TTaskSQLEdit *>(edit))
        return e->Binds();
    if (auto *e = qobject_cast<TFilterCustomSQLEdit *>(edit))
        return e->Binds();
    return nullptr;
}
} // namespace

// Edits the text and its binds together and writes both to the edit and the others, or to none of
// them if the dialog is cancelled. It returns true when the values were written.
bool ExecuteSQLEditDialog(TTask *task, QObject *edit, const QList<QObject *> &others)
{
    auto *original = qobject_cast<TTaskCollection *>(BindsOfEdit(edit));
    if (!original)
        return false;
    // RegisterBindEditors gives filter binds other object editors than SQL edit binds, so the copy
    // needs the collection class that goes with the edit.
    const bool filter = qobject_cast<TFilterCustomSQLEdit *>(edit) != nullptr;
    std::unique_ptr<TTaskCollection> copy;
    if (filter)
        copy = std::make_unique<TFilterCustomSQLBinds>();
    else
        copy = std::make_unique<TTaskSQLEditBinds>();
    copy->SetOID(original->OID());
    CopyBinds(copy.get(), original);

    TBindObjectCache cache(task);
    TItemListDialog dialog(filter ? QStringLiteral("FilterCustomSQLDialog") : QStringLiteral("SQLEditDialog"),
                           QStringLiteral("Редактор SQL-скрипта с использованием Bind переменных"), 800, 500);
    dialog.Task = task;
    dialog.FillRow = [&cache](TCollectionItem *item, TListItem *row) {
        auto *bind = static_cast<TBaseBindItem *>(item);
        const TBindObjectCache::TEntry &e = cache.Get(bind->ObjectID());
        row->SetCaption(bind->Name().isEmpty() ? kNone : bind->Name());
        QStringList sub;
        // The second column shows the value: kNone for a missing object or one without members,
        // the member's label when the name is known, and nothing when the object has members but
        // this name is not one of them.
        if (!e.Found)
            sub = QStringList{kNone, kNone};
        else if (e.Members) {
            sub << e.Caption;
            if (e.Labels.contains(bind->ObjectName().toUpper()))
                sub << e.Labels.value(bind->ObjectName().toUpper());
        } else
            sub = QStringList{e.Caption, kNone};
        row->SetSubItems(sub);
        row->SetImageIndex(cache.RowImage(bind->ObjectID(), bind->ObjectName()));
    };
    dialog.AskDelete = [](TCollectionItem *item) {
        return AskBindQuestion(QStringLiteral("Удалить <%1> ?").arg(static_cast<TBaseBindItem *>(item)->Name()));
    };
    // CanClose captures this variable by reference and reads it at closing time. The memo can be
    // created only after Build has made the dialog, but it must be set before Run.
    TSQLMemo *memo = nullptr;
    dialog.CanClose = [&] {
        // The check uses the working copy and the text as it stands in the memo, not the stored
        // values.
        const QString message = CheckSQLBinds(memo->Text(), copy.get(), task);
        if (message.isEmpty())
            return true;
        Notify(NotifyKind::Error, message);
        return false;
    };
    dialog.Build(copy.get(), QStringLiteral("BindPanel"), QStringLiteral("BindInspector"), QStringLiteral("BindListView"),
                 300,
                 {{QStringLiteral("Наименование"), 100}, {QStringLiteral("Объект данных"), filter ? 170 : 150},
                  {QStringLiteral("Значение объекта"), 150}},
                 {QStringLiteral("Добавить переменную"), QStringLiteral("Удалить переменную")}, false);
    auto *sqlPanel = SetupControl(new TMNetScapePanel(dialog.Dialog), QStringLiteral("SQLPanel"), dialog.Dialog, alBottom);
    sqlPanel->SetHeight(300);
    sqlPanel->SetSaveIni(true);
    sqlPanel->Load(0, 0);
    memo = SetupControl(new TSQLMemo(dialog.Dialog), QStringLiteral("SQLMemo"), sqlPanel, alClient);
    memo->SetSQLMemoSyn(true);
    memo->SetText(GetStrProp(edit, QStringLiteral("SQLText")));
    // There is no Modified test as in the data set dialog, so an accepted dialog writes back even
    // when nothing changed.
    if (!dialog.Run())
        return false;
    // the text as typed and the binds reach the edited object and every other inspected one
    QList<QObject *> targets{edit};
    // Null entries and repeats are dropped, and edit itself comes first, so each object is written
    // once.
    for (QObject *o : others)
        if (o && o != edit && !targets.contains(o))
            targets << o;
    for (QObject *target : targets) {
        if (TCollection *binds = BindsOfEdit(target))
            CopyBinds(binds, copy.get());
        // The text is read from the memo while the dialog that owns it still exists.
        SetStrProp(target, QStringLiteral("SQLText"), memo->Text());
    }
    return true;
}

// Several objects may be edited together, as Edit hands the others over to the dialog.
TEditorAttributes TSQLEditProperty::GetAttributes() { return eaMultiObject | eaDialog | eaResizableRow; }

QString TSQLEditProperty::GetValue()
{
    QObject *edit = GetObjectValue();
    // An object that is no SQL edit shows as blank, while an SQL edit without text shows kEmpty.
    if (!BindsOfEdit(edit))
        return QString();
    const QString s = GetStrProp(edit, QStringLiteral("SQLText"));
    return s.isEmpty() ? kEmpty : s;
}

bool TSQLEditProperty::Edit()
{
    QList<QObject *> others;
    // Index 0 is skipped because its object is the one passed as edit. Instances and PropInfos run
    // in parallel, so the same index must be used for both.
    for (qsizetype i = 1; i < Instances.size(); ++i)
        others << GetObjectProp(Instances[i], PropInfos[i]);
    return ExecuteSQLEditDialog(Task, GetObjectValue(), others);
}

void RegisterBindEditors()
{
    // Static, so the flag keeps its value between calls and RegisterClassEditorsOnce can tell a
    // repeated call from the first.
    static bool done = false;
    RegisterClassEditorsOnce(done, [](TClassEditorReg reg) {
        // an SQL text with binds is edited as one wherever it is declared, as an item editor factory answers a
        // type
        TMPropertyEditorCollection *r = GetPropertyEditors();
        r->Register(QMetaType::fromType<TTaskSQLEdit *>(), nullptr, EditorClassOf<TSQLEditProperty>, QString());
        r->Register(QMetaType::fromType<TFilterCustomSQLEdit *>(), nullptr, EditorClassOf<TFilterCustomSQLProperty>,
                    QString());
        // These entries are tied to a class and a property name. Data set binds get editor classes
        // of their own, while the three classes in the loop below share the base editors.
        reg(&TTaskDataSet::staticMetaObject, EditorClassOf<TDataSetBindsProperty>, "Binds");
        reg(&TTaskDataSetBind::staticMetaObject, EditorClassOf<TDataSetBindObjectProperty>, "ObjectID");
        reg(&TTaskDataSetBind::staticMetaObject, EditorClassOf<TDataSetBindObjectNameProperty>, "ObjectName");
        reg(&TTaskDataSetBind::staticMetaObject, EditorClassOf<TDataSetBindsTypeProperty>, "Type");
        for (const QMetaObject *cls :
             {&TTaskSQLScriptBind::staticMetaObject, &TTaskMessagesBind::staticMetaObject, &TTaskSQLEditBind::staticMetaObject}) {
            reg(cls, EditorClassOf<TBindObjectProperty>, "ObjectID");
            reg(cls, EditorClassOf<TBindObjectNameProperty>, "ObjectName");
        }
        // Filter binds choose their objects with the filter editors instead of the general ones
        // from the loop.
        reg(&TFilterCustomSQLBind::staticMetaObject, EditorClassOf<TTaskFilterObjectProperty>, "ObjectID");
        reg(&TFilterCustomSQLBind::staticMetaObject, EditorClassOf<TTaskFilterObjectNameProperty>, "ObjectName");
    });
}

} // namespace kv
