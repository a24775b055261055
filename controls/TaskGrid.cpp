/*
 * Shows a task data set in a grid and turns sort markers and title filters into SQL text for it.
 * The grid does not reopen the data set itself: it sets the order or offers the filter condition,
 * then asks the OnOpenDataSet hook. Columns are dressed from the description of their key field,
 * so a lookup column and its key share one set of rules. When the data set closes, the filters are
 * kept by field name and given back as the columns are created again. Load reads the user's layout
 * and builds the indicator menu; BeforeDestruction writes the layout back under the same key.
 */
#include "controls/TaskGrid.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "foundation/CopyProps.h"
#include "foundation/PkgUtl.h"
#include "foundation/Save.h"
#include "foundation/OracleQuery.h"
#include "foundation/Serializer.h"
#include "foundation/Values.h"
#include "foundation/SqlHelpers.h"
#include "platform/core/ErrorLog.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ShortCuts.h"
#include "taskmodel/LookupInsert.h"

#include <QScopedValueRollback>

namespace kv {

using namespace grid;

namespace {
// These words are compared with the text of a filter expression, so changing one also changes
// which expressions are recognised.
const QString kEmpties = QStringLiteral("Пустые");
const QString kNotEmpties = QStringLiteral("Не пустые");
// Fields with this tag are left out of the colour and icon legends; like other fields with a
// non-zero tag they get the yellow on black of the base grid.
constexpr int kServiceTag = 100;

// True only when the whole expression is the word or a pair of quotes. The word as one item among
// others is handled item by item in GetColumnFilterSQL.
bool IsEmptiesExpression(const QString &e) { return e == kEmpties || e == QStringLiteral("\"\""); }
} // namespace

// ---- the program's grid ----------------------------------------------------------------------------

TBaseDBGrid::TBaseDBGrid(TComponent *owner) : TDBGridEh(owner)
{
    SetColor(TColor(16185078));
    SetFixedColor(TColor(14671839));
    SetIndicatorColor(TColor(13027014));
    SetFrozenColor(TColor(16765014));
}

// The menu is made on demand, so the pointer may still be null here, which delete accepts.
TBaseDBGrid::~TBaseDBGrid() { delete m_indicatorMenu; }

void TBaseDBGrid::SetColorReadOnly(TColor v)
{
    m_colorReadOnly = v;
    // The colour is read while cells paint, so the visible ones must be painted again to show it.
    viewport()->update();
}

TPopupMenu *TBaseDBGrid::GetIndicatorMenu()
{
    if (!m_indicatorMenu) {
        m_indicatorMenu = new TPopupMenu(this);
        m_indicatorMenu->SetImages(GetImageList(16));
    }
    return m_indicatorMenu;
}

// Sets the program's colours before the base class runs, so the base has the last word here. A
// non-zero tag wins over the read-only colour. In row select mode a field's own ReadOnly does not
// colour it, but a data set that cannot be modified, a read-only grid or missing dgEditing still
// does.
void TBaseDBGrid::DoCalcCellColors(TField *field, TGridDrawState state, bool highlight, TFont *font, TBrush *brush)
{
    TDataSet *ds = DataSet();
    // the painted row is the data set's read row while a cell paints
    if (ds && ds->Active() && ds->ReadRow() == ds->CurrentRow())
        font->SetStyle(font->Style() | ui::fsBold);
    if (!highlight && field) {
        if (field->Tag() != 0) {
            font->SetColor(clYellow);
            brush->SetColor(clBlack);
        } else if (ds && ((field->ReadOnly() && !(Options() & dgRowSelect)) || !ds->CanModify() || ReadOnly() ||
                          !(Options() & dgEditing))) {
            brush->SetColor(m_colorReadOnly);
        }
    }
    TDBGridEh::DoCalcCellColors(field, state, highlight, font, brush);
}

// ---- the task grid ---------------------------------------------------------------------------------

TTaskDBGrid::TTaskDBGrid(TComponent *owner)
    : TBaseDBGrid(owner), SaveType(DefaultSaveType()),
      m_menuTypes(TTaskDBGridEnums::imtOptimizeColsWidth | TTaskDBGridEnums::imtFindDialog | TTaskDBGridEnums::imtExport |
                  TTaskDBGridEnums::imtTitleButton | TTaskDBGridEnums::imtLockColMoved),
      m_defaults(new TTaskDBGridDefaultOptions(this))
{
    ColumnDefValues()->DropDownTitleFont()->SetColor(clWhite);
    SetOptionsEh(OptionsEh() | dghAutoSortMarking | dghMultiSortMarking);
    // Decides which fields get a column when a field list is set. The name is first turned into
    // its key field's name, so a lookup field whose key is DEPT_ID is accepted when the list holds
    // DEPT_ID. Without a list, or with another kind of data set, accept stays as it came.
    OnAddField = [this](const QString &name, bool &accept) {
        TTaskDataSet *tds = TaskDataSet();
        if (!tds || m_listFields.isEmpty())
            return;
        TField *key = tds->GetKeyField(name);
        const QString keyName = (key ? key->FieldName() : name).toUpper();
        accept = false;
        for (const QString &f : TStrings::FromCommaText(m_listFields))
            if (f.trimmed().compare(keyName, Qt::CaseInsensitive) == 0)
                accept = true;
    };
    // Opening the drop-down passes false and closing it passes true; otherwise the two hooks do
    // the same.
    OnDropDownList = [this](TColumnEh *c) {
        TTaskDataSet *tds = TaskDataSet();
        if (tds && c->Field())
            tds->RefreshLookupList(c->Field(), false);
    };
    OnDropUpList = [this](TColumnEh *c) {
        TTaskDataSet *tds = TaskDataSet();
        if (tds && c->Field())
            tds->RefreshLookupList(c->Field(), true);
    };
    // Applying a filter means opening the data set again with the new condition. Without the
    // OnOpenDataSet hook nothing happens.
    OnApplyFilter = [this](QObject *) {
        if (TTaskDataSet *tds = TaskDataSet(); tds && OnOpenDataSet)
            OnOpenDataSet(tds);
    };
    OnFilterValues = [this](TField *field, QStringList &items) { FillFilterValues(field, items); };
    m_events = new TTaskEvents(this);
}

TTaskDBGrid::~TTaskDBGrid() = default;

void TTaskDBGrid::SetOID(int oid)
{
    m_oid = oid;
    m_events->SetOID(oid);
}

// Null for a data set of another class as well as for none; the task features test for this and
// fall back to the plain grid's behaviour.
TTaskDataSet *TTaskDBGrid::TaskDataSet() const { return qobject_cast<TTaskDataSet *>(DataSet()); }

void TTaskDBGrid::SetIndicatorMenuTypes(TIndicatorMenuTypes v)
{
    // Only the step from off to on sets dghDialogFind, because BuildIndicatorMenu wants both flags
    // before it adds the search item. Taking the menu type out again leaves the option set.
    if (v != m_menuTypes && (v & TTaskDBGridEnums::imtFindDialog) && !(m_menuTypes & TTaskDBGridEnums::imtFindDialog) &&
        !(OptionsEh() & dghDialogFind))
        SetOptionsEh(OptionsEh() | dghDialogFind);
    m_menuTypes = v;
}

// Goes through the key field, so a lookup column gives the description of the key it stands for.
// Null for a null field, a field without a key or another kind of data set.
TTaskField *TTaskDBGrid::DescriptionOf(TField *field) const
{
    TTaskDataSet *tds = TaskDataSet();
    TField *key = tds && field ? tds->GetKeyField(field) : nullptr;
    return key ? tds->BaseFields()->FindByName(key->FieldName()) : nullptr;
}

// An empty list means that every field belongs to the grid. Otherwise the name is compared by key
// field, without regard to case or surrounding spaces, as in OnAddField.
bool TTaskDBGrid::IsListField(const QString &fieldName) const
{
    TTaskDataSet *tds = TaskDataSet();
    if (!tds)
        return false;
    if (m_listFields.isEmpty())
        return true;
    TField *key = tds->GetKeyField(fieldName);
    const QString name = key ? key->FieldName() : fieldName;
    for (const QString &f : TStrings::FromCommaText(m_listFields))
        if (f.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The result is dropped: a handler of these events cannot cancel what the grid has already done.
void TTaskDBGrid::Fire(TEventType kind) { FireTaskEvent(this, m_events, kind, CommandSink); }

void TTaskDBGrid::DoEnter()
{
    TBaseDBGrid::DoEnter();
    Fire(etEnter);
}

void TTaskDBGrid::DoExit()
{
    TBaseDBGrid::DoExit();
    Fire(etExit);
}

void TTaskDBGrid::DblClick()
{
    TBaseDBGrid::DblClick();
    if (m_busy)
        return; // the previous double click is still being handled
    // Restores the flag even when a handler throws; otherwise one failed double click would block
    // all later ones. A handler that runs its own event loop can let a second double click arrive
    // here.
    const QScopedValueRollback<bool> busy(m_busy, true);
    Fire(etDblClick);
}

void TTaskDBGrid::LayoutChanged()
{
    TBaseDBGrid::LayoutChanged();
    // BeforeDestruction writes this copy and not the live count, so each layout change has to
    // refresh it.
    m_keptFrozenCols = FrozenCols();
}

// ---- cells -----------------------------------------------------------------------------------------

void TTaskDBGrid::DoCalcCellColors(TField *field, TGridDrawState state, bool highlight, TFont *font, TBrush *brush)
{
    // The base runs first so that legends override its colours. Legends apply in list order: if
    // one sets a red font and a later one only a brush, the text stays red on the later brush. The
    // font style is replaced by each match, so the last matching legend decides it.
    TBaseDBGrid::DoCalcCellColors(field, state, highlight, font, brush);
    TTaskDataSet *tds = TaskDataSet();
    // Highlighted cells keep their selection colours, whatever the legends say.
    if (!tds || !field || field->Tag() == kServiceTag || highlight)
        return;
    TTaskLegends *legends = tds->Legends();
    for (int i = 0; i < legends->Count(); ++i) {
        TTaskLegend *l = legends->GetItem(i);
        if (l->Type() != ltColor || !l->AppliesTo(tds, field))
            continue;
        if (l->ColorOptions()->Font() != clNone)
            font->SetColor(l->ColorOptions()->Font());
        if (l->ColorOptions()->Brush() != clNone)
            brush->SetColor(l->ColorOptions()->Brush());
        font->SetStyle(ui::TFontStyles(int(l->FontStyle())));
    }
}

void TTaskDBGrid::OldDrawDataCell(const QRect &rect, TField *field, TGridDrawState state)
{
    // The base paints the cell first; a matching icon is then drawn over it together with the
    // field's text.
    TBaseDBGrid::OldDrawDataCell(rect, field, state);
    TTaskDataSet *tds = TaskDataSet();
    if (!tds || !field || field->Tag() == kServiceTag)
        return;
    TTaskLegends *legends = tds->Legends();
    for (int i = 0; i < legends->Count(); ++i) {
        TTaskLegend *l = legends->GetItem(i);
        if (l->Type() == ltIcon && l->AppliesTo(tds, field))
            DrawImageAndText(Canvas(), rect, field->AsString(), l->ImageIndex()); // the last one shows
    }
}

void TTaskDBGrid::DoGanttValues(const QVariant &value, TGanttChartEh *chart)
{
    // The value is the text form of a chart and is read into the object before the base sees it.
    // An empty value leaves the chart as it was passed.
    if (!VarIsNullOrEmpty(value))
        ObjectFromText(chart, value.toString());
    TBaseDBGrid::DoGanttValues(value, chart);
}

void TTaskDBGrid::DoCheckButton(TColumnEh *column, bool &enabled)
{
    // large values cannot be sorted by the server cheaply (or at all)
    if (TField *f = column ? column->Field() : nullptr) {
        // Takes the title button from fields that should not be sorted. A string field of size 999
        // keeps it, one of size 1000 loses it. The base runs afterwards and can still change the
        // result.
        switch (f->DataType()) {
        case ftOraBlob:
        case ftOraClob:
        case ftBlob:
        case ftMemo:
        case ftWideMemo: enabled = false; break;
        case ftString:
        case ftWideString:
            if (f->Size() >= 1000)
                enabled = false;
            break;
        default: break;
        }
    }
    TBaseDBGrid::DoCheckButton(column, enabled);
}

// ---- columns, footer -------------------------------------------------------------------------------

void TTaskDBGrid::DoDataSource(TDataSource *source)
{
    TBaseDBGrid::DoDataSource(source);
    auto *tds = source ? qobject_cast<TTaskDataSet *>(source->DataSet()) : nullptr;
    if (!tds)
        return;
    // Accepts null, because a listed name may have no description in the data set.
    auto aggregated = [](TTaskField *d) { return d && d->AgrOptions()->Enabled() && d->AgrOptions()->Type() != agrNone; };
    bool needed = false;
    // With a field list only the listed fields count, so an aggregate on a field that is not
    // listed brings no footer.
    if (!m_listFields.isEmpty()) {
        for (const QString &name : TStrings::FromCommaText(m_listFields))
            needed = needed || aggregated(tds->BaseFields()->FindByName(name.trimmed()));
    } else {
        for (int i = 0; i < tds->BaseFields()->Count(); ++i)
            needed = needed || aggregated(tds->BaseFields()->GetItem(i));
    }
    if (needed)
        SetFooterRowCount(1); // never back to 0
}

QString TTaskDBGrid::GetFooterValue(int row, TColumnEh *column)
{
    QString value = TBaseDBGrid::GetFooterValue(row, column);
    TTaskField *d = column ? DescriptionOf(column->Field()) : nullptr;
    // The aggregate's text replaces the base value whatever the footer row, so with several rows
    // each shows the same result for this column.
    if (d && d->AgrOptions()->Enabled() && d->AgrOptions()->Type() != agrNone)
        value = d->AgrOptions()->ResultText();
    return value;
}

// Dresses a new column from the description of its key field. The key column and its lookup column
// both pass through here and take different branches: the key gets the visible options, the lookup
// gets the drop-down behaviour. A field without a key keeps what the base class gave.
void TTaskDBGrid::DoCreateColumn(TColumnEh *column)
{
    TBaseDBGrid::DoCreateColumn(column);
    TTaskDataSet *tds = TaskDataSet();
    TField *field = column->Field();
    TField *key = tds && field ? tds->GetKeyField(field) : nullptr;
    if (!key)
        return;
    // the kept title filter comes back with the column
    if (column->STFilter()->Visible) {
        // The entries come from DoLinkActive. Only the expression is put back; GetFilterSQL builds
        // its SQL anew once the data set is active.
        auto kept = m_keptFilters.find(column->FieldName());
        if (kept != m_keptFilters.end())
            column->STFilter()->Expression = kept->second.Expression;
    }
    if (TTaskField *d = tds->BaseFields()->FindByName(key->FieldName())) {
        TTaskLookupGroup *lookup = d->LookupGroup();
        if (field == key) {
            CopyProperties(d->VisibleOptions(), column->VisibleOptions());
            if (column->VisibleOptions()->VisibleType() == TVisibleEnums::vftCheckBox)
                column->KeyList << QStringLiteral("1") << QStringLiteral("0");
        } else {
            TTaskLookupEditing *editing = lookup->Editing();
            // Typing an unknown value is offered only where there is a way to insert it: a
            // dictionary lookup with a non-zero number, or an insert statement of its own.
            if (editing->Inserting() &&
                ((lookup->LookupType() == ltDic && lookup->LookupNum() != 0) || !editing->InsertSQLText().isEmpty()))
                column->OnNotInList = [this](TColumnEh *c, const QString &text, bool &accept) { NotInList(c, text, accept); };
            column->AutoDropDown = lookup->AutoDropDown();
        }
        // Letter case concerns text only: a lookup column or a string key gets it, while a numeric
        // or date key is left out.
        if (field != key || d->FieldType() == cftString) {
            switch (d->CharCase()) {
            case cctUpperCase: column->CharCase = ccUpperCaseEh; break;
            case cctLowerCase: column->CharCase = ccLowerCaseEh; break;
            case cctUpperFirst: column->UpperFirst = true; break;
            default: column->CharCase = ccNormalEh; break;
            }
        }
        // When the data set names another field as this one's lookup field, that other column
        // takes the alignment and this one keeps its own. Default values of the description also
        // leave the column unchanged.
        if (tds->GetLookupField(field) == field) {
            switch (d->AlignmentHor()) {
            case fahtLeft: column->Alignment = ui::taLeftJustify; break;
            case fahtRight: column->Alignment = ui::taRightJustify; break;
            case fahtCenter: column->Alignment = ui::taCenter; break;
            default: break;
            }
            switch (d->AlignmentVer()) {
            case favtTop: column->Layout = ui::tlTop; break;
            case favtBottom: column->Layout = ui::tlBottom; break;
            case favtCenter: column->Layout = ui::tlCenter; break;
            default: break;
            }
        }
        column->Title()->Hint = d->CaptionHint();
    }
    // the sort marker of the data set's current order
    const TStringList &order = tds->OrderFields();
    const int p = order.IndexOf(column->FieldName());
    if (p >= 0) {
        // SortIndex counts from 1: the first field in the order gets 1. Descending is shown as
        // smUpEh, and DoSortMarkingChanged turns smUpEh back into desc, so the two mappings must
        // change together.
        column->Title()->SortIndex = p + 1;
        column->Title()->SortMarker = qintptr(order.Objects(p)) == odDesc ? smUpEh : smDownEh;
    }
}

// Called for a lookup text that is not in the list. AddLookupValue does the inserting, and its
// result decides: 6 accepts the text, 2 abandons the edit, anything else refuses the text.
void TTaskDBGrid::NotInList(TColumnEh *column, const QString &text, bool &accept)
{
    TTaskDataSet *tds = TaskDataSet();
    if (!tds || !column->Field())
        return;
    TTaskField *d = DescriptionOf(column->Field());
    // May be empty: DoCreateColumn also wires this handler for dictionary lookups that have no
    // insert statement.
    const QString insertSql = d ? d->LookupGroup()->Editing()->InsertSQLText() : QString();
    switch (AddLookupValue(column->Field(), text, insertSql, tds->Session())) {
    case 6: accept = true; break;
    case 2: throw EAbort(); // the edit ends without a word
    default: accept = false; break;
    }
}

// ---- sorting and title filters ---------------------------------------------------------------------

void TTaskDBGrid::DoSortMarkingChanged()
{
    // Rebuilds the order text from the marked columns, in the order in which SortMarkedColumns
    // gives them. With A marked smDownEh and B marked smUpEh, and expressions equal to the names,
    // the text is "A, B desc". With no marks left the text becomes empty, which removes the grid's
    // ordering.
    TBaseDBGrid::DoSortMarkingChanged();
    TTaskDataSet *tds = TaskDataSet();
    if (!tds || !tds->Active())
        return;
    QString order;
    for (TColumnEh *c : SortMarkedColumns()) {
        const QString expression = tds->GetLookupExpression(c->FieldName());
        // Skipped before the comma is added, so a column without an expression leaves no empty
        // place in the list.
        if (expression.isEmpty())
            continue;
        if (!order.isEmpty())
            order += QStringLiteral(", ");
        order += expression;
        if (c->Title()->SortMarker == smUpEh)
            order += QStringLiteral(" desc");
    }
    tds->SetOrderText(order);
    if (OnOpenDataSet)
        OnOpenDataSet(tds);
}

// Fills a title filter's list with the distinct values of one column by a query of its own over
// the data set's SQL. It does not read the loaded rows, so values not yet fetched appear too.
void TTaskDBGrid::FillFilterValues(TField *field, QStringList &items)
{
    TTaskDataSet *tds = TaskDataSet();
    if (!tds || !field)
        return;
    items.clear();
    const QString expression = tds->GetLookupExpression(field->FieldName());
    const QString sql = tds->SQL();
    // Grouping gives each value once. The count is selected but not read; only the first column
    // reaches the list.
    QString text = QStringLiteral("select %1, count(*) from (%2) kv_f group by %1 order by %1").arg(expression, sql);
    const TLookupFieldInfo info = tds->GetLookupInfo(field, true);
    // Kinds 1 and 2 stay with the plain query above, because there the lookup expression is
    // grouped directly. Other lookups with a key need their own SQL to turn the key into a name.
    if (info.KeyField && info.LookupKind != 1 && info.LookupKind != 2) {
        auto *lookup = qobject_cast<TLookupDataSet *>(field->LookupDataSet());
        if (!lookup)
            return;
        // the lookup's own binds are not known here: they read as null, in this query only
        QString lookupSql = lookup->SQLText();
        const std::unique_ptr<TStringList> vars = GetSQLVariables(lookupSql, SqlEngineOf(tds->Session()), true);
        // A bind is replaced only when one of these follows it, and the terminator is put back. So
        // ":ID)" becomes "null)", while ":ID_DEPT)" is untouched by the variable ID, since an
        // underscore comes after it.
        static const QStringList terminators = {QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("\n"),
                                                QStringLiteral(")"), QStringLiteral(","),    QStringLiteral("="),
                                                QStringLiteral("<"), QStringLiteral(">"),    QStringLiteral("||"),
                                                QStringLiteral("\t")};
        for (int i = 0; i < vars->Count(); ++i)
            for (const QString &prefix : {QStringLiteral(":"), QStringLiteral("&")})
                for (const QString &t : terminators)
                    lookupSql.replace(prefix + vars->Get(i) + t, QStringLiteral("null") + t, Qt::CaseInsensitive);
        const QString f = field->FieldName();
        // Groups by key first and looks the name up afterwards, so the lookup is asked per
        // distinct key and not per row: 1000 rows with 3 keys need 3 names. The lookup SQL must
        // offer a column called id. The name comes first in the result, where the loop below reads
        // it.
        text = QStringLiteral("select * from (select (select %1 from (%2) kv_l where id = t.id) as %1, t.cnt from "
                              "(select %3 as id, count(*) as cnt from (%4) kv_f group by %3) t) kv_v order by %1")
                   .arg(f, lookupSql, expression, sql);
    }
    // the data set's own session: the list is of the rows this data set shows
    TDbQuery q(tds->Session(), text);
    // The text contains the data set's SQL with its binds, so their values must be there before
    // Execute.
    tds->CopyVariablesTo(&q);
    q.Execute();
    for (; !q.Eof(); q.Next())
        items << q.FieldAsString(0);
}

// Turns one column's filter expression into a condition on its key field. An empty result means
// that the column does not filter. For a lookup column the user picks names, but the condition
// compares codes.
QString TTaskDBGrid::GetColumnFilterSQL(const QString &fieldName, const QString &expression)
{
    TTaskDataSet *tds = TaskDataSet();
    if (expression.isEmpty() || !tds)
        return {};
    TField *field = tds->FindField(fieldName);
    if (!field)
        return {}; // an unknown column filters nothing: typed text never becomes SQL
    TField *keyField = tds->GetKeyField(field);
    const QString key = keyField->FieldName();
    if (IsEmptiesExpression(expression))
        return SQLIsNull(key);
    if (expression == kNotEmpties)
        return QStringLiteral("%1 is not null").arg(key);
    QString nullPart;
    QStringList literals;
    bool unmatched = false; // a name that has no code: it matches no row
    // The expression is comma text, so a value that itself holds a comma has to be quoted. For a
    // numeric key "10,20" gives two items and a condition over the literals 10 and 20.
    const QStringList items = TStrings::FromCommaText(expression);
    if (keyField == field) {
        TTaskField *d = tds->BaseFields()->FindByName(key);
        // Without a description the field's type is unknown, so no literal can be written and the
        // column does not filter.
        if (!d)
            return {};
        for (const QString &item : items) {
            // Kept apart from the literals, because SQL's in list does not match null.
            if (item == kEmpties)
                nullPart = SQLIsNull(key);
            else
                literals << ValueToSQL(int(d->FieldType()), item);
        }
    } else {
        const TLookupFieldInfo info = tds->GetLookupInfo(field, true);
        auto *lookup = qobject_cast<TLookupDataSet *>(field->LookupDataSet());
        const QString lookupSql = lookup ? lookup->SQLText() : QString();
        for (const QString &item : items) {
            if (item == kEmpties) {
                nullPart = SQLIsNull(key);
                continue;
            }
            // One name may stand for several codes, and each of them goes into the list, so rows
            // with any of these codes are shown.
            const std::unique_ptr<TStringList> codes =
                NamesToCodes(tds->Session(), info.LookupKind, item, info.LookupNumber, lookupSql, field->FieldName(), false);
            for (int i = 0; i < codes->Count(); ++i)
                literals << codes->Get(i);
            // Remembered because a name without codes adds no literal; the condition could end up
            // empty, which would mean no filter and show all rows.
            unmatched = unmatched || codes->Count() == 0;
        }
    }
    TStringList lines;
    BuildInConditions(&lines, literals, key);
    QString condition = lines.Text();
    // Joined by or: picking the empty entry together with values shows the rows that match either.
    if (!nullPart.isEmpty())
        condition = condition.isEmpty() ? nullPart : SQLOr(condition, nullPart);
    // Needed only when nothing else was found. If one name gives code 10 and another gives none,
    // the condition on 10 stands and the unknown name adds nothing.
    if (condition.isEmpty() && unmatched)
        condition = QStringLiteral("1 = 0");
    return condition;
}

// Joins the conditions of the columns by and, so a row must pass each filter. While the data set
// is active they are built from the columns as they stand; while it is closed the ones kept by
// DoLinkActive are used.
QString TTaskDBGrid::GetFilterSQL()
{
    TTaskDataSet *tds = TaskDataSet();
    if (!STFilter()->Visible() || !tds)
        return {};
    QStringList conditions;
    if (tds->Active()) {
        for (TColumnEh *c : Columns())
            if (c->STFilter()->Visible) {
                const QString sql = GetColumnFilterSQL(c->FieldName(), c->STFilter()->Expression);
                if (!sql.isEmpty())
                    conditions << sql;
            }
    } else if (!m_keptFilters.empty()) {
        // With ClearOnLinkActive a closed data set drops its filters, so the next opening starts
        // with none.
        if (STFilter()->ClearOnLinkActive) {
            ClearFilter();
            return {};
        }
        for (const auto &[name, kept] : m_keptFilters)
            if (!kept.Condition.isEmpty())
                conditions << kept.Condition;
    }
    return conditions.join(QStringLiteral("\nand "));
}

// Keeps the title filters when the link to the data set goes down. This comes before the base
// call, while columns and fields can still be asked; both the typed text and its finished SQL are
// stored, since GetFilterSQL is needed while the data set is closed.
void TTaskDBGrid::DoLinkActive(bool active)
{
    if (!active) {
        // Built afresh at each closing, so a column that has gone or no longer shows its filter
        // leaves no old condition behind.
        m_keptFilters.clear();
        for (TColumnEh *c : Columns()) {
            if (!c->Field() || !c->STFilter()->Visible)
                continue;
            TLocalFilterValue kept{c->STFilter()->Expression, QString()};
            try {
                kept.Condition = GetColumnFilterSQL(c->FieldName(), kept.Expression);
            } catch (...) {
                // a value the column's type cannot take: said once, the column does not filter
                HandleException(std::current_exception());
            }
            // Stored after a failure too: the typed text returns to the column, while the empty
            // condition is passed over by GetFilterSQL.
            m_keptFilters[c->FieldName()] = kept;
        }
    }
    TBaseDBGrid::DoLinkActive(active);
}

// ---- remembered and default layout -----------------------------------------------------------------

void TTaskDBGrid::Load(int sourceKind)
{
    using E = TTaskDBGridEnums;
    if (SaveType != 0 && Loaded) {
        // Kept in the member because BeforeDestruction writes with it; the key must be the one the
        // values were read with.
        SaveKey = GetSaveKey(this);
        // Each value is looked for in three places: what was remembered, the task's default, the
        // grid's present setting. A default of 0 or btNone means that none was given. With a
        // default of 2 frozen columns and nothing remembered the grid gets 2; with a default of 0
        // it keeps its own count.
        TSave save(this, SaveType, SaveKey);
        // kept on a wider window or by hand: frozen columns, lines and rows never pass the grid they stand in
        SetFrozenCols(save.ReadWithin(QStringLiteral("FrozenCols"), m_defaults->FrozenCols ? m_defaults->FrozenCols : FrozenCols(),
                                      0, RememberedRoom(this, false) / kLeastRemembered));
        // Read under the same condition as BeforeDestruction writes it, so a grid without this
        // menu item ignores a stored value.
        if (m_menuTypes & E::imtTitleButton)
            ColumnDefValues()->Title()->TitleButton =
                save.ReadBool(QStringLiteral("TitleButton"), m_defaults->TitleButton != E::btNone
                                                                 ? m_defaults->TitleButton == E::btTrue
                                                                 : ColumnDefValues()->Title()->TitleButton);
        if (m_menuTypes & E::imtLockColMoved) {
            const bool moved = save.ReadBool(QStringLiteral("ColumnMoved"), m_defaults->ColumnMoved != E::btNone
                                                                                ? m_defaults->ColumnMoved == E::btTrue
                                                                                : bool(OptionsEh() & dghColumnMoved));
            // The option is set or cleared alone; the other bits of OptionsEh stay as they are.
            SetOptionsEh(moved ? OptionsEh() | dghColumnMoved : OptionsEh() & ~TDBGridEhOptions(dghColumnMoved));
        }
        if (RowSizingAllowed()) {
            // The row size is remembered either in text lines or as a height, depending on
            // dghFitRowHeightToText. Each has its own name, so switching the option does not read
            // a height as a number of lines. The upper limit for lines is divided by the least
            // size, the one for height is not.
            if (OptionsEh() & dghFitRowHeightToText)
                SetRowLines(save.ReadWithin(QStringLiteral("RowLines"), m_defaults->RowLines ? m_defaults->RowLines : RowLines(),
                                            0, RememberedRoom(this, true) / kLeastRemembered));
            else
                SetRowHeight(save.ReadWithin(QStringLiteral("RowHeight"), m_defaults->RowHeight ? m_defaults->RowHeight : RowHeight(),
                                             0, RememberedRoom(this, true)));
        }
    }
    // Built even when nothing is remembered. It comes after the reads, but the check marks do not
    // depend on that, as they are set each time the menu pops up.
    BuildIndicatorMenu(sourceKind);
}

void TTaskDBGrid::BeforeDestruction()
{
    using E = TTaskDBGridEnums;
    // Mirrors Load: the same test, names and conditions. A grid that was not loaded writes
    // nothing, so it cannot overwrite the user's layout with its initial values.
    if (SaveType != 0 && Loaded) {
        try {
            TSave save(this, SaveType, SaveKey);
            // Writes the count kept by LayoutChanged and not the live one.
            save.WriteInteger(QStringLiteral("FrozenCols"), m_keptFrozenCols);
            if (m_menuTypes & E::imtTitleButton)
                save.WriteBool(QStringLiteral("TitleButton"), ColumnDefValues()->Title()->TitleButton);
            if (m_menuTypes & E::imtLockColMoved)
                save.WriteBool(QStringLiteral("ColumnMoved"), OptionsEh() & dghColumnMoved);
            if (RowSizingAllowed()) {
                if (OptionsEh() & dghFitRowHeightToText)
                    save.WriteInteger(QStringLiteral("RowLines"), RowLines());
                else
                    save.WriteInteger(QStringLiteral("RowHeight"), RowHeight());
            }
        } catch (...) {
            LogCurrentException("TTaskDBGrid::BeforeDestruction"); // the grid goes all the same
        }
    }
    TBaseDBGrid::BeforeDestruction();
}

// Takes the grid's present layout as the task's default. The flag is not used here but handed to
// OnDefaultChanged, which is called after all values are in place.
void TTaskDBGrid::SaveDefaultOptions(int flag)
{
    using E = TTaskDBGridEnums;
    m_defaults->FrozenCols = FrozenCols();
    if (m_menuTypes & E::imtTitleButton)
        m_defaults->TitleButton = ColumnDefValues()->Title()->TitleButton ? E::btTrue : E::btFalse;
    if (m_menuTypes & E::imtLockColMoved)
        m_defaults->ColumnMoved = (OptionsEh() & dghColumnMoved) ? E::btTrue : E::btFalse;
    // Both measures are stored, whichever the grid uses now; Load later picks the one that fits
    // its option.
    m_defaults->RowLines = RowLines();
    m_defaults->RowHeight = RowHeight();
    if (DataSource()) {
        // Cleared before filling, so columns that no longer exist drop out. With an inactive row
        // panel the list stays empty; without a data source this block is skipped and the earlier
        // list remains.
        m_defaults->ColSize()->Clear();
        if (RowPanel()->Active())
            for (TColumnEh *c : Columns()) {
                auto *item = m_defaults->ColSize()->AddItem<TMSizeItem>();
                item->Top = c->Placement.Top;
                item->Left = c->Placement.Left;
                item->Width = c->Placement.Width;
                item->Height = c->Placement.Height;
                item->LinePos = c->Placement.LinePos;
                item->LineHeight = c->Placement.LineHeight;
                item->FieldName = c->FieldName();
            }
        if (TTaskDataSet *tds = TaskDataSet())
            tds->FieldBuilder().SaveFieldLayout(0);
    }
    if (OnDefaultChanged)
        OnDefaultChanged(this, m_oid, flag);
}

// Puts the task's defaults back into the grid. A 0 or btNone means that no default was given and
// leaves the present setting alone. What the user had stored is not touched here;
// BeforeDestruction writes the restored layout later.
void TTaskDBGrid::RestoreDefaultOptions()
{
    using E = TTaskDBGridEnums;
    if (m_defaults->FrozenCols)
        SetFrozenCols(m_defaults->FrozenCols);
    if ((m_menuTypes & E::imtTitleButton) && m_defaults->TitleButton != E::btNone)
        ColumnDefValues()->Title()->TitleButton = m_defaults->TitleButton == E::btTrue;
    if ((m_menuTypes & E::imtLockColMoved) && m_defaults->ColumnMoved != E::btNone)
        SetOptionsEh(m_defaults->ColumnMoved == E::btTrue ? OptionsEh() | dghColumnMoved
                                                          : OptionsEh() & ~TDBGridEhOptions(dghColumnMoved));
    if (m_defaults->RowLines)
        SetRowLines(m_defaults->RowLines);
    if (m_defaults->RowHeight)
        SetRowHeight(m_defaults->RowHeight);
    if (!DataSource())
        return;
    if (RowPanel()->Active()) {
        // Placements are matched by field name, not position, so they survive a changed column
        // order. A column without an entry keeps its placement, and of two entries with one name
        // the first counts.
        for (TColumnEh *c : Columns())
            for (int i = 0; i < m_defaults->ColSize()->Count(); ++i) {
                auto *item = m_defaults->ColSize()->ItemAs<TMSizeItem>(i);
                if (item->FieldName == c->FieldName()) {
                    c->Placement = {item->Top, item->Left, item->Width, item->Height, item->LinePos, item->LineHeight};
                    break;
                }
            }
        // Setting Placement on the columns is not enough; the cells are laid out once, after the
        // last one has its place.
        RelayoutCellsInRowPanel();
    }
    if (TTaskDataSet *tds = TaskDataSet())
        tds->FieldBuilder().LoadFieldLayout();
}

// ---- the indicator menu ----------------------------------------------------------------------------

TTaskDBGrid::TExportHook &TTaskDBGrid::ExportHook()
{
    // One hook for the whole program, shared by all grids and empty until someone sets it. Both
    // the menu's update and its execution test it.
    static TExportHook hook;
    return hook;
}

bool TTaskDBGrid::CanModifyUsersHere() const
{
    THost *host = HostOf(this);
    // Without a host there is nobody to ask, and the answer is no.
    return host && CanModifyUsers(*host);
}

// Finds a menu action by its tag. Null is a normal answer, since BuildIndicatorMenu adds only the
// items that the menu types allow.
TAction *TTaskDBGrid::MenuAction(int tag) const
{
    for (TAction *a : m_actions)
        if (a->Tag() == tag)
            return a;
    return nullptr;
}

void TTaskDBGrid::BuildIndicatorMenu(int sourceKind)
{
    using E = TTaskDBGridEnums;
    TPopupMenu *menu = GetIndicatorMenu();
    // The tag ties an item to its case in MenuExecute and in MenuUpdate, and OnPopup finds 5 and 6
    // by it. A new item needs its own tag and a case in both.
    auto add = [&](const QString &name, const QString &caption, int tag, int image) {
        TAction *a = CreateAction(
            this, name, caption, [this](QObject *s) { MenuUpdate(s); }, [this](QObject *s) { MenuExecute(s); }, image,
            caption);
        a->SetTag(tag);
        m_actions << a;
        AddMenuItem(menu, a);
        return a;
    };
    // Tells whether the first group has an item, by the same tests that add them below; otherwise
    // the menu would begin with a separator.
    const bool first = (m_menuTypes & E::imtOptimizeColsWidth) ||
                       ((m_menuTypes & E::imtFindDialog) && (OptionsEh() & dghDialogFind)) || (m_menuTypes & E::imtExport);
    if (m_menuTypes & E::imtOptimizeColsWidth)
        add(QStringLiteral("AutoWidthColAction"), QStringLiteral("Автоподбор ширины колонок"), 0, 14);
    if ((m_menuTypes & E::imtFindDialog) && (OptionsEh() & dghDialogFind))
        add(QStringLiteral("FindAction"), QStringLiteral("Локальный поиск"), 1, 64)->SetShortCut(ShortCut(Qt::Key_F, ssCtrl));
    if (m_menuTypes & E::imtExport)
        add(QStringLiteral("ExportAction"), QStringLiteral("Экспорт в Excel"), 2, 59);
    if (first && (m_menuTypes & (E::imtTitleButton | E::imtLockColMoved)))
        AddMenuItem(menu, nullptr);
    if (m_menuTypes & E::imtTitleButton)
        add(QStringLiteral("LockTitleSortAction"), QStringLiteral("Зафиксировать сортировку"), 5, -1);
    if (m_menuTypes & E::imtLockColMoved)
        add(QStringLiteral("LockColMovedAction"), QStringLiteral("Запретить перемещение полей"), 6, -1);
    if (STFilter()->Visible() && (m_menuTypes & (E::imtClearFilter | E::imtStoringFilter)))
        AddMenuItem(menu, nullptr);
    if (STFilter()->Visible() && (m_menuTypes & E::imtClearFilter))
        add(QStringLiteral("ClearFilterAction"), QStringLiteral("Очистить локальный фильтр"), 3, -1);
    if (STFilter()->Visible() && (m_menuTypes & E::imtStoringFilter))
        AddPopupMenuItem(menu, QStringLiteral("История локального фильтра"), 4)->SetImageIndex(425);
    AddMenuItem(menu, nullptr);
    // Saving defaults changes the task for everybody who uses it, so the item needs the right to
    // modify users and a source kind of 1. Restoring is offered without either.
    if (CanModifyUsersHere() && sourceKind == 1)
        add(QStringLiteral("SaveDefaultAction"), QStringLiteral("Сохранить настройки"), 7, -1);
    add(QStringLiteral("RestoreDefaultAction"), QStringLiteral("Восстановить настройки"), 8, -1);
    // Both items are worded as locks, so a check mark is the opposite of the option: checked means
    // that the titles cannot be clicked or the columns cannot be moved. Set at each popup, because
    // Load and RestoreDefaultOptions change the options without touching the actions.
    menu->OnPopup = [this](QObject *) {
        if (TAction *a = MenuAction(5))
            a->SetChecked(!ColumnDefValues()->Title()->TitleButton);
        if (TAction *a = MenuAction(6))
            a->SetChecked(!(OptionsEh() & dghColumnMoved));
    };
    IndicatorTitle()->SetDropdownMenu(menu);
    IndicatorTitle()->ShowDropDownSign = true;
    IndicatorTitle()->TitleButton = true;
    IndicatorTitle()->UseGlobalMenu = false;
    updateGeometries();
}

void TTaskDBGrid::MenuExecute(QObject *sender)
{
    auto *a = qobject_cast<TAction *>(sender);
    if (!a)
        return;
    switch (a->Tag()) {
    case 0: OptimizeAllColsWidth(); break;
    case 1: FindExecute(); break;
    case 2:
        if (TDataSet *ds = DataSet(); ds && ExportHook()) {
            // Only visible fields are exported, in the order of the data set's field list and not
            // in that of the grid's columns.
            QList<TField *> fields;
            for (TField *f : ds->FieldList())
                if (f->Visible())
                    fields << f;
            ExportHook()(ds, fields);
        }
        break;
    case 3:
        // Clearing only empties the expressions; SetDataFilter then has to apply the empty filter
        // to the data.
        ClearFilter();
        SetDataFilter();
        break;
    case 5:
        // The action is toggled first and the option follows as its opposite. From TitleButton
        // true and no check mark, one click gives a check mark and TitleButton false.
        a->SetChecked(!a->Checked());
        ColumnDefValues()->Title()->TitleButton = !a->Checked();
        break;
    case 6:
        a->SetChecked(!a->Checked());
        // Checked means locked, so the option is removed when the mark appears and added when it
        // goes.
        SetOptionsEh(a->Checked() ? OptionsEh() & ~TDBGridEhOptions(dghColumnMoved) : OptionsEh() | dghColumnMoved);
        break;
    case 7: SaveDefaultOptions(1); break;
    case 8: RestoreDefaultOptions(); break;
    default: break;
    }
}

// Enables each item by what its command needs: rows for sizing, search and export, a typed
// expression for clearing, an active data set for the locks and for restoring.
void TTaskDBGrid::MenuUpdate(QObject *sender)
{
    auto *a = qobject_cast<TAction *>(sender);
    if (!a)
        return;
    TDataSet *ds = DataSet();
    switch (a->Tag()) {
    case 0:
    case 1: a->SetEnabled(DataSource() && !IsEmptyDataSet(ds)); break;
    // Export also needs the hook, so the item stays grey in a program that has set none.
    case 2: a->SetEnabled(DataSource() && !IsEmptyDataSet(ds) && bool(ExportHook())); break;
    case 3: {
        // One column with a typed expression is enough, whether or not it has been applied to the
        // data yet.
        bool any = false;
        for (TColumnEh *c : Columns())
            any = any || !c->STFilter()->Expression.isEmpty();
        a->SetEnabled(any);
        break;
    }
    // The right is asked again at each update, so losing it after the menu was built disables the
    // item.
    case 7: a->SetEnabled(CanModifyUsersHere()); break;
    case 5:
    case 6:
    case 8: a->SetEnabled(ds && ds->Active()); break;
    default: break;
    }
}

} // namespace kv
