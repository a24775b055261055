#include "taskmodel/TaskDataSet.h"

#include "foundation/DModuleLink.h"
#include "foundation/DataSetGuards.h"
#include "foundation/OracleQuery.h"
#include "foundation/PkgUtl.h"
#include "foundation/SqlHelpers.h"
#include "foundation/Values.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "taskmodel/TaskDataSetMessages.h"

#include <QMetaEnum>
#include <QRegularExpression>
#include <algorithm>

namespace kv {

namespace {

const QString kAttrMarker = QStringLiteral("/*ATTR_FIELD*/");

int OracleTypeOfField(const TField *f)
{
    switch (f->DataType()) {
    case ftString:
    case ftWideString: return otString;
    case ftFloat:
    case ftCurrency: return otFloat;
    case ftDate:
    case ftDateTime: return otDate;
    default: return otInteger;
    }
}

QString Nu(const char *s) { return QString::fromUtf8(s); }

} // namespace

TTaskDataSet::TTaskDataSet(TComponent *owner)
    : TBaseOracleDataSet(owner), SaveType(DefaultSaveType()), m_binds(new TTaskDataSetBinds(this)),
      m_baseFields(new TTaskFields(this)), m_events(new TTaskEvents(this)), m_legends(new TTaskLegends(this))
{
    SetQueryAllRecords(false);
    for (const char *name : {"Insert", "Append", "Post", "Cancel", "Delete", "Refresh", "Legend", "Export",
                             "FieldsService"})
        ActionMarkers.Add(ActionMarker(QString::fromLatin1(name)));
}

TTaskDataSet::~TTaskDataSet() = default;

bool TTaskDataSet::IsRefreshOptionsStored() const
{
    return RefreshOptions() != TRefreshOptions(roAfterInsert | roAfterUpdate | roAllFields);
}

void TTaskDataSet::SetOID(int oid)
{
    m_oid = oid;
    m_binds->SetOID(oid);
    m_baseFields->SetOID(oid);
    m_events->SetOID(oid);
    m_legends->SetOID(oid);
}

void TTaskDataSet::Message(const QString &text, int kind, const QString &details)
{
    ShowTaskMessage(this, m_oid, text, kind, details);
}

void TTaskDataSet::FireCancellable(TEventType kind)
{
    if (Fire(kind))
        throw EAbort();
}

TDbSession *TTaskDataSet::WorkSession() const { return Session(); }

// ---- SQL ------------------------------------------------------------------------------------------

void TTaskDataSet::SetSQLText(const QString &text)
{
    m_keptSql = text;
    SetSQL(text);
}

void TTaskDataSet::SetQueryText(const QString &text) { SetSQL(text.isEmpty() ? m_keptSql : text); }

void TTaskDataSet::Prepare()
{
    SaveKey = GetSaveKey(this);
    // The layout belongs to the user logged on, not to whoever shares the desktop account.
    if (TDbSession *s = Session(); s && !s->LogonUsername().isEmpty())
        SaveKey += QLatin1Char('\\') + s->LogonUsername().toUpper();
    if (VariableCount() == 0)
        for (int i = 0; i < m_binds->Count(); ++i)
            DeclareBind(m_binds->GetItem(i));
}

void TTaskDataSet::DeclareBind(const TTaskDataSetBind *bind) { DeclareVariable(bind->Name(), bind->GetOracleType()); }

bool TTaskDataSet::ParseOrderItems(TTextScanner &s, TStringList *list, bool qualify)
{
    if (list)
        list->Clear();
    bool ok = true;
    for (;;) {
        const QChar *itemStart = s.Pos;
        QString name = ReadOrderByItem(s);
        QString alias;
        bool readable = true;
        bool have = !name.isEmpty();
        if (!have) {
            int n = 0;
            if (s.ReadInteger(n)) {
                have = true;
                FieldDefs().Update();
                if (n >= 1 && n <= FieldDefs().Count())
                    name = FieldDefs().Items(n - 1).Name;
                else
                    Message(Nu("Поле с индексом %1 не найдено").arg(n), tmkError, SQL());
            }
        }
        int direction = 0;
        if (have) {
            if (s.IsText(QStringLiteral("."))) {
                alias = name;
                name = ReadOrderByItem(s);
                if (name.isEmpty())
                    TaskMessageBox(Nu("Ожидается переменная"), Nu("Ошибка"), TBoxIcon::Error, TBoxButtons::Ok);
            }
            auto nullsClause = [&](QString &n) {
                if (s.IsKeyword(QStringLiteral("nulls"))) {
                    if (s.IsKeyword(QStringLiteral("first")))
                        n += QStringLiteral(" nulls first");
                    else if (s.IsKeyword(QStringLiteral("last")))
                        n += QStringLiteral(" nulls last");
                }
            };
            s.SkipBlanks();
            const QChar *before = s.Pos;
            if (s.IsKeyword(QStringLiteral("asc"))) {
                direction = 1;
                nullsClause(name);
            } else if (s.IsKeyword(QStringLiteral("desc"))) {
                direction = 2;
                nullsClause(name);
            } else if (s.AtEnd() || *s.Pos == u',' || *s.Pos == u')') {
                direction = 1;
            } else if (s.IsKeyword(QStringLiteral("nulls"))) {
                s.Pos = before;
                direction = 1;
                nullsClause(name);
            } else {
                const QString word = ReadIdentifier(s);
                Message(Nu("Неверный порядок сортировки: [%1]").arg(word.isEmpty() ? QString(*s.Pos) : word), tmkError,
                        SQL());
                readable = false;
                ok = false;
            }
            if (list)
                list->AddObjectInt(qualify && !alias.isEmpty() ? alias + QLatin1Char('.') + name : name, direction);
        }
        const QChar *itemEnd = s.Pos;
        if (have && readable && s.IsText(QStringLiteral(",")))
            continue;
        s.SkipBlanks();
        if (have && readable && s.AtEnd()) {
            s.Pos = itemEnd;
            return ok;
        }
        // An unreadable item: skip to the next comma at depth 0.
        ok = false;
        Q_UNUSED(itemStart);
        int depth = 0;
        while (!s.AtEnd()) {
            const QChar c = *s.Pos;
            if (c == u'(')
                ++depth;
            else if (c == u')') {
                if (--depth < 0)
                    return false;
            } else if (c == u',' && depth == 0)
                break;
            s.Advance(1);
        }
        if (s.AtEnd())
            return false;
        s.Advance(1);
    }
}

namespace {
// Where the query's own order list stands: [start, end) of its items; false when none is readable.
bool OwnOrderSpan(TTaskDataSet *ds, const QString &sql, int &start, int &end, TStringList *list, bool qualify)
{
    TTextScanner s(sql);
    s.SqlComments = true;
    s.ReportUnclosed = false;
    if (!FindOrderBy(s))
        return false;
    s.SkipBlanks();
    start = s.Offset();
    if (!ds->ParseOrderItems(s, list, qualify))
        return false;
    end = s.Offset();
    return end > start;
}
} // namespace

QString TTaskDataSet::GetOrderBy(TStringList *list, bool qualify)
{
    const QString sql = SQL();
    int start = 0, end = 0;
    if (!OwnOrderSpan(this, sql, start, end, list, qualify))
        return QString();
    return sql.mid(start, end - start);
}

QString TTaskDataSet::NormalizeOrderItem(const QString &item)
{
    const QString up = item.trimmed().toUpper();
    QString name;
    for (const char *fn : {"NCON", "NDIC", "NVL"}) {
        const QString f = QString::fromLatin1(fn);
        if (up.startsWith(f)) {
            QString rest = up.mid(f.size()).trimmed();
            if (rest.startsWith(u'(')) {
                rest = rest.mid(1);
                const int stop = rest.indexOf(QRegularExpression(QStringLiteral("[,)]")));
                name = (stop < 0 ? rest : rest.left(stop)).trimmed();
            }
            break;
        }
    }
    if (name.isEmpty()) {
        static const QRegularExpression first(QStringLiteral("^[A-Z0-9_$#.\"]+"));
        const auto m = first.match(up);
        name = m.hasMatch() ? m.captured(0) : up;
    }
    const int dot = name.lastIndexOf(u'.');
    if (dot >= 0)
        name = name.mid(dot + 1);
    return name;
}

void TTaskDataSet::SetOrder(const QString &orderText)
{
    if (!orderText.isEmpty()) {
        TTextScanner s(orderText);
        s.SqlComments = true;
        ParseOrderItems(s, &OrderFields, true);
    } else {
        OrderFields.Clear();
    }
    OrderText = orderText;
    if (!orderText.isEmpty()) {
        QString sql = SQL();
        int start = 0, end = 0;
        if (!OwnOrderSpan(this, sql, start, end, nullptr, false)) {
            SetSQL(sql + QStringLiteral("\norder by ") + orderText);
        } else {
            const QString own = sql.mid(start, end - start);
            const QString anchor = sql.mid(std::max(0, start - 4), std::min(4, start));
            sql.replace(anchor + own, anchor + orderText, Qt::CaseSensitive);
            SetSQL(sql);
        }
    }
    for (int i = 0; i < OrderFields.Count(); ++i) {
        const QString norm = NormalizeOrderItem(OrderFields.Get(i));
        TField *f = GetLookupField(norm);
        if (!f)
            f = FindField(norm);
        OrderFields.Put(i, f ? f->FieldName() : norm);
    }
}

void TTaskDataSet::BuildOrder()
{
    QString order;
    if (!OrderText.isEmpty()) {
        if (!m_saveBaseOrder) {
            order = OrderText;
        } else {
            TStringList base, mine;
            order = GetOrderBy(&base, false).trimmed();
            TTextScanner s(OrderText);
            s.SqlComments = true;
            ParseOrderItems(s, &mine, false);
            QStringList baseNorm;
            for (int i = 0; i < base.Count(); ++i)
                baseNorm << NormalizeOrderItem(base.Get(i));
            for (int i = 0; i < mine.Count(); ++i) {
                if (baseNorm.contains(NormalizeOrderItem(mine.Get(i))))
                    continue;
                if (!order.isEmpty())
                    order += QStringLiteral(", ");
                order += mine.Get(i);
                if (mine.ObjectInt(i) == 2)
                    order += QStringLiteral(" desc");
            }
        }
    } else {
        order = GetOrderBy(nullptr, true);
    }
    SetOrder(order);
}

bool TTaskDataSet::CopyVariablesTo(TDbQuery *query)
{
    const std::unique_ptr<TStringList> names = GetSQLVariables(query->SQL(), false);
    for (int i = 0; i < names->Count(); ++i) {
        const QString name = names->Get(i).toUpper();
        const int index = VariableIndex(name);
        if (index < 0) {
            Message(Nu("У датасета <%1> отсутствует Bind-переменная: %2").arg(Name(), QLatin1Char(':') + name),
                    tmkError, SQL());
            return false;
        }
        query->DeclareVariable(name, VariableType(index));
        query->SetVariable(name, GetVariableValue(name));
    }
    return true;
}

QVariant TTaskDataSet::GetVariableValue(const QString &name) const
{
    QVariant v = VariableIndex(name) < 0 ? QVariant() : GetVariable(name);
    if (IsUnassigned(v) && Master()) {
        const QStringList details = SplitFieldList(DetailFields());
        const QStringList masters = SplitFieldList(MasterFields());
        const QString key = TDbQuery::NormalizeName(name);
        for (int i = 0; i < details.size() && i < masters.size(); ++i)
            if (TDbQuery::NormalizeName(details[i]) == key) {
                if (TField *f = Master()->FindField(masters[i]))
                    v = f->IsNull() ? DbNull() : f->AsVariant();
                break;
            }
    }
    return v;
}

bool TTaskDataSet::DeclareFieldVariable(TDbQuery *query, const QString &fieldName, const QString &variableName)
{
    TField *f = FindField(fieldName);
    if (!f)
        return false;
    int type = OracleTypeOfField(f);
    if (f->DataType() == ftBlob || f->DataType() == ftGraphic)
        type = otBLOB;
    else if (f->DataType() == ftMemo || f->DataType() == ftWideMemo)
        type = otCLOB;
    query->DeclareVariable(variableName, type);
    query->SetVariable(variableName, f->IsNull() ? DbNull() : f->AsVariant());
    return true;
}

void TTaskDataSet::RemoveNullCondition(const QString &name)
{
    // "or :X is null" / "or :X = '0'", keywords in any case, the name as a whole word.
    const QRegularExpression re(
        QStringLiteral("\\bor\\s+:%1(?![A-Za-z0-9_$#])\\s*(?:is\\s+null\\b|=\\s*'0')")
            .arg(QRegularExpression::escape(TDbQuery::NormalizeName(name))),
        QRegularExpression::CaseInsensitiveOption);
    QString sql = SQL();
    for (;;) {
        const auto m = re.match(sql);
        if (!m.hasMatch())
            break;
        const int at = m.capturedStart();
        sql = sql.left(std::max(0, at - 1)) + sql.mid(m.capturedEnd());
    }
    SetSQL(sql);
}

QString TTaskDataSet::GetSQLWithValues(const QString &text)
{
    TDbQuery q;
    CopyVariablesInto(q);
    q.SetSQL(text.isEmpty() ? SQL() : text);
    return kv::GetSQLWithValues(q);
}

// ---- events -----------------------------------------------------------------------------------------

void TTaskDataSet::SpliceAttrFields()
{
    // Opened again without a new query text: splice into the text as it was, not a second time.
    if (!m_splicedText.isEmpty() && SQL() == m_splicedText)
        SetSQL(m_unsplicedText);
    m_splicedText.clear();
    QString sql = SQL();
    if (!sql.contains(kAttrMarker))
        return;
    QString columns;
    QMap<QString, TTaskField *> found;
    for (int i = 0; i < m_baseFields->Count(); ++i) {
        TTaskField *d = m_baseFields->GetItem(i);
        if (d->Disable() || d->Type() != tftDynamic || !d->AttrOptions()->IsActive())
            continue;
        columns += d->AttrOptions()->GetSelectItem(d, false);
        found.insert(d->FieldName(), d);
    }
    for (auto it = found.cbegin(); it != found.cend(); ++it)
        m_attrFields.insert(it.key(), it.value());
    if (m_attrFields.isEmpty() || found.isEmpty())
        return;
    m_unsplicedText = sql;
    sql.replace(kAttrMarker, columns + kAttrMarker);
    SetSQL(sql);
    m_splicedText = sql;
}

void TTaskDataSet::DoBeforeOpen()
{
    FireCancellable(etBeforeOpen);
    TBaseOracleDataSet::DoBeforeOpen();
    SpliceAttrFields();
    FieldDefs().Update();
    if (FieldCount() == 0)
        CreateTaskFields();
    BuildOrder();
}

void TTaskDataSet::DoAfterOpen()
{
    TBaseOracleDataSet::DoAfterOpen();
    Fire(etAfterOpen);
    if (m_localAggregation)
        CalcLocalAggregates();
}

void TTaskDataSet::DoBeforeClose()
{
    FireCancellable(etBeforeClose);
    TBaseOracleDataSet::DoBeforeClose();
}

void TTaskDataSet::DoAfterClose()
{
    TBaseOracleDataSet::DoAfterClose();
    Fire(etAfterClose);
}

void TTaskDataSet::DoBeforeScroll()
{
    FireCancellable(etBeforeScroll);
    TBaseOracleDataSet::DoBeforeScroll();
}

void TTaskDataSet::DoAfterScroll()
{
    TBaseOracleDataSet::DoAfterScroll();
    Fire(etAfterScroll);
}

void TTaskDataSet::DoBeforeInsert()
{
    FireCancellable(etBeforeInsert);
    TBaseOracleDataSet::DoBeforeInsert();
    for (auto it = m_copyValues.begin(); it != m_copyValues.end(); ++it)
        it.value() = IsEmpty() || it.key()->IsNull() ? QVariant() : it.key()->AsVariant();
}

void TTaskDataSet::DoAfterInsert()
{
    TBaseOracleDataSet::DoAfterInsert();
    Fire(etAfterInsert);
}

void TTaskDataSet::DoOnNewRecord()
{
    m_attrOldValues.clear();
    TBaseOracleDataSet::DoOnNewRecord();
    ApplyDefaults();
    for (auto it = m_copyValues.cbegin(); it != m_copyValues.cend(); ++it)
        if (!VarIsMissing(it.value())) {
            it.key()->SetAsVariant(it.value());
            UpdateLookupText(it.key());
        }
}

void TTaskDataSet::ApplyDefaults()
{
    for (int i = 0; i < m_baseFields->Count(); ++i) {
        TTaskField *d = m_baseFields->GetItem(i);
        TField *f = FindField(d->FieldName());
        if (!f || d->DefaultSQLText().isEmpty())
            continue;
        TDbQuery q(WorkSession(), QStringLiteral("select (\n%1\n) as VALUE").arg(d->DefaultSQLText()));
        QStringList missing;
        const std::unique_ptr<TStringList> names = GetSQLVariables(d->DefaultSQLText(), false);
        for (int k = 0; k < names->Count(); ++k) {
            const QString name = names->Get(k);
            const int index = VariableIndex(name);
            if (index < 0) {
                missing << QLatin1Char(':') + name;
                continue;
            }
            q.DeclareVariable(name, VariableType(index));
            q.SetVariable(name, GetVariable(name));
        }
        try {
            q.Execute();
            if (!q.Eof() && !VarIsMissing(q.Field(0))) {
                f->SetAsVariant(q.Field(0));
                UpdateLookupText(f);
            }
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &e) {
            QString text = QString::fromUtf8(e.what());
            if (!missing.isEmpty())
                text = QStringLiteral("%1 (%2)").arg(text.remove(u'\r').remove(u'\n'), missing.join(u','));
            Message(text, tmkError, q.SQL());
        }
    }
}

TField *TTaskDataSet::AttrField(const QString &name) const
{
    if (TField *key = GetKeyField(name))
        return key;
    return FindField(name);
}

void TTaskDataSet::DoBeforeEdit()
{
    RestoreCommitOnPost();
    FireCancellable(etBeforeEdit);
    m_attrOldValues.clear();
    for (auto it = m_attrFields.cbegin(); it != m_attrFields.cend(); ++it)
        if (TField *f = AttrField(it.key()))
            m_attrOldValues.insert(it.key(), f->IsNull() ? QVariant() : f->AsVariant());
    TBaseOracleDataSet::DoBeforeEdit();
}

void TTaskDataSet::DoBeforePost()
{
    RestoreCommitOnPost();
    TBaseOracleDataSet::DoBeforePost();
    FireCancellable(etBeforePost);
    m_attrChanged.clear();
    for (auto it = m_attrFields.cbegin(); it != m_attrFields.cend(); ++it) {
        TField *f = AttrField(it.key());
        if (!f || !it.value()->AttrOptions()->IsTableComplete())
            continue;
        const QVariant now = f->IsNull() ? QVariant() : f->AsVariant();
        bool changed;
        if (m_attrOldValues.contains(it.key())) {
            const QVariant old = m_attrOldValues.value(it.key());
            changed = VarIsMissing(old) != VarIsMissing(now) ||
                      (!VarIsMissing(old) && VarCompareValue(old, now) != vrEqual);
        } else {
            changed = !VarIsMissing(now);
        }
        if (changed)
            m_attrChanged.insert(it.key(), now);
    }
    if (!m_attrChanged.isEmpty()) {
        m_savedCommitOnPost = CommitOnPost();
        m_commitSuspended = true;
        SetCommitOnPost(false);
    }
}

// A post that failed never reached DoAfterPost: the switch comes back before the next edit.
void TTaskDataSet::RestoreCommitOnPost()
{
    if (!m_commitSuspended)
        return;
    m_commitSuspended = false;
    SetCommitOnPost(m_savedCommitOnPost);
}

bool TTaskDataSet::IdentityCondition(QString &condition, TDbQuery &q)
{
    TDbSession *s = WorkSession();
    if (s->Engine() == TDbEngine::SQLite && FindField(QStringLiteral("ROWID"))) {
        q.DeclareVariable(QStringLiteral("KV_ROWID"), otInteger);
        q.SetVariable(QStringLiteral("KV_ROWID"), FindField(QStringLiteral("ROWID"))->AsVariant());
        condition = QStringLiteral("kv_q.task_rowid = :KV_ROWID");
        return true;
    }
    const QString table = EffectiveUpdatingTable();
    if (table.isEmpty())
        return false;
    TDbQuery pk(s, s->Engine() == TDbEngine::PostgreSQL
                       ? QStringLiteral("select a.attname from pg_index i join pg_attribute a on a.attrelid = "
                                        "i.indrelid and a.attnum = any(i.indkey) where i.indrelid = cast(:T as "
                                        "regclass) and i.indisprimary")
                       : QStringLiteral("select name from pragma_table_info(:T) where pk > 0 order by pk"));
    pk.DeclareVariable(QStringLiteral("T"), otString);
    pk.SetVariable(QStringLiteral("T"), table);
    pk.Execute();
    QStringList conds;
    for (int n = 0; !pk.Eof(); pk.Next(), ++n) {
        const QString col = pk.FieldAsString(0);
        TField *f = FindField(col);
        if (!f)
            return false;
        const QString var = QStringLiteral("KV_K%1").arg(n);
        q.DeclareVariable(var, OracleTypeOfField(f));
        q.SetVariable(var, f->AsVariant());
        conds << QStringLiteral("kv_q.\"%1\" = :%2").arg(QString(col).remove(u'"'), var);
    }
    condition = conds.join(QStringLiteral(" and "));
    return !conds.isEmpty();
}

void TTaskDataSet::SaveAttrValues()
{
    TDbSession *s = WorkSession();
    QStringList keys;
    for (auto it = m_attrChanged.cbegin(); it != m_attrChanged.cend(); ++it) {
        if (!AttrField(it.key()) || !m_attrFields.contains(it.key()))
            continue;
        const std::unique_ptr<TStringList> masters =
            SplitText(m_attrFields.value(it.key())->AttrOptions()->UpdateTable()->MasterField(), u';');
        for (int i = 0; i < masters->Count(); ++i) {
            const QString m = masters->Get(i).trimmed();
            const QString col = m + QStringLiteral(" as ") + QStringLiteral("f_") + StripPunctuation(m);
            if (!std::any_of(keys.cbegin(), keys.cend(), [&](const QString &k) { return k.compare(col, Qt::CaseInsensitive) == 0; }))
                keys << col;
        }
    }
    // A key and detail column count mismatch would write a wrong row: stop before anything is written.
    for (auto it = m_attrChanged.cbegin(); it != m_attrChanged.cend(); ++it) {
        if (!m_attrFields.contains(it.key()))
            continue;
        const TUpdateTable *ut = m_attrFields.value(it.key())->AttrOptions()->UpdateTable();
        if (SplitText(ut->MasterField(), u';')->Count() != SplitText(ut->DetailField(), u';')->Count()) {
            TaskMessageBox(Nu("Ошибка в функции TUpdateTable::UpdateValue\nРазное кол-во полей в MasterField и DetailField"),
                           Nu("Внимание"), TBoxIcon::Error, TBoxButtons::Ok);
            throw EAbort();
        }
    }
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QString keyList;
    for (const QString &k : keys)
        keyList += QStringLiteral(", ") + k;
    QString inner = m_keptSql;
    inner.replace(kAttrMarker, keyList);
    if (s->Engine() == TDbEngine::SQLite && FindField(QStringLiteral("ROWID")))
        inner.replace(QRegularExpression(QStringLiteral("\\browid\\b"), QRegularExpression::CaseInsensitiveOption),
                      QStringLiteral("rowid as task_rowid"));
    // the data set's own variables first, then the identity of the posted row, all bound
    TDbQuery rowQuery(s, inner);
    if (!CopyVariablesTo(&rowQuery))
        throw EAbort();
    QString condition;
    const QString rowId = RowId();
    if (!IdentityCondition(condition, rowQuery))
        throw Exception(Nu("Нельзя произвести сохранение атрибутных данных: у записи нет идентификатора строки"));
    rowQuery.SetSQL(QStringLiteral("select * from (%1) kv_q where %2").arg(inner, condition));
    rowQuery.Execute();
    if (rowQuery.Eof()) {
        Message(Nu("Нельзя произвести сохранение атрибутных данных, т.к. по rowid = '%1' не найдено не одной записи")
                    .arg(rowId),
                tmkError, QString());
        return;
    }
    for (auto it = m_attrChanged.cbegin(); it != m_attrChanged.cend(); ++it) {
        if (!AttrField(it.key()) || !m_attrFields.contains(it.key()))
            continue;
        TTaskField *d = m_attrFields.value(it.key());
        d->AttrOptions()->UpdateTable()->UpdateValue(&rowQuery, d->FieldType(), s, it.value());
    }
}

void TTaskDataSet::DoAfterPost()
{
    TBaseOracleDataSet::DoAfterPost();
    if (!m_attrChanged.isEmpty()) {
        RestoreCommitOnPost();
        TDbSession *s = WorkSession();
        try {
            SaveAttrValues();
            if (CommitOnPost())
                s->Commit();
            RefreshRecord();
        } catch (const std::exception &e) {
            m_attrChanged.clear();
            if (!dynamic_cast<const EAbort *>(&e))
                Message(QString::fromUtf8(e.what()), tmkError, QString());
            // only this data set's session: other sessions keep their pending work
            s->Rollback();
            try {
                RefreshRecord();
            } catch (const std::exception &) {
            }
            return;
        }
        m_attrChanged.clear();
    }
    RecalcAggregates();
    Fire(etAfterPost);
}

void TTaskDataSet::RecalcAggregates()
{
    if (m_localAggregation)
        CalcLocalAggregates();
    else
        CalcServerAggregates();
}

void TTaskDataSet::DoBeforeDelete()
{
    FireCancellable(etBeforeDelete);
    TBaseOracleDataSet::DoBeforeDelete();
}

void TTaskDataSet::DoAfterDelete()
{
    TBaseOracleDataSet::DoAfterDelete();
    RecalcAggregates();
    Fire(etAfterDelete);
}

void TTaskDataSet::DoBeforeCancel()
{
    TBaseOracleDataSet::DoBeforeCancel();
    FireCancellable(etBeforeCancel);
}

void TTaskDataSet::DoAfterCancel()
{
    RestoreCommitOnPost();
    TBaseOracleDataSet::DoAfterCancel();
    Fire(etAfterCancel);
}

void TTaskDataSet::DoAfterRefresh()
{
    TBaseOracleDataSet::DoAfterRefresh();
    if (m_localAggregation)
        CalcLocalAggregates();
}

void TTaskDataSet::DoAfterQuery()
{
    TBaseOracleDataSet::DoAfterQuery();
    if (!m_localAggregation)
        CalcServerAggregates();
}

void TTaskDataSet::DoFreeRecords()
{
    TBaseOracleDataSet::DoFreeRecords();
    ResetAggregates();
}

// ---- aggregates -----------------------------------------------------------------------------------

void TTaskDataSet::ResetAggregates()
{
    for (int i = 0; i < m_baseFields->Count(); ++i) {
        TTaskAgrOptions *a = m_baseFields->GetItem(i)->AgrOptions();
        if (a->Enabled() && a->Type() != agrNone)
            a->SetResultText(a->Type() == agrCustom ? QString() : QStringLiteral("0"));
    }
}

void TTaskDataSet::CalcServerAggregates()
{
    QStringList columns;
    for (int j = 0; j < m_baseFields->Count(); ++j) {
        TTaskField *d = m_baseFields->GetItem(j);
        TTaskAgrOptions *a = d->AgrOptions();
        if (!a->Enabled())
            continue;
        if (a->Type() == agrCustom && !a->SQLScript().isEmpty())
            columns << QStringLiteral("(%1) as custom_%2").arg(a->SQLScript()).arg(j);
        else if (!a->GetFunctionName().isEmpty())
            columns << QStringLiteral("%1(%2) as %2_%3").arg(a->GetFunctionName(), d->FieldName()).arg(j);
    }
    if (columns.isEmpty())
        return;
    TDbQuery q(WorkSession(), QStringLiteral("select %1 from (%2) kv_agr").arg(columns.join(QStringLiteral(", ")), SQL()));
    CopyVariablesInto(q);
    q.Execute();
    for (int j = 0; j < m_baseFields->Count(); ++j) {
        TTaskField *d = m_baseFields->GetItem(j);
        TTaskAgrOptions *a = d->AgrOptions();
        if (!a->Enabled())
            continue;
        const bool custom = a->Type() == agrCustom && !a->SQLScript().isEmpty();
        const int col = q.FieldIndex(QStringLiteral("%1_%2").arg(custom ? QStringLiteral("custom") : d->FieldName()).arg(j));
        if (col < 0 || q.Eof())
            continue;
        const QVariant v = q.Field(col);
        if (VarIsMissing(v))
            a->SetResultText(a->Type() == agrCustom ? QString() : QStringLiteral("0"));
        else if (a->Type() == agrCustom)
            a->SetResultText(q.FieldAsString(col));
        else
            a->SetResultText(FloatToStr(RoundTo(q.FieldAsFloat(col), a->Precision())));
    }
}

void TTaskDataSet::CalcLocalAggregates()
{
    if (!Active())
        return;
    std::vector<std::pair<TField *, TAgrResult>> results;
    for (int i = 0; i < m_baseFields->Count(); ++i) {
        TTaskField *d = m_baseFields->GetItem(i);
        TTaskAgrOptions *a = d->AgrOptions();
        TField *f = FindField(d->FieldName());
        if (!f || !a->Enabled() || a->Type() == agrNone)
            continue;
        auto it = std::find_if(results.begin(), results.end(), [f](const auto &r) { return r.first == f; });
        if (it != results.end())
            it->second.Options = a;
        else
            results.push_back({f, TAgrResult{QVariant(), a}});
    }
    if (results.empty() || IsEmpty())
        return;
    // Averages, minimums and maximums skip nulls as SQL does; sums read a null as 0.
    std::vector<int> counted(results.size(), 0);
    {
        TDBForEach loop(this);
        for (; !Eof(); Next()) {
            for (size_t k = 0; k < results.size(); ++k) {
                TAgrResult &r = results[k].second;
                TField *f = results[k].first;
                const TAgrType type = r.Options->Type();
                const bool isNull = f->IsNull();
                if ((type == agrAvg || type == agrMax || type == agrMin) && isNull)
                    continue;
                const double v = isNull ? 0.0 : f->AsVariant().toDouble();
                ++counted[k];
                if (VarIsMissing(r.Value)) {
                    r.Value = (type == agrSum || type == agrAvg || type == agrMax || type == agrMin) ? QVariant(v) : QVariant(0.0);
                    continue;
                }
                const double cur = r.Value.toDouble();
                switch (type) {
                case agrSum:
                case agrAvg: r.Value = cur + v; break;
                case agrMax: r.Value = std::max(cur, v); break;
                case agrMin: r.Value = std::min(cur, v); break;
                default: r.Value = 0.0; break;
                }
            }
        }
    }
    const int count = RecordCount();
    for (size_t k = 0; k < results.size(); ++k) {
        TAgrResult &r = results[k].second;
        const TAgrType type = r.Options->Type();
        if (type == agrAvg)
            r.Value = counted[k] > 0 && !VarIsMissing(r.Value) ? QVariant(r.Value.toDouble() / counted[k]) : QVariant();
        else if (type == agrCount)
            r.Value = double(count);
        r.Options->SetResultText(VarIsMissing(r.Value) ? QStringLiteral("0")
                                                       : FloatToStr(RoundTo(r.Value.toDouble(), r.Options->Precision())));
    }
}

// ---- commands ---------------------------------------------------------------------------------------

void TTaskDataSet::CallFunction(const QString &fn, bool &cancel)
{
    if (fn == QLatin1String("Open")) {
        if (!Active() && OnOpen)
            OnOpen(this);
        return;
    }
    if (!Active())
        return;
    if (fn == QLatin1String("Close"))
        Close();
    else if (fn == QLatin1String("ReOpen")) {
        if (OnOpen)
            OnOpen(this);
    } else if (fn == QLatin1String("Insert"))
        Insert();
    else if (fn == QLatin1String("Append"))
        Append();
    else if (fn == QLatin1String("Edit"))
        Edit();
    else if (fn == QLatin1String("Post")) {
        if (State() == dsEdit || State() == dsInsert)
            Post();
    } else if (fn == QLatin1String("Delete")) {
        if (TaskMessageBox(Nu("Удалить"), Nu("Внимание"), TBoxIcon::Question, TBoxButtons::YesNo) == mrYes)
            Delete();
    } else if (fn == QLatin1String("Cancel"))
        Cancel();
    else if (fn == QLatin1String("Refresh"))
        Refresh();
    else if (fn == QLatin1String("First"))
        First();
    else if (fn == QLatin1String("Prior"))
        Prior();
    else if (fn == QLatin1String("Next"))
        Next();
    else if (fn == QLatin1String("Last"))
        Last();
    else if (fn == QLatin1String("Loop"))
        RunLoop(cancel);
    else if (fn == QLatin1String("RefreshRecord"))
        RefreshRecord();
}

void TTaskDataSet::RunLoop(bool &cancel)
{
    if (Fire(etBeforeLoop)) {
        cancel = true;
        return;
    }
    bool stopped = false;
    {
        TDBForEach loop(this);
        for (; !Eof(); Next())
            if (Fire(etLoopRow)) {
                stopped = true;
                break;
            }
    }
    if (!stopped)
        Fire(etAfterLoop);
}

bool TTaskDataSet::IsFunctionEnabled(const QString &fn) const
{
    const bool browseModifiable = State() == dsBrowse && CanModify();
    if (fn == QLatin1String("Insert") || fn == QLatin1String("Append"))
        return browseModifiable;
    if (fn == QLatin1String("Post") || fn == QLatin1String("Cancel"))
        return State() == dsEdit || State() == dsInsert;
    if (fn == QLatin1String("Delete"))
        return browseModifiable && !IsEmpty();
    if (fn == QLatin1String("Refresh") || fn == QLatin1String("Legend"))
        return Active();
    if (fn == QLatin1String("Export"))
        return Active() && FieldCount() > 0 && !IsEmpty();
    if (fn == QLatin1String("FieldsService"))
        return Active() && FieldCount() > 0;
    return false;
}

void TTaskDataSet::SetFieldValue(const QString &fieldName, const QVariant &value)
{
    if (State() == dsBrowse) {
        if (VarIsMissing(value))
            return;
        TMDisableControls guard(this);
        Refresh();
        if (!LocateValue(this, fieldName, value) && !IsEmpty())
            First();
        return;
    }
    TField *f = FindField(fieldName);
    if (!f)
        return;
    if (VarIsMissing(value)) {
        f->Clear();
        TField *display = GetLookupField(f);
        if (display && display != f)
            display->Clear();
        return;
    }
    f->SetAsVariant(value);
    UpdateLookupText(f);
}

void TTaskDataSet::UpdateLookupText(TField *field)
{
    if (!field || field->FieldKind() != fkInternalCalc)
        return;
    TField *display = GetLookupField(field);
    if (!display || !display->LookupDataSet())
        return;
    display->SetAsVariant(display->LookupDataSet()->Lookup(QStringLiteral("ID"), field->AsVariant(), display->FieldName()));
}

void TTaskDataSet::FieldChanged(TField *field)
{
    TTaskField *d = m_baseFields->FindByName(field->FieldName());
    if (!d)
        return;
    for (int i = 0; i < d->Events()->Count() && m_sink; ++i) {
        TTaskEvent *e = d->Events()->GetItem(i);
        if (e->Type() != etChange)
            continue;
        bool cancel = false;
        QString function = e->Function();
        m_sink(d, e->ObjectID(), cancel, function);
        if (cancel)
            break;
    }
}

void TTaskDataSet::RefreshLookupLists(TField *field, bool full)
{
    if (!Active())
        return;
    if (field) {
        m_lookupsFull = false;
        RefreshLookupList(field, full);
        return;
    }
    if (m_lookupsFull)
        return;
    for (TField *f : FieldList())
        RefreshLookupList(f, true);
    m_lookupsFull = true;
}

void TTaskDataSet::RefreshLookupList(TField *field, bool full)
{
    if (!field || field->Tag() == 100)
        return;
    auto *lookup = qobject_cast<TBaseLookupDataSet *>(field->LookupDataSet());
    if (!lookup)
        return;
    const std::unique_ptr<TStringList> vars = GetSQLVariables(lookup->SQL(), false);
    if (vars->Count() > 0) {
        TDataSet *source = this;
        const bool fromMaster = IsEmpty() && Master();
        if (fromMaster)
            source = Master();
        lookup->Close();
        const QStringList details = SplitFieldList(DetailFields());
        const QStringList masters = SplitFieldList(MasterFields());
        for (int i = 0; i < vars->Count(); ++i) {
            QString name = vars->Get(i);
            if (fromMaster) {
                const int pos = details.indexOf(name.toUpper());
                if (pos >= 0 && pos < masters.size())
                    name = masters[pos];
            }
            TField *src = source->FindField(name);
            if (!src)
                continue;
            if (full || src->IsNull()) {
                lookup->DeclareVariable(vars->Get(i), otString);
                lookup->SetVariable(vars->Get(i), DbNull());
            } else {
                lookup->DeclareVariable(vars->Get(i), OracleTypeOfField(src));
                lookup->SetVariable(vars->Get(i), src->AsVariant());
            }
        }
        lookup->Open();
        return;
    }
    const TLookupFieldInfo info = GetLookupInfo(field, true);
    if (info.LookupKind == 1 || info.LookupKind == 2) {
        lookup->Close();
        // the restricted list hides obsolete entries; the base query itself is the lookup's own
        lookup->SetSQL(full ? lookup->SQLText() : QStringLiteral("select * from (%1) kv_l where old = 0").arg(lookup->SQLText()));
        lookup->Open();
    } else {
        lookup->Refresh();
    }
}

// ---- fields ----------------------------------------------------------------------------------------

namespace {
TCreateFieldType CreateTypeOf(const TField *f) { return TCreateFieldType(GetCreateFieldType(f->DataType())); }
QString TypeName(TCreateFieldType t)
{
    return QString::fromLatin1(QMetaEnum::fromType<TCreateFieldType>().valueToKey(t));
}

// Integer and float columns stand in for each other: engines report numbers either way.
bool TypesAgree(TCreateFieldType actual, TCreateFieldType expected)
{
    const auto number = [](TCreateFieldType t) { return t == cftFloat || t == cftInteger; };
    return actual == expected || (number(actual) && number(expected));
}

// "<label> - <name> (<data set>)", or the name alone when the label says nothing more.
QString FieldLabel(const TField *field, const QString &owner)
{
    const QString label = field->DisplayLabel().isEmpty() || field->DisplayLabel() == field->FieldName()
                              ? field->FieldName()
                              : QStringLiteral("%1 - %2").arg(field->DisplayLabel(), field->FieldName());
    return label + QStringLiteral(" (%1)").arg(owner);
}
} // namespace

bool TTaskDataSet::CheckFieldType(TField *field, TCreateFieldType expected)
{
    if (!field)
        return true;
    const TCreateFieldType actual = CreateTypeOf(field);
    if (TypesAgree(actual, expected))
        return true;
    if (CanModifyUsers()) {
        const QString label = FieldLabel(field, Name());
        Message(Nu("У поля <%1> по запросу определился тип поля <%2>, что не соответствует заданному в дизайнере типу <%3>")
                    .arg(label, TypeName(actual), TypeName(expected)),
                tmkWarning, SQL());
    }
    return false;
}

bool TTaskDataSet::CheckLookupKeyType(TField *keyField, TField *lookupField, TCreateFieldType expected)
{
    if (!keyField)
        return true;
    const TCreateFieldType actual = CreateTypeOf(keyField);
    if (TypesAgree(actual, expected))
        return true;
    if (CanModifyUsers()) {
        const QString label = FieldLabel(lookupField, Name());
        Message(Nu("У поля <%1> в справочном датасете (Lookup) по запросу для поля ID определился тип как <%2>, что не "
                   "соответствует заданному в дизайнере типу поля <%3>")
                    .arg(label, TypeName(actual), TypeName(expected)),
                tmkWarning, SQL());
    }
    return false;
}

TField *TTaskDataSet::CreateFieldByDef(const QString &fieldName, TCreateFieldType kind, const QString &label)
{
    const TFieldDef *def = FieldDefs().Find(fieldName);
    if (!def) {
        Message(Nu("Поле <%1> не включено в запрос. Возможно, нет вызова FieldDefs->Update()").arg(fieldName), tmkError, SQL());
        return nullptr;
    }
    TField *f = nullptr;
    if (kind == cftCurrency) {
        f = CreateFieldOfType(ftCurrency, this);
    } else {
        switch (def->DataType) {
        case ftSmallint:
        case ftInteger:
        case ftLargeint:
        case ftFloat:
        case ftString:
        case ftWideString:
        case ftDateTime:
        case ftDate:
        case ftMemo:
        case ftWideMemo: f = CreateFieldOfType(def->DataType, this); break;
        case ftBlob:
        case ftOraBlob:
        case ftOraClob: f = CreateFieldOfType(ftBlob, this); break;
        default: return nullptr;
        }
    }
    DefineField(f, fieldName, label);
    if (def->Size > 0 && (f->DataType() == ftString || f->DataType() == ftWideString))
        f->SetSize(def->Size);
    return f;
}

TField *TTaskDataSet::CreateTaskField(TTaskField *d)
{
    const QString label = d->DisplayLabel();
    const QString name = d->FieldName();
    const TLookupType lt = d->LookupGroup()->LookupType();
    const int num = d->LookupGroup()->LookupNum();
    TField *keyOrPlain = nullptr;
    TField *text = nullptr;
    switch (d->FieldType()) {
    case cftNone:
    case cftObject: return nullptr;
    case cftDate:
        keyOrPlain = CreateFieldByDef(name, cftDate, label);
        if (keyOrPlain && (keyOrPlain->DataType() == ftDateTime || keyOrPlain->DataType() == ftDate))
            keyOrPlain->SetDisplayFormat(d->DisplayFormat());
        break;
    case cftBlob: keyOrPlain = CreateFieldByDef(name, cftBlob, label); break;
    case cftCurrency:
        keyOrPlain = CreateFieldByDef(name, cftCurrency, label);
        if (keyOrPlain)
            keyOrPlain->SetDisplayFormat(d->DisplayFormat());
        break;
    default: {
        const TFieldDef *def = FieldDefs().Find(name);
        if ((lt == ltCon || lt == ltDic) && num != 0) {
            if (d->FieldType() == cftString) {
                Message(Nu("Для справочного поля <%1> неверно указан тип поля").arg(name), tmkWarning, QString());
                return nullptr;
            }
            if (!def)
                return nullptr;
            const bool isInt = def->DataType == ftInteger || def->DataType == ftSmallint || def->DataType == ftLargeint;
            if (!isInt && def->DataType != ftFloat)
                return nullptr;
            keyOrPlain = CreateFieldByDef(name, d->FieldType(), QString());
            text = CreateFieldOfType(ftString, this);
            DefineField(text, d->GetLookupFieldName(), label);
            AddLookupInfo(keyOrPlain, text, num, lt == ltCon ? 1 : 2);
            SetupLookupField(keyOrPlain, text, Session(), int(d->LookupGroup()->LookupSort()), lt == ltCon ? 1 : 2, num);
            // the shared list is opened on its first use
            if (text->LookupDataSet() && !text->LookupDataSet()->Active())
                text->LookupDataSet()->Open();
            CheckFieldType(keyOrPlain, d->FieldType());
        } else if (lt == ltCustom) {
            const QString sql = LookupSourceToSQL(d->LookupGroup()->LookupSQLText(), d->GetLookupFieldName());
            if (sql.isEmpty()) {
                Message(Nu("У поля <%1> параметр 'Тип справочника' установлен как tCustom, а SQL скрипт кустомного поля "
                           "отсутствует")
                            .arg(name),
                        tmkWarning, QString());
                return nullptr;
            }
            if (!def)
                return nullptr;
            TLookupDataSet *lookup = CreateLookupDataSet(Owner() ? Owner() : this, sql, d->GetLookupFieldName(), Session(), false);
            const std::unique_ptr<TStringList> vars = GetSQLVariables(sql, false);
            for (int i = 0; i < vars->Count(); ++i) {
                lookup->DeclareVariable(vars->Get(i), otString);
                lookup->SetVariable(vars->Get(i), DbNull());
            }
            lookup->Open();
            switch (def->DataType) {
            case ftSmallint:
            case ftInteger:
            case ftLargeint:
            case ftFloat:
            case ftString:
            case ftWideString: break;
            default: return nullptr;
            }
            keyOrPlain = CreateFieldByDef(name, d->FieldType(), QString());
            text = CreateFieldOfType(ftString, this);
            DefineField(text, d->GetLookupFieldName(), label);
            AddLookupInfo(keyOrPlain, text, 0, 3);
            SetLookupSource(keyOrPlain, text, lookup);
            const TCreateFieldType want = d->FieldType() == cftInteger ? cftInteger
                                          : d->FieldType() == cftFloat ? cftFloat
                                                                       : cftString;
            CheckFieldType(keyOrPlain, want);
            CheckLookupKeyType(lookup->FindField(QStringLiteral("ID")), text, want);
        } else {
            keyOrPlain = CreateFieldByDef(name, d->FieldType(), label);
            if (!keyOrPlain)
                break;
            if (d->FieldType() == cftInteger || d->FieldType() == cftFloat) {
                if (CheckFieldType(keyOrPlain, d->FieldType()))
                    keyOrPlain->SetDisplayFormat(d->DisplayFormat());
            } else if (keyOrPlain->DataType() == ftString || keyOrPlain->DataType() == ftWideString) {
                if (d->DataSize() != 0)
                    keyOrPlain->SetSize(d->DataSize());
                const int limit = keyOrPlain->DataType() == ftString ? 4000 : 2000;
                if (keyOrPlain->Size() > limit) {
                    if (CanModifyUsers())
                        Message(Nu("Размер строкового поля <%1> превышает %2 символа [%3]")
                                    .arg(keyOrPlain->DisplayLabel().isEmpty() ? name : keyOrPlain->DisplayLabel())
                                    .arg(limit)
                                    .arg(keyOrPlain->Size()),
                                tmkWarning, QString());
                    keyOrPlain->SetSize(limit);
                }
            }
        }
    }
    }
    if (keyOrPlain) {
        keyOrPlain->SetReadOnly(d->ReadOnly());
        if (d->InternalField() || lt != ltNone) {
            keyOrPlain->SetReadOnly(true);
            keyOrPlain->SetVisible(false);
            keyOrPlain->SetTag(100);
        } else {
            keyOrPlain->SetTag(0);
        }
        if (d->InternalCalc())
            keyOrPlain->SetFieldKind(fkInternalCalc);
        keyOrPlain->SetRequired(d->Required());
        if (d->Copying())
            m_copyValues.insert(keyOrPlain, QVariant());
        for (int i = 0; i < d->Events()->Count(); ++i)
            if (d->Events()->GetItem(i)->Type() == etChange) {
                keyOrPlain->OnChange = [this](TField *f) { FieldChanged(f); };
                break;
            }
    }
    if (text) {
        text->SetReadOnly(d->ReadOnly());
        text->SetRequired(d->Required());
        if (d->InternalField()) {
            text->SetReadOnly(true);
            text->SetVisible(false);
            text->SetTag(100);
        }
        return text;
    }
    return keyOrPlain;
}

void TTaskDataSet::CreateTaskFields()
{
    m_copyValues.clear();
    for (int i = 0; i < m_baseFields->Count(); ++i) {
        TTaskField *d = m_baseFields->GetItem(i);
        if (d->Disable() || d->Type() == tftFunction)
            continue;
        if (d->Type() == tftDynamic && !m_attrFields.contains(d->FieldName()))
            continue;
        CreateTaskField(d);
    }
    if (FieldCount() > 0)
        RestoreLayout();
}

void TTaskDataSet::RestoreLayout()
{
    if (SaveType == stNone || !m_saveIni) {
        LoadFieldLayout();
        return;
    }
    TSave save(this, SaveType, SaveKey);
    const QStringList names = TStrings::FromCommaText(save.ReadString(QStringLiteral("Name"), QString()));
    const QStringList widths = TStrings::FromCommaText(save.ReadString(QStringLiteral("Width"), QString()));
    const QStringList visible = TStrings::FromCommaText(save.ReadString(QStringLiteral("Visible"), QString()));
    if (m_saveSort)
        OrderText = save.ReadString(QStringLiteral("Order_By"), QString());
    if (names.isEmpty()) {
        LoadFieldLayout();
        return;
    }
    int position = 0;
    for (int k = 0; k < names.size(); ++k) {
        TField *f = FindField(names[k]);
        if (!f)
            continue;
        f->SetIndex(std::min(position++, FieldCount() - 1));
        if (k < widths.size())
            f->SetDisplayWidth(widths[k].toInt());
        if (k < visible.size())
            f->SetVisible(visible[k].toInt() != 0);
    }
}

void TTaskDataSet::LoadFieldLayout()
{
    const bool modify = CanModifyUsers();
    std::vector<std::pair<int, TField *>> placed;
    for (int i = 0; i < m_baseFields->Count(); ++i) {
        TTaskField *d = m_baseFields->GetItem(i);
        TField *f = FindField(d->FieldName());
        if (f && GetLookupField(f))
            f = GetLookupField(f);
        if (!f)
            continue;
        TFieldDefaultOptions *o = d->DefaultOptions();
        if (o->Width() != 0)
            f->SetDisplayWidth(o->Width());
        if (f->Tag() != 100) {
            if (o->Visible() != btNone)
                f->SetVisible(o->Visible() == btTrue);
        } else if (!modify) {
            f->SetVisible(false);
        }
        if (o->Index() != -1)
            placed.emplace_back(o->Index(), f);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t k = 0; k < placed.size(); ++k)
        placed[k].second->SetIndex(int(k));
}

void TTaskDataSet::SaveFieldLayout(int mode)
{
    for (int i = 0; i < m_baseFields->Count(); ++i) {
        TTaskField *d = m_baseFields->GetItem(i);
        TField *f = FindField(d->FieldName());
        if (f && GetLookupField(f))
            f = GetLookupField(f);
        if (!f)
            continue;
        d->DefaultOptions()->SetWidth(f->DisplayWidth());
        d->DefaultOptions()->SetVisible(f->Visible() && f->Tag() != 100 ? btTrue : btFalse);
        d->DefaultOptions()->SetIndex(f->Index());
    }
    if (OnSaveLayout)
        OnSaveLayout(this, m_oid, mode);
}

void TTaskDataSet::BeforeDestruction()
{
    TBaseOracleDataSet::BeforeDestruction();
    if (FieldCount() == 0 || SaveType == stNone || !m_saveIni)
        return;
    QStringList names, widths, visible;
    for (TField *f : FieldList()) {
        names << f->FieldName();
        widths << QString::number(f->DisplayWidth());
        visible << (f->Visible() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    TSave save(this, SaveType, SaveKey);
    save.WriteString(QStringLiteral("Name"), TStrings::ToCommaText(names));
    save.WriteString(QStringLiteral("Width"), TStrings::ToCommaText(widths));
    save.WriteString(QStringLiteral("Visible"), TStrings::ToCommaText(visible));
    save.WriteString(QStringLiteral("Order_By"), m_saveSort ? OrderText : QString());
}

} // namespace kv
