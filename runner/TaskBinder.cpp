// Binds and expressions of the task's runtime: the values of other objects, found by ID in the object table,
// reach SQL texts only as typed bind variables; run conditions read them; scripts write results back; the
// change-of-properties object writes them into properties.
#include "runner/TaskBinder.h"

#include "runner/OpenCascade.h"
#include "runner/TaskRuntime.h"

#include "controls/MessageDialog.h"
#include "foundation/Host.h"

#include "controls/FilterCustomSqlEdit.h"
#include "controls/TaskActions.h"
#include "controls/TaskButtons.h"
#include "controls/TaskEditors.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskForms.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "controls/TaskSqlEdit.h"
#include "foundation/PkgUtl.h"
#include "foundation/Values.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variants.h"
#include "foundation/PropPaths.h"
#include "platform/core/Published.h"
#include "platform/db/Fields.h"
#include "services/ObjectComponents.h"
#include "services/FileObjects.h"
#include "services/RunFile.h"
#include "services/SendMail.h"
#include "services/TaskExcel.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/db/SqlText.h"
#include "platform/db/SqlTokens.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskSwitch.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSqlScript.h"
#include "taskmodel/TaskInterfaces.h"

#include <QBuffer>
#include <QRegularExpression>

namespace kv {

using TBoundUse = TTaskRuntime::TBoundUse;
using TBound = TTaskRuntime::TBound;

namespace {

// Only text can be empty here: "" counts as no value, while 0, false and a single space are
// values.
bool IsNullOrEmpty(const QVariant &v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// The text without leading comments and without parentheses around all of it.
QString StripOuterParentheses(const QString &text)
{
    // The dot matches line ends so that a block comment may span lines, and the optional \n lets a
    // "--" comment end the text. The group repeats, so mixed runs of blanks and comments go in one
    // pass.
    static const QRegularExpression lead(QStringLiteral("^(\\s+|--[^\\n]*\\n?|/\\*.*?\\*/)+"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString t = text;
    t.remove(lead);
    t = t.trimmed();
    // Each round takes off one pair, and only if the first parenthesis closes at the last
    // character. "((a))" becomes "(a)" and then "a"; in "(a) + (b)" the depth is back to 0 at
    // index 2, before the end, so the text stays whole.
    while (t.startsWith(u'(') && t.endsWith(u')')) {
        int depth = 0;
        bool wraps = true;
        for (int i = 0; i < t.size(); ++i) {
            if (t[i] == u'(')
                ++depth;
            else if (t[i] == u')' && --depth == 0 && i != t.size() - 1) {
                wraps = false;
                break;
            }
        }
        if (!wraps)
            break;
        t = t.mid(1, t.size() - 2);
        // Comments may also stand just inside the parentheses, and would otherwise hide the first
        // word from IsQueryText.
        t.remove(lead);
        t = t.trimmed();
    }
    return t;
}

// A text that is a query of its own runs as it stands, so that several rows are an error on both
// engines, as a scalar sub-query is on the original server.
bool IsQueryText(const QString &stripped)
{
    // The word boundary keeps names that merely begin with these words, such as with_total, from
    // being taken for a query.
    static const QRegularExpression word(QStringLiteral("^(select|with)\\b"), QRegularExpression::CaseInsensitiveOption);
    return word.match(stripped).hasMatch();
}

// SQLite answers a scalar sub-query that finds several rows with its first row; PostgreSQL, like the
// original server, refuses it. On SQLite each sub-query that stands for a value in the expression goes
// through kv_single_value, which refuses a second row. Sub-queries of in, exists, any, all and some are
// lists, not values, and stay as they are.
QString GuardScalarSubqueries(const QString &expression, TDbEngine engine)
{
    if (engine != TDbEngine::SQLite)
        return expression;
    const std::vector<TSqlToken> tokens = TokenizeSql(expression, engine);
    QList<std::pair<int, int>> spans; // "(" to past its ")"
    // The last code token before the current one; at a "(" it tells a list (after in, exists and
    // the like) from a value.
    const TSqlToken *previous = nullptr;
    int skipUntil = -1;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const TSqlToken &t = tokens[i];
        // Tokens inside a recorded sub-query are passed over, so only the outermost one is wrapped
        // and the spans never overlap. A list sub-query is not recorded, so value sub-queries
        // within it are still found.
        if (!t.IsCode() || t.Start < skipUntil)
            continue;
        if (t.IsPunct(expression, u'(')) {
            size_t next = i + 1;
            while (next < tokens.size() && !tokens[next].IsCode())
                ++next;
            const bool query = next < tokens.size() && (tokens[next].IsWord(expression, QLatin1String("select")) ||
                                                         tokens[next].IsWord(expression, QLatin1String("with")));
            bool list = false;
            for (const char *w : {"in", "exists", "any", "all", "some"})
                list = list || (previous && previous->IsWord(expression, QLatin1String(w)));
            // The matching parenthesis is the first ")" with the depth of the opening one. If
            // there is none, no span is recorded and the text stays as written.
            if (query && !list)
                for (size_t close = next; close < tokens.size(); ++close)
                    if (tokens[close].Depth == t.Depth && tokens[close].IsPunct(expression, u')')) {
                        spans << std::make_pair(t.Start, tokens[close].End());
                        skipUntil = tokens[close].End();
                        break;
                    }
        }
        previous = &t;
    }
    QString out = expression;
    // Working from the last span to the first keeps the earlier positions valid while the text
    // grows. In "a + (select b from t)" the span is 4 to 21, so the inner text is the 15
    // characters from position 5, without the parentheses.
    for (auto it = spans.crbegin(); it != spans.crend(); ++it) {
        const QString inner = expression.mid(it->first + 1, it->second - it->first - 2);
        out.replace(it->first, it->second - it->first,
                    QStringLiteral("(with kv_sub(kv_v) as (%1) select kv_single_value(kv_v) from kv_sub)").arg(inner));
    }
    return out;
}

} // namespace

// A null object gives an invalid variant too, so callers can pass on the result of Resolve without
// testing it.
QVariant TTaskBinder::ValueOf(QObject *object)
{
    // memories, free edits and single-value filters have a value; other objects give none
    auto *value = dynamic_cast<ITaskValue *>(object);
    return value ? value->ObjectValue() : QVariant();
}

// False when the object holds no value, when there is no query, or when the object itself declines
// to declare the variable.
bool TTaskBinder::DeclareObjectVariable(QObject *object, const QString &name, TDbQuery *query)
{
    auto *value = dynamic_cast<ITaskValue *>(object);
    return value && query && value->DeclareObjectValue(query, name);
}

QVariant TTaskBinder::GetObjectValue(QObject *sender, int objectId)
{
    return ValueOf(m_runtime.Resolve(sender, objectId, TBoundUse::Value).Object);
}

// Gives each bind of the data set its object's present value. An object that offers the named
// member as a collection goes in as one complex variable, the others as a single value. Binds
// without an object ID are left alone.
void TTaskBinder::BindDataSet(TTaskDataSet *dataSet)
{
    if (!dataSet || !m_runtime.Task())
        return;
    TTaskDataSetBinds *binds = dataSet->Binds();
    for (int i = 0; i < binds->Count(); ++i) {
        TTaskDataSetBind *bind = binds->GetItem(i);
        if (bind->ObjectID() == 0)
            continue;
        const TBound bound = m_runtime.Resolve(dataSet, bind->ObjectID(), TBoundUse::Value);
        // Without a row the variable is left as it is. A row whose object is null goes on, and its
        // variable is bound as null.
        if (!bound.Row)
            continue;
        // a collection member (a tree filter's level) is one collection variable, whatever its size; a
        // member without one is null
        auto *members = dynamic_cast<ITaskMembers *>(bound.Object);
        if (members && members->MembersAreCollections())
            if (const QVariantList *elements = members->MemberCollection(bind->ObjectName())) {
                // The variable is declared again when it is missing or has another type, since a
                // collection can only go into an otObject variable here.
                const int index = dataSet->VariableIndex(bind->Name());
                if (index < 0 || dataSet->VariableType(index) != otObject)
                    dataSet->DeclareVariable(bind->Name(), otObject);
                dataSet->SetComplexVariable(bind->Name(), *elements);
                continue;
            }
        const QVariant value = ValueOf(bound.Object);
        // an optional condition costs nothing when its filter has a value
        if (!IsNullOrEmpty(value))
            dataSet->RemoveNullCondition(bind->Name());
        // A variable that already exists keeps its declaration and only gets a new value. An empty
        // string is written as a database null, so a cleared filter and an unset one bind alike.
        if (dataSet->VariableIndex(bind->Name()) < 0)
            dataSet->DeclareBind(bind);
        dataSet->SetVariable(bind->Name(), IsNullOrEmpty(value) ? DbNull() : value);
    }
}

// Declares one variable from the object that the item names, by member if the object has members,
// otherwise from its own value. False means nothing was declared; wrongClass tells callers whether
// the class was the reason, as they then leave out their string fallback. The item must not be
// null and a task must be present, because the data set check reads the task's objects; ownerId
// names the caller in its messages.
bool TTaskBinder::DeclareBind(QObject *sender, TDbQuery *query, const TBaseBindItem *item, int ownerId,
                                 bool &wrongClass, bool treeCollections)
{
    const TBound bound = m_runtime.Resolve(sender, item->ObjectID(), TBoundUse::Call);
    wrongClass = bound.WrongClass;
    QObject *object = bound.Object;
    if (!object)
        return false;
    auto *members = dynamic_cast<ITaskMembers *>(object);
    if (!members)
        return DeclareObjectVariable(object, item->Name(), query);
    // EvaluateSQLExpression passes false for treeCollections, so such an object fails here and the
    // expression gets its string variable instead.
    if (members->MembersAreCollections() && !treeCollections)
        return false;
    // a field is read from the current record: a closed data set or a missing field is told
    if (auto *ds = qobject_cast<TTaskDataSet *>(object))
        if (!CheckDataSetField(m_runtime.Task()->Objects()->GetObjectText(ownerId), ds, item->ObjectName(), bound.Row))
            return false;
    return members->DeclareMemberVariable(query, item->ObjectName(), item->Name());
}

void TTaskBinder::BindScriptInput(QObject *sender, TDbQuery *query, TBaseBindItem *item)
{
    // Only script and message binds are accepted; an item of another class leaves the query
    // untouched.
    if (!query || !item || (!qobject_cast<TTaskSQLScriptBind *>(item) && !qobject_cast<TTaskMessagesBind *>(item)))
        return;
    if (item->ObjectID() == 0 || !m_runtime.Task())
        return;
    // The fallback keeps the variable declared when, say, the object is missing or its data set is
    // closed. After a wrong class the variable is not declared here.
    bool wrongClass = false;
    if (!DeclareBind(sender, query, item, item->OID(), wrongClass) && !wrongClass)
        query->DeclareVariable(item->Name(), otString); // the string fallback: the variable is null
}

// Reads a variable back from the query, so it belongs after the script has run. Only script binds
// can return a value; message binds are inputs alone.
void TTaskBinder::BindScriptOutput(QObject *sender, TDbQuery *query, TBaseBindItem *item)
{
    auto *bind = qobject_cast<TTaskSQLScriptBind *>(item);
    if (!bind || !query || bind->ObjectID() == 0 || !m_runtime.Task())
        return;
    QObject *object = m_runtime.Resolve(sender, bind->ObjectID(), TBoundUse::Call).Object;
    if (!object)
        return;
    // A variable the query does not know still reaches the object, as an invalid variant.
    const int index = query->VariableIndex(bind->Name());
    const QVariant value = index < 0 ? QVariant() : query->GetVariable(index);
    // the member a bind names takes it, or a value object (a blob or clob memory whole); other objects none
    if (auto *members = dynamic_cast<ITaskMembers *>(object))
        members->TakeMemberValue(bind->ObjectName(), value);
    else if (auto *taking = dynamic_cast<ITaskValue *>(object))
        taking->TakeObjectValue(value);
}

// Returns the size of the bind collection, counting skipped items and failed declarations too, so
// it is not the number of variables declared. It is 0 when the binds, the query or the task are
// missing.
int TTaskBinder::BindCustomSQL(const TTaskCollection *binds, int ownerId, TDbQuery *query)
{
    if (!binds || !query || !m_runtime.Task())
        return 0;
    QObject *sender = m_runtime.LiveObject(ownerId);
    for (int i = 0; i < binds->Count(); ++i) {
        auto *item = qobject_cast<TBaseBindItem *>(binds->Items(i));
        if (!item || item->ObjectID() == 0)
            continue;
        bool wrongClass = false;
        DeclareBind(sender, query, item, ownerId, wrongClass); // no fallback: a failure is only reported
    }
    return binds->Count();
}

int TTaskBinder::BindCustomSQL(TFilterCustomSQLEdit *edit, TDbQuery *query)
{
    return edit ? BindCustomSQL(edit->Binds(), edit->OID(), query) : 0;
}

// Runs the text as a query and puts its single value into the result as text. The result is
// assigned only after all checks have passed: on an error the caller keeps its old value and a
// message goes to ownerId with the text as it was given. No row, or a null field, gives a null
// string.
void TTaskBinder::EvaluateSQLExpression(QObject *sender, const QString &sqlText, const TTaskCollection *binds,
                                           int ownerId, QString &result)
{
    if (!m_runtime.Task())
        return;
    // the engine's form of "select (...) from dual": a query stands as it is, an expression is selected
    const QString stripped = StripOuterParentheses(sqlText);
    // "(select name from t)" runs as "select name from t", while "a + 1" is put inside "select
    // (...)". The expression goes in unstripped, and the line breaks around it keep a closing "--"
    // comment from swallowing the last parenthesis.
    const QString text =
        IsQueryText(stripped)
            ? stripped
            : QStringLiteral("select (\n%1\n)").arg(GuardScalarSubqueries(sqlText, SqlEngineOf(m_runtime.Host()->Session())));
    try {
        TDbQuery q(m_runtime.Host()->Session(), text);
        for (int i = 0; binds && i < binds->Count(); ++i) {
            auto *item = qobject_cast<TBaseBindItem *>(binds->Items(i));
            if (!item || item->ObjectID() == 0)
                continue;
            bool wrongClass = false;
            // a tree filter gives an expression no collection: its variable stays a null string
            if (!DeclareBind(sender, &q, item, ownerId, wrongClass, false) && !wrongClass)
                q.DeclareVariable(item->Name(), otString);
        }
        q.Execute();
        // Checked before any field is read, so a statement without columns is refused here as
        // well.
        if (q.FieldCount() != 1)
            throw EDbError(913, QStringLiteral("Выражение должно возвращать один столбец, а возвращает %1")
                                    .arg(q.FieldCount()), text);
        QString value;
        if (!q.Eof()) {
            value = q.FieldIsNull(0) ? QString() : VarToStr(q.Field(0));
            // Stepping on once is how a second row is noticed; the value already read is then
            // thrown away with the exception.
            q.Next();
            if (!q.Eof())
                throw EDbError(1427, QStringLiteral("Выражение вернуло больше одной строки"), text);
        }
        result = value;
    } catch (const EAbort &) {
        // The handler for aborts stands first so that they pass to the caller without a message;
        // the general one below turns the other standard exceptions into a message and ends the
        // call normally.
        throw;
    } catch (const std::exception &e) {
        m_runtime.AddMessage(ownerId, QString::fromUtf8(e.what()), msgError, sqlText);
    }
}

void TTaskBinder::EvaluateSQLExpression(QObject *sender, TTaskSQLEdit *edit, QString &result)
{
    if (edit)
        EvaluateSQLExpression(sender, edit->SQLText(), edit->Binds(), edit->OID(), result);
}

// True when the field can be read now. An open data set passes with an empty field name as well,
// since there is then no field to look for. A closed data set or an unknown field adds a message
// that carries the data set's SQL, filed under the row's ID or, without a row, the data set's OID.
bool TTaskBinder::CheckDataSetField(const QString &caller, TTaskDataSet *dataSet, const QString &fieldName,
                                       const TTaskCollectionObject *row)
{
    if (!dataSet)
        return false;
    const int id = row ? row->ID() : dataSet->OID();
    if (dataSet->Active()) {
        if (fieldName.isEmpty() || dataSet->FindField(fieldName))
            return true;
        m_runtime.AddMessage(id,
                   QStringLiteral("%1:  Попытка вызвать отсутствующее поле <%2> из датасета <%3>")
                       .arg(caller, fieldName, m_runtime.Task() ? m_runtime.Task()->Objects()->GetObjectText(id) : QString()),
                   msgError, dataSet->GetSQLWithValues(QString()));
        return false;
    }
    m_runtime.AddMessage(id,
               QStringLiteral("%1:  Попытка вызвать закрытый датасет <%2>")
                   .arg(caller, row ? row->GetDisplayText() : dataSet->Name()),
               msgError, dataSet->GetSQLWithValues(QString()));
    return false;
}

// Answers a run condition in one of two ways: an action state goes straight into done, and other
// values are put into the item. In the second case done keeps what the caller gave it.
void TTaskBinder::GetConditionValue(QObject *sender, TRunConditionItem *item, bool &done)
{
    if (!item || !m_runtime.Task())
        return;
    // a run condition naming a member reads a data set's field or command state
    const TTaskCollectionObject *row = m_runtime.Task()->Objects()->FindByID(item->ObjectID());
    const bool byMember = row && ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::ConditionNamesMember);
    // Asking for the data set class here is what the static_cast further down relies on. Keep the
    // two together.
    const TBound bound = m_runtime.Resolve(sender, item->ObjectID(), TBoundUse::Value, obtNone,
                                 byMember ? &TTaskDataSet::staticMetaObject : nullptr);
    if (!bound.Object)
        return;
    if (!byMember) {
        item->SetValue(ValueOf(bound.Object));
        return;
    }
    auto *ds = static_cast<TTaskDataSet *>(bound.Object);
    // A closed data set is normal for a condition: the item gets an invalid variant and no message
    // is added. This comes before the action marker is looked at, so done stays unchanged too.
    if (!ds->Active()) {
        item->SetValue(QVariant());
        return;
    }
    const QString name = item->ValueName();
    const int marker = name.indexOf(QLatin1String("[ACTION_"));
    if (marker >= 0) {
        // In "[ACTION_Insert]" the marker is 8 characters long, so the name runs from 8 to the
        // bracket at 14 and gives "Insert". With no closing bracket the rest of the text is taken.
        const int from = marker + int(qstrlen("[ACTION_"));
        const int to = name.indexOf(u']', from);
        done = ds->IsFunctionEnabled(name.mid(from, to < 0 ? -1 : to - from));
        return;
    }
    if (TField *field = ds->FindField(name))
        item->SetValue(field->IsNull() ? QVariant() : field->AsVariant());
}

// The conditions come from the sender, but the state is set on an action: the sender itself if it
// is one, else the action linked to the button. A button without an action, or an empty condition
// list, changes nothing.
void TTaskBinder::UpdateRunEnabled(QObject *sender)
{
    TTaskRunning *running = nullptr;
    TAction *action = nullptr;
    if (auto *a = qobject_cast<TTaskAction *>(sender)) {
        running = a->Running();
        action = a;
    } else if (auto *b = qobject_cast<TTaskButton *>(sender)) {
        running = b->Running();
        action = qobject_cast<TAction *>(b->Action());
    } else if (auto *s = qobject_cast<TTaskSpeedButton *>(sender)) {
        running = s->Running();
        action = qobject_cast<TAction *>(s->Action());
    }
    if (!running || !action || running->RunEnabled()->Count() == 0)
        return;
    action->SetEnabled(running->RunEnabled()->Evaluate(0));
}

// Copies a memory object's content into the stream. The stream is rewound in any case, so the
// reader starts at the beginning even when no memory was found and nothing was written.
void TTaskBinder::ReadObjectData(QObject *sender, int objectId, QIODevice &stream)
{
    if (objectId != 0 && m_runtime.Task())
        if (QObject *object = m_runtime.Resolve(sender, objectId, TBoundUse::Quiet, obtMemory, &TTaskMemory::staticMetaObject).Object)
            static_cast<TTaskMemory *>(object)->SaveToLocator(stream);
    stream.seek(0);
}

void TTaskBinder::WriteObjectData(QObject *sender, int objectId, QIODevice &stream)
{
    if (objectId == 0 || !m_runtime.Task())
        return;
    if (QObject *object = m_runtime.Resolve(sender, objectId, TBoundUse::Quiet, obtMemory, &TTaskMemory::staticMetaObject).Object) {
        // The sender has just filled the stream and may have left the position at its end, where
        // loading would find no data.
        stream.seek(0);
        static_cast<TTaskMemory *>(object)->LoadFromStream(stream);
    }
}

// The reference is assigned only for an open data set and is otherwise left as it was, so callers
// set it to null beforehand, as the Excel wiring does.
void TTaskBinder::GetActiveDataSet(QObject *sender, int objectId, TTaskDataSet *&dataSet)
{
    auto *ds = static_cast<TTaskDataSet *>(
        m_runtime.Resolve(sender, objectId, TBoundUse::Value, obtDataSet, &TTaskDataSet::staticMetaObject).Object);
    if (ds && ds->Active())
        dataSet = ds;
}

// ---- the change-of-properties object ----

qint64 ApplySetBits(qint64 current, const QStringList &bits, bool deduct)
{
    // The set is held as a 32-bit mask and each text is a bit number, not a mask. From 5 (bits 0
    // and 2), adding "1" gives 7 and deducting "2" gives 1. Listing a bit twice has no further
    // effect.
    quint32 value = quint32(current);
    for (const QString &text : bits) {
        bool ok = false;
        const int bit = text.trimmed().toInt(&ok);
        // The mask is a local copy, so a bad text ends the call before any part of the change
        // reaches the property.
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        if (bit < 0 || bit > 31)
            continue; // a set holds 32 members at most
        // The unsigned 1 lets bit 31 be shifted without touching a sign bit.
        if (deduct)
            value &= ~(quint32(1) << bit);
        else
            value |= quint32(1) << bit;
    }
    return qint64(value);
}

// Reads the source object as text: a named value of the task root, a field of a data set, or the
// object's own value. An unresolved object, a closed data set, and a missing or null field each
// give a null string without a message from here.
QString TTaskBinder::MeaningText(QObject *sender, const TPropMeanings *meanings)
{
    QObject *object = m_runtime.Resolve(sender, meanings->ObjectID(), TBoundUse::Quiet).Object;
    if (!object)
        return QString();
    if (auto *root = qobject_cast<TTaskRoot *>(object)) {
        QVariant v;
        root->GetValue(meanings->ObjectName(), v);
        return VarToStr(v);
    }
    if (auto *ds = qobject_cast<TTaskDataSet *>(object)) {
        if (!ds->Active())
            return QString();
        TField *f = ds->FindField(meanings->ObjectName());
        return f && !f->IsNull() ? f->AsString() : QString();
    }
    return VarToStr(ValueOf(object));
}

// Applies the items in their order. When one fails, cancel is set and the rest are not tried, but
// the changes already made stay; nothing is rolled back. On success cancel keeps the caller's
// value.
void TTaskBinder::ApplyPropChanges(TTaskChangeProp *sender, bool &cancel)
{
    if (!sender || !m_runtime.Task())
        return;
    TChangePropItems *items = sender->Items();
    for (int i = 0; i < items->Count(); ++i) {
        TChangePropItem *item = items->GetItem(i);
        // An item without an object or a property name is skipped and does not count as a failure.
        if (item->ObjectID() == 0 || item->PropName().isEmpty())
            continue;
        try {
            // an item that cannot be applied stops the list as an error does: what follows may rely on it
            const TBound bound = m_runtime.Resolve(sender, item->ObjectID(), TBoundUse::Call);
            QObject *target = bound.Object;
            if (!target) {
                cancel = true;
                return;
            }
            const TTaskCollectionObject *row = bound.Row;
            QObject *instance = nullptr;
            QString name;
            // The property may belong to an object other than the target, so reads and writes
            // below go to the instance handed back here.
            const TPropInfo prop = FindPropPath(target, item->PropName(), &instance, &name);
            // Thrown inside the try block, so it ends as a message and a cancel like any other
            // error.
            if (!prop || !instance)
                throw Exception(QStringLiteral("%1:  у объекта нет свойства <%2>").arg(row->GetDisplayText(), item->PropName()));
            const TPropMeanings *meanings = item->Meanings();
            if (meanings->MeaningType() == pmtObject) {
                SetPropFromText(prop, instance, name, MeaningText(sender, meanings));
                continue;
            }
            const TMeaningItems *values = meanings->Values();
            // With no values listed the property stays as it is; it is not cleared.
            if (values->Count() == 0)
                continue;
            // A set uses the whole list of values, and other kinds take only the first one.
            if (prop.Kind() == tkSet) {
                QStringList bits;
                for (int k = 0; k < values->Count(); ++k)
                    bits << values->GetItem(k)->Value();
                // Starting from the present value keeps the bits that are not listed. Only
                // pvtDeduct removes bits; with another value type they are added.
                SetOrdProp(instance, prop, ApplySetBits(GetOrdProp(instance, prop), bits, meanings->ValueType() == pvtDeduct));
            } else {
                SetPropFromText(prop, instance, name, values->GetItem(0)->Value());
            }
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &e) {
            // The message is filed under the change object, not under the target whose property
            // could not be set.
            m_runtime.AddMessage(sender->OID(), QString::fromUtf8(e.what()), msgError, QString());
            cancel = true;
            return;
        }
    }
}

} // namespace kv
