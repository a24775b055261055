/*
 * Builds the fields of a task data set from its stored descriptions and moves the column layout
 * between fields, descriptions and the user's settings. CreateAll walks the descriptions,
 * CreateTaskField makes a plain field or a key and text pair for each, and the layout is applied
 * once the fields exist. The query's field definitions must be filled beforehand, since columns
 * are looked up there by name. Tag 100 marks internal fields and lookup keys, and the layout code
 * for descriptions treats them apart.
 */
#include "taskmodel/TaskFieldBuilder.h"

#include "taskmodel/TaskQueryText.h"
#include "foundation/OracleQuery.h"
#include "foundation/PkgUtl.h"
#include "foundation/Save.h"
#include "foundation/SqlHelpers.h"
#include "platform/core/Variants.h"
#include "platform/db/DbSession.h"
#include "taskmodel/TaskDataSet.h"
#include "foundation/Host.h"

#include <QMetaEnum>
#include <algorithm>

namespace kv {

namespace {
// The column's type as the query told it; an expression the engine could not judge (no row yet) takes the
// designer's type, or stays text when the designer gave none.
TFieldType DefinedType(const TFieldDef *def, TCreateFieldType kind)
{
    // A reported type wins over the design: an ftFloat column described as cftInteger stays
    // ftFloat.
    if (def->DataType != ftUnknown)
        return def->DataType;
    switch (kind) {
    case cftInteger: return ftInteger;
    case cftFloat:
    case cftCurrency: return ftFloat;
    case cftDate: return ftDateTime;
    case cftBlob: return ftBlob;
    default: return ftString;
    }
}

TCreateFieldType CreateTypeOf(const TField *f) { return TCreateFieldType(GetCreateFieldType(f->DataType())); }
QString TypeName(TCreateFieldType t)
{
    // The message shows the enumeration's own value name, such as cftInteger.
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

// Compares the type of one field but names another in the message, which lets a lookup list's ID
// column be reported under the task's field. A null field counts as agreeing, so callers may pass
// a failed search straight in.
bool TTaskFieldBuilder::CheckType(TField *checked, TField *labelled, TCreateFieldType expected, const QString &text)
{
    if (!checked)
        return true;
    const TCreateFieldType actual = CreateTypeOf(checked);
    if (TypesAgree(actual, expected))
        return true;
    // Only users who may change the design see the warning; the false result is the same for
    // everyone.
    if (m_ds.CanModifyUsers())
        m_ds.Message(text.arg(FieldLabel(labelled, m_ds.Name()), TypeName(actual), TypeName(expected)), tmkWarning, m_ds.SQL());
    return false;
}

bool TTaskFieldBuilder::CheckFieldType(TField *field, TCreateFieldType expected)
{
    return CheckType(field, field, expected,
                     Nu("У поля <%1> по запросу определился тип поля <%2>, что не соответствует заданному в дизайнере типу <%3>"));
}

bool TTaskFieldBuilder::CheckLookupKeyType(TField *keyField, TField *lookupField, TCreateFieldType expected)
{
    return CheckType(keyField, lookupField, expected,
                     Nu("У поля <%1> в справочном датасете (Lookup) по запросу для поля ID определился тип как <%2>, что "
                        "не соответствует заданному в дизайнере типу поля <%3>"));
}

TField *TTaskFieldBuilder::CreateFieldByDef(const QString &fieldName, TCreateFieldType kind, const QString &label)
{
    // The field takes its type and size from the query's definition, so a name the query does not
    // return ends in an error message and null.
    const TFieldDef *def = m_ds.FieldDefs().Find(fieldName);
    if (!def) {
        m_ds.Message(Nu("Поле <%1> не включено в запрос. Возможно, нет вызова FieldDefs->Update()").arg(fieldName), tmkError, m_ds.SQL());
        return nullptr;
    }
    TField *f = nullptr;
    const TFieldType type = DefinedType(def, kind);
    // Currency is decided by the description alone, because DefinedType never turns a design type
    // into ftCurrency: a column reported as ftFloat still gets a currency field.
    if (kind == cftCurrency) {
        f = CreateFieldOfType(ftCurrency, &m_ds);
    } else {
        switch (type) {
        case ftSmallint:
        case ftInteger:
        case ftLargeint:
        case ftFloat:
        case ftString:
        case ftWideString:
        case ftDateTime:
        case ftDate:
        case ftMemo:
        case ftWideMemo: f = CreateFieldOfType(type, &m_ds); break;
        case ftBlob:
        case ftOraBlob:
        case ftOraClob: f = CreateFieldOfType(ftBlob, &m_ds); break;
        // A column type outside these lists gives null without a message, before any field has
        // been made.
        default: return nullptr;
        }
    }
    m_ds.DefineField(f, fieldName, label);
    // Only text fields take the reported size, and a size of 0 leaves the field's default in
    // place.
    if (def->Size > 0 && (f->DataType() == ftString || f->DataType() == ftWideString))
        f->SetSize(def->Size);
    return f;
}

// Returns the field the user sees: the text field for a lookup, otherwise the plain field. Null
// means that nothing usable was made, and CreateAll simply goes on to the next description. The
// switch makes the fields; the part after it sets the flags that all kinds share.
TField *TTaskFieldBuilder::CreateTaskField(TTaskField *d)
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
        // The column may have been reported as something other than a date, and the date format is
        // set only when the field really is one.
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
        const TFieldDef *def = m_ds.FieldDefs().Find(name);
        // Lists of type ltCon and ltDic are found by number, so this branch needs one other than
        // 0; ltCustom brings its own SQL instead.
        if ((lt == ltCon || lt == ltDic) && num != 0) {
            if (d->FieldType() == cftString) {
                m_ds.Message(Nu("Для справочного поля <%1> неверно указан тип поля").arg(name), tmkWarning, QString());
                return nullptr;
            }
            if (!def)
                return nullptr;
            const TFieldType type = DefinedType(def, d->FieldType());
            // The key of a numbered list must be a number. Floats are let through because an
            // engine may report a whole-number key that way.
            const bool isInt = type == ftInteger || type == ftSmallint || type == ftLargeint;
            if (!isInt && type != ftFloat)
                return nullptr;
            // The key gets no label of its own; the label goes to the text field, which stands for
            // the pair on screen.
            keyOrPlain = CreateFieldByDef(name, d->FieldType(), QString());
            text = CreateFieldOfType(ftString, &m_ds);
            m_ds.DefineField(text, d->GetLookupFieldName(), label);
            // The last argument tells the kind of list: 1 for ltCon, 2 for ltDic and 3, further
            // down, for ltCustom.
            m_ds.AddLookupInfo(keyOrPlain, text, num, lt == ltCon ? 1 : 2);
            m_ds.SetupLookupField(keyOrPlain, text, m_ds.Session(), int(d->LookupGroup()->LookupSort()), lt == ltCon ? 1 : 2, num);
            // the shared list is opened on its first use
            if (text->LookupDataSet() && !text->LookupDataSet()->Active())
                text->LookupDataSet()->Open();
            CheckFieldType(keyOrPlain, d->FieldType());
        } else if (lt == ltCustom) {
            const QString sql = LookupSourceToSQL(d->LookupGroup()->LookupSQLText(), d->GetLookupFieldName());
            if (sql.isEmpty()) {
                m_ds.Message(Nu("У поля <%1> параметр 'Тип справочника' установлен как tCustom, а SQL скрипт кустомного поля "
                           "отсутствует")
                            .arg(name),
                        tmkWarning, QString());
                return nullptr;
            }
            if (!def)
                return nullptr;
            TLookupDataSet *lookup = CreateLookupDataSet(m_ds.Owner() ? m_ds.Owner() : &m_ds, sql, d->GetLookupFieldName(), m_ds.Session(), false);
            const std::unique_ptr<TStringList> vars = GetSQLVariables(sql, SqlEngineOf(m_ds.Session()), false);
            // Variables in the list's SQL are declared as text and set to null, so the list can be
            // opened here before any real value is known.
            for (int i = 0; i < vars->Count(); ++i) {
                lookup->DeclareVariable(vars->Get(i), otString);
                lookup->SetVariable(vars->Get(i), DbNull());
            }
            lookup->Open();
            switch (DefinedType(def, d->FieldType())) {
            case ftSmallint:
            case ftInteger:
            case ftLargeint:
            case ftFloat:
            case ftString:
            case ftWideString: break;
            default: return nullptr;
            }
            keyOrPlain = CreateFieldByDef(name, d->FieldType(), QString());
            text = CreateFieldOfType(ftString, &m_ds);
            m_ds.DefineField(text, d->GetLookupFieldName(), label);
            m_ds.AddLookupInfo(keyOrPlain, text, 0, 3);
            m_ds.SetLookupSource(keyOrPlain, text, lookup);
            // Only text, integer and float descriptions reach this point, so whatever is not a
            // number is checked as text.
            const TCreateFieldType want = d->FieldType() == cftInteger ? cftInteger
                                          : d->FieldType() == cftFloat ? cftFloat
                                                                       : cftString;
            // Both checks only warn; the pair is kept even when the types differ. The second one
            // looks at the list's ID column, whose values have to match the key.
            CheckFieldType(keyOrPlain, want);
            CheckLookupKeyType(lookup->FindField(QStringLiteral("ID")), text, want);
        } else {
            keyOrPlain = CreateFieldByDef(name, d->FieldType(), label);
            if (!keyOrPlain)
                break;
            if (d->FieldType() == cftInteger || d->FieldType() == cftFloat) {
                // A number format is set only when the column turned out to be a number. An
                // integer description over a float column passes, a text column does not.
                if (CheckFieldType(keyOrPlain, d->FieldType()))
                    keyOrPlain->SetDisplayFormat(d->DisplayFormat());
            } else if (keyOrPlain->DataType() == ftString || keyOrPlain->DataType() == ftWideString) {
                // A size in the description replaces the one from the query, and the limit below
                // applies to the result. With 6000 on an ftString field the size ends at 4000, and
                // on a wide string field at 2000.
                if (d->DataSize() != 0)
                    keyOrPlain->SetSize(d->DataSize());
                const int limit = keyOrPlain->DataType() == ftString ? 4000 : 2000;
                if (keyOrPlain->Size() > limit) {
                    if (m_ds.CanModifyUsers())
                        m_ds.Message(Nu("Размер строкового поля <%1> превышает %2 символа [%3]")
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
        // A lookup's key is hidden and locked because the text field is shown in its place. This
        // must follow the line above, which would otherwise undo the lock.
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
        // Only the entry is made here, with an empty value; its presence marks the field as one
        // whose value is carried to new records.
        if (d->Copying())
            m_ds.m_copyValues.insert(keyOrPlain, QVariant());
        // The change handler is attached only if the description has a change event, and once is
        // enough however many such events there are. For a lookup it sits on the key, not on the
        // text.
        for (int i = 0; i < d->Events()->Count(); ++i)
            if (d->Events()->GetItem(i)->Type() == etChange) {
                keyOrPlain->OnChange = [ds = &m_ds](TField *f) { ds->FieldChanged(f); };
                break;
            }
    }
    if (text) {
        text->SetReadOnly(d->ReadOnly());
        text->SetRequired(d->Required());
        // The text of an ordinary lookup stays visible, so its tag is set only for an internal
        // field.
        if (d->InternalField()) {
            text->SetReadOnly(true);
            text->SetVisible(false);
            text->SetTag(100);
        }
        return text;
    }
    return keyOrPlain;
}

void TTaskFieldBuilder::CreateAll()
{
    // The carried values are keyed by field pointers, so entries of an earlier build must go
    // before new fields are made.
    m_ds.m_copyValues.clear();
    for (int i = 0; i < m_ds.BaseFields()->Count(); ++i) {
        TTaskField *d = m_ds.BaseFields()->GetItem(i);
        if (d->Disable() || d->Type() == tftFunction)
            continue;
        // A dynamic description counts only if its attribute was spliced into the query; otherwise
        // there is no column to build it on.
        if (d->Type() == tftDynamic && !m_ds.AttrFields().contains(d->FieldName()))
            continue;
        CreateTaskField(d);
    }
    if (m_ds.FieldCount() > 0)
        RestoreLayout();
}

namespace {
// Limits widths read from the user's settings only; widths from the descriptions are applied as
// they are.
constexpr int kMostDisplayLetters = 200;
} // namespace

// Chooses between the user's saved layout and the layout in the descriptions. The descriptions
// serve when saving is off or when no column names were stored.
void TTaskFieldBuilder::RestoreLayout()
{
    if (m_ds.SaveType() == stNone || !m_ds.SaveIni()) {
        LoadFieldLayout();
        return;
    }
    TSave save(&m_ds, m_ds.SaveType(), m_ds.SaveKey());
    // The three lists run in parallel: entry k of each belongs to the same column. Widths and
    // flags may be shorter than the names, and the columns left over keep what they have.
    const QStringList names = TStrings::FromCommaText(save.ReadString(QStringLiteral("Name"), QString()));
    const QStringList widths = TStrings::FromCommaText(save.ReadString(QStringLiteral("Width"), QString()));
    const QStringList visible = TStrings::FromCommaText(save.ReadString(QStringLiteral("Visible"), QString()));
    // The sort is read before the test for empty names, so a saved sort holds even when no columns
    // were saved.
    if (m_ds.SaveSort()) {
        // the settings file is outside input: an order there may name only fields of this data set
        const QString saved = save.ReadString(QStringLiteral("Order_By"), QString());
        m_ds.SetOrderText(m_ds.SavedOrderFits(saved) ? saved : QString());
    }
    if (names.isEmpty()) {
        LoadFieldLayout();
        return;
    }
    int position = 0;
    for (int k = 0; k < names.size(); ++k) {
        TField *f = m_ds.FindField(names[k]);
        if (!f)
            continue;
        // The position advances only for names that are found, so dropped columns leave no gap:
        // with A, X, B saved and X gone, A gets 0 and B gets 1. The upper bound keeps the index
        // valid if the settings repeat a name.
        f->SetIndex(std::min(position++, m_ds.FieldCount() - 1));
        // a width in letters kept by hand never makes a column wider than a screen holds
        if (k < widths.size() && widths[k].toInt() > 0)
            f->SetDisplayWidth(Within(widths[k].toInt(), 1, kMostDisplayLetters));
        if (k < visible.size())
            f->SetVisible(visible[k].toInt() != 0);
    }
}

// For a lookup, the layout belongs to the text field, since its key is hidden. Loading and saving
// both go through here and so address the same field.
TField *TTaskFieldBuilder::ShownField(TTaskField *description) const
{
    TField *f = m_ds.FindField(description->FieldName());
    TField *text = f ? m_ds.GetLookupField(f) : nullptr;
    return text ? text : f;
}

void TTaskFieldBuilder::LoadFieldLayout()
{
    const bool modify = m_ds.CanModifyUsers();
    std::vector<std::pair<int, TField *>> placed;
    for (int i = 0; i < m_ds.BaseFields()->Count(); ++i) {
        TTaskField *d = m_ds.BaseFields()->GetItem(i);
        TField *f = ShownField(d);
        if (!f)
            continue;
        TFieldDefaultOptions *o = d->DefaultOptions();
        // In the descriptions, width 0, visibility btNone and index -1 mean "not given" and leave
        // the field as it is.
        if (o->Width() != 0)
            f->SetDisplayWidth(o->Width());
        // A description cannot show a field tagged 100. Users who may not change the design have
        // it hidden, while for the others it keeps its present state.
        if (f->Tag() != 100) {
            if (o->Visible() != btNone)
                f->SetVisible(o->Visible() == btTrue);
        } else if (!modify) {
            f->SetVisible(false);
        }
        if (o->Index() != -1)
            placed.emplace_back(o->Index(), f);
    }
    // Stored indexes may have gaps or repeat, so they serve only as a sort order, with ties kept
    // in description order. Indexes 5, 2, 5 give the positions 1, 0, 2.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t k = 0; k < placed.size(); ++k)
        placed[k].second->SetIndex(int(k));
}

// Copies the present layout into the descriptions, then lets the handler, if one is set, do the
// rest; mode is only passed on to it. Descriptions without a field keep their old options.
void TTaskFieldBuilder::SaveFieldLayout(int mode)
{
    for (int i = 0; i < m_ds.BaseFields()->Count(); ++i) {
        TTaskField *d = m_ds.BaseFields()->GetItem(i);
        TField *f = ShownField(d);
        if (!f)
            continue;
        // a field without a width of its own stays fitted to its data (0: no width)
        d->DefaultOptions()->SetWidth(f->HasDisplayWidth() ? f->DisplayWidth() : 0);
        // Tagged fields are stored as hidden even if they are on screen at the moment.
        d->DefaultOptions()->SetVisible(f->Visible() && f->Tag() != 100 ? btTrue : btFalse);
        d->DefaultOptions()->SetIndex(f->Index());
    }
    if (m_ds.m_onSaveLayout)
        m_ds.m_onSaveLayout(&m_ds, m_ds.OID(), mode);
}

void TTaskFieldBuilder::SaveLayout()
{
    // Without fields there is no layout, and writing would replace the saved one with empty lists.
    if (m_ds.FieldCount() == 0 || m_ds.SaveType() == stNone || !m_ds.SaveIni())
        return;
    QStringList names, widths, visible;
    // The columns are written in their present order, and RestoreLayout takes the order of the
    // names as the column positions.
    for (TField *f : m_ds.FieldList()) {
        names << f->FieldName();
        widths << QString::number(f->HasDisplayWidth() ? f->DisplayWidth() : 0);
        visible << (f->Visible() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    TSave save(&m_ds, m_ds.SaveType(), m_ds.SaveKey());
    save.WriteString(QStringLiteral("Name"), TStrings::ToCommaText(names));
    save.WriteString(QStringLiteral("Width"), TStrings::ToCommaText(widths));
    save.WriteString(QStringLiteral("Visible"), TStrings::ToCommaText(visible));
    // With sort saving off, an empty text is written, which clears any order saved earlier.
    save.WriteString(QStringLiteral("Order_By"), m_ds.SaveSort() ? m_ds.OrderText() : QString());
}

} // namespace kv
