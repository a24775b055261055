/*
 * Lets the inspector choose data set fields, either several in a two-list dialog or one from a
 * drop-down, and limits a few type and size properties to what their objects accept. The editors
 * find a data set row in the task, get its live object and read its BaseFields; the list editors
 * then pass the names to TListBoxFieldsDialog, while the single-name editors filter them by field
 * kind. A failed search ends silently or with a notice, and the property keeps its value.
 * RegisterFieldEditors binds the editors to classes and property names.
 */
#include "inspector/PropertyEditor.h"
#include "inspector/FieldEditors.h"

#include "analytics/TaskAnalytic.h"
#include "components/BaseForms.h"
#include "components/ControlBuilders.h"
#include "components/SmallPieces.h"
#include "components/ToolBar.h"
#include "components/TreeRowActions.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskEditors.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "inspector/BindEditors.h"
#include "inspector/TaskEditors.h"
#include "platform/core/Notifier.h"
#include "platform/grid/GridColumns.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QPointer>

namespace kv {

namespace {

void Warn(const QString &text) { Notify(NotifyKind::Information, text, QStringLiteral("ВНИМАНИЕ!")); }

// Each field-name row of an inspected object asks the data set's fields as it is drawn: a data set without them is
// told once for the object, not once for every such row.
bool FirstTellingOf(QObject *inspected, int dataSetId)
{
    // The list outlives the call. QPointer turns null when its object dies, so such entries are
    // dropped and a new object at the same address is told afresh. The data set ID is part of the
    // key: switching an object from data set 5 to 7 allows one more notice.
    static QList<std::pair<QPointer<QObject>, int>> told;
    told.removeIf([](const auto &t) { return t.first.isNull(); });
    for (const auto &t : told)
        if (t.first == inspected && t.second == dataSetId)
            return false;
    told.append({QPointer<QObject>(inspected), dataSetId});
    return true;
}

// The data set row of an ID in the task (null when there is none or it is no data set).
TTaskCollectionObject *DataSetRow(const TTask *task, int id)
{
    TTaskCollectionObject *row = TaskObjectRow(task, id);
    return row && row->TypeCode() == obtDataSet ? row : nullptr;
}

// The live data set of a row; a live object of another class shows the type error and gives null.
TTaskDataSet *LiveDataSet(TLiveTaskObject &live, TTaskCollectionObject *row)
{
    // The result is borrowed from live, which must stay in scope while the data set is used. A
    // null row gives null without a message.
    auto *ds = qobject_cast<TTaskDataSet *>(live.Object);
    if (!ds && row)
        ShowObjectTypeError(row);
    return ds;
}

// The icon a bind variable of that type shows in the field list.
int BindTypeImage(TCreateFieldType type)
{
    switch (type) {
    case cftDate: return 110;
    case cftBlob: return 103;
    case cftFloat: return 179;
    case cftString: return 177;
    // Integer variables and variables of unknown type (cftNone) share this icon.
    default: return 178;
    }
}

// The names of a value: split on the separator only, blanks around each name dropped.
QStringList SplitNames(const QString &value, const QString &separator)
{
    // With ";" as the separator, "A; First Name;;B" gives A, First Name and B: inner blanks
    // survive and empty parts vanish.
    QStringList names;
    for (const QString &part : value.split(separator))
        if (const QString name = part.trimmed(); !name.isEmpty())
            names << name;
    return names;
}

// Tells whether the property was written. Cancel and an unchanged choice both give false.
bool RunFieldListDialog(TMPropertyEditor *editor, const TStrings *available, const QString &separator)
{
    QString value = editor->GetStrValue();
    TListBoxFieldsDialog dialog;
    if (!dialog.Execute(value, available, separator))
        return false;
    // The same text is still written when the inspected objects hold different values, because OK
    // then means to give them all this one.
    if (value == editor->GetStrValue() && editor->SameValue())
        return false;
    editor->SetStrValue(value);
    return true;
}
} // namespace

// ---- the field-list dialog --------------------------------------------------------------------------

TListBoxFieldsDialog::TListBoxFieldsDialog() : m_available(std::make_unique<TStringList>()) {}
TListBoxFieldsDialog::~TListBoxFieldsDialog() = default;

int TListBoxFieldsDialog::IconOf(const QString &name) const
{
    // The icon number is kept in the integer slot beside each name; a name that is not available
    // has -1.
    const int i = m_available->IndexOf(name);
    return i < 0 ? -1 : int(m_available->ObjectInt(i));
}

// Takes the current names in value and replaces them only on OK. The controls live for this one
// call, so the members pointing at them are reset before it returns.
bool TListBoxFieldsDialog::Execute(QString &value, const TStrings *available, const QString &separator)
{
    std::unique_ptr<TMDialog> dialog(new TMDialog(nullptr));
    m_dialog = dialog.get();
    dialog->SetName(QStringLiteral("ListBoxFieldsDialog"));
    dialog->SetTag(1111);
    dialog->SetBorderStyle(bsSizeToolWin);
    dialog->Constraints()->SetMinHeight(300);
    dialog->Constraints()->SetMinWidth(250);
    dialog->SetCaption(QStringLiteral("Список полей"));
    // Created without caption or icon, since UpdateActions sets both according to the list in use.
    AddDelAction = CreateAction(dialog.get(), QStringLiteral("AddDelAction"), QString(),
                                [this](QObject *) { UpdateActions(); }, [this](QObject *) { AddDelete(nullptr); }, -1, QString());
    UpAction = CreateMoveUpAction(dialog.get(), QStringLiteral("UpAction"),
                                  [this](QObject *) { ShiftListBoxItem(DestListBox, 0); }, {});
    DownAction = CreateMoveDownAction(dialog.get(), QStringLiteral("DownAction"),
                                      [this](QObject *) { ShiftListBoxItem(DestListBox, 1); }, {});
    dialog->Load();

    // Makes a draw handler bound to one list, so both lists share the code. The index check skips
    // calls for a row that does not exist.
    const auto drawer = [this](TListBox *list) {
        return [this, list](QObject *, int index, const QRect &rect, TOwnerDrawState) {
            if (index < 0 || index >= list->Items()->Count())
                return;
            TCanvas *c = list->Canvas();
            c->FillRect(rect);
            if (TCustomImageList *images = GetImageList(16))
                images->Draw(c, rect.left() + 3, rect.top(), int(list->Items()->ObjectInt(index)));
            // The 16-pixel icon starts at 3 and ends at 19, so text at 22 clears it.
            c->TextOut(rect.left() + 22, rect.top() + 2, list->Items()->Get(index));
        };
    };
    DestListBox = SetupControl(new TListBox(dialog.get()), QStringLiteral("DestListBox"), dialog.get(), alLeft);
    auto *right = SetupControl(new TFlatPanel(dialog.get()), QStringLiteral("RightPanel"), dialog.get(), alClient);
    auto *bar = CreateSideToolBar(dialog.get(), QStringLiteral("ToolBar"), right, alLeft);
    // Given in reverse, as a later button stands above the earlier ones: add/delete ends up on
    // top, then up, then down.
    for (TAction *a : {DownAction, UpAction, AddDelAction})
        bar->AddToolButton(a, nullptr, tbsButton);
    SourceListBox = SetupControl(new TListBox(dialog.get()), QStringLiteral("SourceListBox"), right, alClient);
    for (TListBox *list : {DestListBox, SourceListBox}) {
        list->SetStyle(lbOwnerDrawFixed);
        list->SetItemHeight(18);
        list->OnDrawItem = drawer(list);
        // A double click moves the row at once. The list is passed on explicitly, so the result
        // does not depend on where the focus is.
        list->OnDblClick = [this, list](QObject *) {
            m_lastFocused = list;
            AddDelete(list);
        };
        // Remembers the list last clicked, for the time when neither list has the focus.
        list->OnClick = [this, list](QObject *) { m_lastFocused = list; };
    }
    // Keeps the two lists about equally wide, the right one taking what remains: a dialog 400 wide
    // with a bar of 30 gives the left list 200 - 15 - 5 = 180.
    dialog->OnResize = [this, bar](QObject *) {
        DestListBox->SetWidth(m_dialog->Width() / 2 - bar->Width() / 2 - 5);
    };
    // The same sum is done once here, so the first layout does not wait for a resize.
    DestListBox->SetWidth(dialog->Width() / 2 - bar->Width() / 2 - 5);

    // m_available stays the full reference list for the whole run: it sets the order of the right
    // list and holds the icons.
    m_available->Assign(const_cast<TStrings *>(available));
    // Stored names that the data set no longer has are left out, and repeated ones appear once.
    // Pressing OK therefore writes the value without them, in the spelling of the available list.
    for (const QString &name : SplitNames(value, separator)) {
        const int i = m_available->IndexOf(name);
        if (i >= 0 && DestListBox->Items()->IndexOf(name) < 0)
            DestListBox->Items()->AddObject(m_available->Get(i), m_available->Objects(i));
    }
    FillAvailable();
    const int result = dialog->ShowModal();
    // The names are joined in the order of the left list, which the up and down actions change. An
    // empty list gives an empty string.
    if (result == mrOk) {
        QStringList chosen;
        for (int i = 0; i < DestListBox->Items()->Count(); ++i)
            chosen << DestListBox->Items()->Get(i);
        value = chosen.join(separator);
    }
    // The actions exist until the dialog is destroyed at the end of this function. A null
    // DestListBox makes UpdateActions return before it touches them.
    DestListBox = SourceListBox = nullptr;
    m_lastFocused = nullptr;
    AddDelAction = UpAction = DownAction = nullptr;
    m_dialog = nullptr;
    return result == mrOk;
}

// Rebuilds the right list as all available names minus the chosen ones. A name taken back thus
// returns to its old place: with A, B, C available and B chosen the list is A, C, and dropping B
// restores A, B, C.
void TListBoxFieldsDialog::FillAvailable()
{
    TStrings *items = SourceListBox->Items();
    items->Clear();
    for (int i = 0; i < m_available->Count(); ++i)
        if (DestListBox->Items()->IndexOf(m_available->Get(i)) < 0)
            items->AddObject(m_available->Get(i), m_available->Objects(i));
}

void TListBoxFieldsDialog::AddDelete(TListBox *list)
{
    // The list passed by a double click comes first, then the one with the focus, then the one
    // last clicked. The toolbar action passes null and relies on the last two.
    TListBox *focused = list                       ? list
                        : SourceListBox->Focused() ? SourceListBox
                        : DestListBox->Focused()   ? DestListBox
                                                   : m_lastFocused;
    if (!focused || focused->ItemIndex() < 0)
        return;
    const int index = focused->ItemIndex();
    if (focused == SourceListBox) {
        // The row is added to the left list before FillAvailable, which leaves out whatever it
        // finds there.
        DestListBox->Items()->AddObject(SourceListBox->Items()->Get(index), SourceListBox->Items()->Objects(index));
        FillAvailable();
        // Selects the row that moved into the gap, so that several names can be moved in a row.
        // Taking the last of five (index 4) leaves four rows and selects min(4, 3) = 3; an emptied
        // list gets -1.
        SourceListBox->SetItemIndex(qMin(index, SourceListBox->Items()->Count() - 1));
    } else {
        DestListBox->Items()->Delete(index);
        FillAvailable();
        DestListBox->SetItemIndex(qMin(index, DestListBox->Items()->Count() - 1));
    }
}

// One action serves both directions, so its caption, icon and state follow the list in use. Real
// focus outweighs the last click, and the two flags are never both true.
void TListBoxFieldsDialog::UpdateActions()
{
    if (!DestListBox)
        return;
    const bool sourceFocus = SourceListBox->Focused() || (!DestListBox->Focused() && m_lastFocused == SourceListBox);
    const bool destFocus = !sourceFocus && (DestListBox->Focused() || m_lastFocused == DestListBox);
    const int count = DestListBox->Items()->Count(), index = DestListBox->ItemIndex();
    // Deleting and moving need a selected row in the left list and that list in use.
    const bool chosenSelected = count > 0 && index >= 0 && destFocus;
    AddDelAction->SetEnabled((sourceFocus && SourceListBox->Items()->Count() > 0 && SourceListBox->ItemIndex() >= 0) ||
                             chosenSelected);
    AddDelAction->SetCaption(sourceFocus ? QStringLiteral("Добавить") : QStringLiteral("Удалить"));
    AddDelAction->SetImageIndex(sourceFocus ? 21 : destFocus ? 22 : 23);
    UpAction->SetEnabled(chosenSelected && index != 0);
    // With three chosen names, index 0 can only go down, index 2 only up and index 1 both ways; a
    // single name can do neither.
    DownAction->SetEnabled(chosenSelected && index != count - 1);
}

// ---- field lists ------------------------------------------------------------------------------------

TEditorAttributes TDialogStringProperty::GetAttributes() { return eaMultiObject | eaDialog | eaReadOnlyText; }

QString TDataSetFieldsProperty::GetValue()
{
    const QString s = GetStrValue();
    return s.isEmpty() ? kEmpty : s;
}

namespace {
// The field-list dialog over the fields of a data set row; a data set without fields is reported.
bool EditFieldsOfRow(TMPropertyEditor *editor, TTaskCollectionObject *row, const QString &noFields,
                     const QString &separator)
{
    // The live object must last until the dialog has closed, as ds belongs to it.
    TLiveTaskObject live(row, editor->Task);
    TTaskDataSet *ds = LiveDataSet(live, row);
    if (!ds)
        return false;
    if (ds->BaseFields()->Count() == 0) {
        Warn(noFields);
        return false;
    }
    // The returned list is owned here and freed after the dialog.
    std::unique_ptr<TStringList> fields(ds->BaseFields()->GetFieldList());
    return RunFieldListDialog(editor, fields.get(), separator);
}

// Gives 0 for a null object and for one without a DataSetID property; EditDataSetFieldList takes 0
// as "no data set" and stays silent.
int DataSetIdOf(const QObject *object)
{
    const TPropInfo prop = object ? GetPropInfo(object, QStringLiteral("DataSetID")) : TPropInfo();
    return prop.IsValid() ? int(GetOrdProp(object, prop)) : 0;
}
} // namespace

// Steps shared by the editors whose fields come from the data set an object names: a missing ID is silent,
// a missing or wrong object and an empty field list are reported.
bool EditDataSetFieldList(TMPropertyEditor *editor, int id, const QString &separator, const QString &noFields)
{
    if (id == 0)
        return false;
    TTaskCollectionObject *row = TaskObjectRow(editor->Task, id);
    if (!row) {
        Warn(QStringLiteral("Отсутствует датасет"));
        return false;
    }
    if (row->TypeCode() != obtDataSet) {
        Warn(QStringLiteral("Найденный тип <%1> не является датасетом").arg(row->TypeCode()));
        return false;
    }
    return EditFieldsOfRow(editor, row, noFields, separator);
}

bool TDataSetFieldsProperty::EditFieldList(const QString &separator)
{
    return EditDataSetFieldList(this, DataSetIdOf(GetInstance()), separator);
}

QString TGridFilterFieldsProperty::GetValue()
{
    const QString s = GetStrValue();
    return s.isEmpty() ? kEmpty : s;
}

bool TGridFilterFieldsProperty::Edit()
{
    QObject *options = GetInstance();
    if (!qobject_cast<TSTDBGridEhFilter *>(options))
        return false;
    // the data set is the one of the grid that owns the filter options
    QObject *grid = options->parent();
    // Climbs from the filter options to the nearest parent that has a DataSetID. If there is none,
    // grid ends as null, the ID becomes 0 and nothing opens.
    while (grid && !kv::GetPropInfo(grid, QStringLiteral("DataSetID")).IsValid())
        grid = grid->parent();
    return EditDataSetFieldList(this, DataSetIdOf(grid), QStringLiteral(","));
}

// The fields offered are those of the master, the row under which this data set stands in the
// task, not its own. The dialog opens only if that row is itself a data set.
bool TMasterFieldsDataSetProperty::Edit()
{
    auto *ds = qobject_cast<TTaskDataSet *>(GetInstance());
    TTask *task = Task;
    if (!ds || !task)
        return false;
    TTaskCollectionObject *owner = task->Objects()->FindParent(ds->OID());
    if (!owner)
        return false;
    if (owner->TypeCode() != obtDataSet) {
        if (ds->MasterFields().isEmpty())
            Warn(QStringLiteral("У данного датасета отсутствует ведущий датасет"));
        return false;
    }
    return EditFieldsOfRow(this, owner, QStringLiteral("У ведущего датасета отсутствует список полей"), QStringLiteral(";"));
}

// Offers bind variables instead of fields, each with the icon of its type.
bool TDetailFieldsDataSetProperty::Edit()
{
    auto *ds = qobject_cast<TTaskDataSet *>(GetInstance());
    if (!ds || !ds->Binds())
        return false;
    TStringList names;
    for (int i = 0; i < ds->Binds()->Count(); ++i) {
        const TTaskDataSetBind *bind = ds->Binds()->GetItem(i);
        names.AddObjectInt(bind->Name(), BindTypeImage(bind->Type()));
    }
    // under a master, a variable of the query without a bind is filled from the master all the same
    const TTaskCollectionObject *owner = Task ? Task->Objects()->FindParent(ds->OID()) : nullptr;
    if (owner && owner->TypeCode() == obtDataSet)
        for (const QString &name : VariablesWithoutBind(ds->SQLText(), ds->Binds(), Task))
            names.AddObjectInt(name, BindTypeImage(cftNone));
    if (names.Count() == 0) {
        Warn(QStringLiteral("У данного датасета отсутствуют bind-переменные"));
        return false;
    }
    return RunFieldListDialog(this, &names, QStringLiteral(";"));
}

// ---- small editors ----------------------------------------------------------------------------------

QStringList TFieldTypeProperty::Names() const
{
    return {QStringLiteral("cftString"), QStringLiteral("cftFloat"), QStringLiteral("cftDate"),
            QStringLiteral("cftInteger"), QStringLiteral("cftBlob")};
}

void TFieldDataSizeProperty::SetValue(const QString &text)
{
    // Blanks around the number are accepted: " 12 " is stored as 12.
    int size = 0;
    if (!TryStrToInt(text.trimmed(), size))
        RefuseValue(this, text, QStringLiteral("целое число"));
    // Too large a size is corrected with a notice, while too small a one is refused: 5000 becomes
    // 4000, but 0 and -3 are turned down.
    if (size > 4000) {
        Warn(QStringLiteral("Размер строкового поля не должен превышать 4000 символа"));
        size = 4000;
    }
    // a string field holds at least one character
    if (size < 1)
        RefuseValue(this, text, QStringLiteral("размер от 1 до 4000"));
    TMIntegerProperty::SetValue(QString::number(size));
}

// The names are written out for each filter control, since the three accept different types: this
// one offers years, months and dictionaries, the date filter its date and time forms, and the edit
// filter plain numbers and strings.
QStringList TFilterComboBoxTypeProperty::Names() const
{
    return {QStringLiteral("fltNone"),    QStringLiteral("fltYear"),   QStringLiteral("fltMonthNum"),
            QStringLiteral("fltMonthName"), QStringLiteral("fltInteger"), QStringLiteral("fltNumber"),
            QStringLiteral("fltString"),  QStringLiteral("fltCons"),   QStringLiteral("fltDics")};
}

QStringList TFilterDateTimeTypeProperty::Names() const
{
    return {QStringLiteral("fltDate"), QStringLiteral("fltTime"), QStringLiteral("fltDateTime")};
}

QStringList TFilterEditTypeProperty::Names() const
{
    return {QStringLiteral("fltNone"), QStringLiteral("fltInteger"), QStringLiteral("fltNumber"),
            QStringLiteral("fltString")};
}

// ---- single field names -----------------------------------------------------------------------------

TEditorAttributes TSetFieldNameProperty::GetAttributes()
{
    return eaMultiObject | eaValueList | eaSortedList | eaReadOnlyText | eaOwnerDraw;
}

// Keeps the shown text in m_shown, so that redrawing the row does not fetch the live data set
// again.
QString TSetFieldNameProperty::GetValue()
{
    const QString stored = GetStrValue();
    // The kept text is passed over when it is a field name but the property has meanwhile become
    // empty: with "NAME" kept and nothing stored, the row is worked out anew and shows kNone.
    if (!m_shown.isEmpty() && !(stored.isEmpty() && m_shown != kNone))
        return m_shown;
    // The stored text decides what is shown; this call fills the value list and may give the
    // notice about a data set without fields.
    GetValues();
    m_shown = stored.isEmpty() || stored == kNone ? kNone : stored;
    return m_shown;
}

void TSetFieldNameProperty::SetValue(const QString &text)
{
    // Dropped even if the value proves unchanged, so the next GetValue reads the property again.
    m_shown.clear();
    // kNone is display text; the property itself stores an empty string.
    const QString value = text == kNone ? QString() : text;
    if (value == GetStrValue() && SameValue())
        return;
    SetStrValue(value);
}

// Fills the drop-down with the enabled fields that the offered test accepts, each with its icon.
// The kNone entry goes in before any check, so the value can be cleared even when no data set is
// found.
void TSetFieldNameProperty::AddFields(int dataSetId, bool reportEmpty,
                                      const std::function<bool(const TTaskField *)> &offered)
{
    AddValue(kNone);
    TTaskCollectionObject *row = DataSetRow(Task, dataSetId);
    if (!row)
        return;
    // Keeps the data set alive while its fields are read below.
    TLiveTaskObject live(row, Task);
    TTaskDataSet *ds = LiveDataSet(live, row);
    if (!ds)
        return;
    TTaskFields *fields = ds->BaseFields();
    // FirstTellingOf records the notice as given, so it must stand last: asked earlier, it would
    // use up the notice on a call that reports nothing.
    if (fields->Count() == 0 && reportEmpty && FirstTellingOf(GetInstance(), dataSetId))
        Warn(QStringLiteral("У подключенного датасета отсутствует список полей"));
    for (int i = 0; i < fields->Count(); ++i) {
        const TTaskField *field = fields->GetItem(i);
        if (!field->Disable() && offered(field))
            AddValue(field->FieldName(), nullptr, field->GetImageIndex());
    }
}

// A dataSetId of 0 means the data set named by the inspected object itself, and only then is an
// empty field list reported. Object fields are left out whatever kinds are asked for.
void TSetFieldNameProperty::FillFieldNames(const QList<int> &kinds, int dataSetId)
{
    const bool own = dataSetId == 0;
    AddFields(own ? DataSetIdOf(GetInstance()) : dataSetId, own, [&kinds](const TTaskField *field) {
        return field->FieldType() != cftObject && kinds.contains(int(field->FieldType()));
    });
}

void TCustomFieldNameProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    // Kinds is virtual, so a derived editor needs to state no more than the field types it
    // accepts.
    FillFieldNames(Kinds(), 0);
}

// Each editor accepts the field types its control can show. Text and page editors differ from the
// picture one by their string fields, and the general one takes everything but blobs and objects.
QList<int> TImageFieldNameDataSetProperty::Kinds() const { return {cftBlob}; }
QList<int> TEditFieldNameDataSetProperty::Kinds() const { return {cftString, cftFloat, cftInteger}; }
QList<int> TMemoFieldNameDataSetProperty::Kinds() const { return {cftString, cftBlob}; }
QList<int> TDateTimeFieldNameDataSetProperty::Kinds() const { return {cftDate}; }
QList<int> TNumberFieldNameDataSetProperty::Kinds() const { return {cftFloat, cftInteger}; }
QList<int> TFieldNameDataSetProperty::Kinds() const { return {cftString, cftFloat, cftDate, cftInteger}; }
QList<int> TWebBrowserFieldNameDataSetProperty::Kinds() const { return {cftString, cftBlob}; }

// Offers fields by their lookup settings, not by type. A custom lookup counts once it has SQL
// text, the ltCon and ltDic kinds once they have a nonzero number; fields with a half-set or
// absent lookup do not appear.
void TLookupFieldNameDataSetProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    AddFields(DataSetIdOf(GetInstance()), true, [](const TTaskField *field) {
        const TTaskLookupGroup *lookup = field->LookupGroup();
        return (lookup->LookupType() == ltCustom && !lookup->LookupSQLText().isEmpty()) ||
               ((lookup->LookupType() == ltCon || lookup->LookupType() == ltDic) && lookup->LookupNum() != 0);
    });
}

// ---- registrations ----------------------------------------------------------------------------------

void RegisterFieldEditors()
{
    // a data control's field, offered by the kinds it shows
    static QSet<int> typesDone;
    // Stands before the done check, so it runs on each call of this function; typesDone carries
    // its state from one call to the next. A type with no DataField use gets no editor from here.
    RegisterTypeEditors(typesDone, "DataField", [](const TObjectTypeInfo &info) -> TEditorClass {
        switch (info.DataField) {
        case TDataFieldUse::Picture: return EditorClassOf<TImageFieldNameDataSetProperty>;
        case TDataFieldUse::Text: return EditorClassOf<TEditFieldNameDataSetProperty>;
        case TDataFieldUse::Memo: return EditorClassOf<TMemoFieldNameDataSetProperty>;
        case TDataFieldUse::Date: return EditorClassOf<TDateTimeFieldNameDataSetProperty>;
        case TDataFieldUse::Number: return EditorClassOf<TNumberFieldNameDataSetProperty>;
        case TDataFieldUse::Page: return EditorClassOf<TWebBrowserFieldNameDataSetProperty>;
        case TDataFieldUse::Lookup: return EditorClassOf<TLookupFieldNameDataSetProperty>;
        case TDataFieldUse::None: break;
        }
        return nullptr;
    });
    static bool done = false;
    if (done)
        return;
    // The registrations below are made once per run of the program.
    done = true;
    RegisterStandardEditors();
    TMPropertyEditorCollection *r = GetPropertyEditors();
    const TTypeInfo text = QMetaType::fromType<QString>();
    const auto reg = [&](TTypeInfo type, const QMetaObject *cls, TEditorClass editor, const char *name) {
        r->Register(type, cls, editor, QString::fromLatin1(name));
    };
    reg(text, &TTaskDBGrid::staticMetaObject, EditorClassOf<TDBGridListFieldsProperty>, "ListFields");
    reg(text, &TTaskDBTreeView::staticMetaObject, EditorClassOf<TDBTreeViewDisplayFieldsProperty>, "DisplayField");
    reg(text, &TSTDBGridEhFilter::staticMetaObject, EditorClassOf<TGridFilterFieldsProperty>, "ContextSearchFields");
    reg(text, &TSTDBGridEhFilter::staticMetaObject, EditorClassOf<TGridFilterFieldsProperty>, "FilterListFields");
    reg(text, &TTaskDataSet::staticMetaObject, EditorClassOf<TMasterFieldsDataSetProperty>, "MasterFields");
    reg(text, &TTaskDataSet::staticMetaObject, EditorClassOf<TDetailFieldsDataSetProperty>, "DetailFields");
    reg(QMetaType::fromType<TCreateFieldType>(), &TTaskField::staticMetaObject, EditorClassOf<TFieldTypeProperty>,
        "FieldType");
    reg(QMetaType::fromType<int>(), &TTaskField::staticMetaObject, EditorClassOf<TFieldDataSizeProperty>, "DataSize");
    // The declared type of Type is read from each class, so a registration matches its property
    // without naming that type here.
    const auto typeOf = [](const QMetaObject *cls) { return GetPropTypeInfo(cls, QStringLiteral("Type")); };
    reg(typeOf(&TTaskFilterComboBox::staticMetaObject), &TTaskFilterComboBox::staticMetaObject,
        EditorClassOf<TFilterComboBoxTypeProperty>, "Type");
    reg(typeOf(&TTaskFilterDateTime::staticMetaObject), &TTaskFilterDateTime::staticMetaObject,
        EditorClassOf<TFilterDateTimeTypeProperty>, "Type");
    reg(typeOf(&TTaskFilterEdit::staticMetaObject), &TTaskFilterEdit::staticMetaObject,
        EditorClassOf<TFilterEditTypeProperty>, "Type");
    // The two image index columns accept numeric fields only, whereas the key, parent and list
    // columns below also take strings and dates.
    reg(text, &TTaskDBTreeView::staticMetaObject, EditorClassOf<TNumberFieldNameDataSetProperty>, "ImageIndexField");
    reg(text, &TTaskDBTreeView::staticMetaObject, EditorClassOf<TNumberFieldNameDataSetProperty>, "SelectedIndexField");
    for (const char *name : {"KeyField", "ParentField", "ListField"})
        reg(text, &TTaskDBTreeView::staticMetaObject, EditorClassOf<TFieldNameDataSetProperty>, name);
    reg(text, &TTaskAnalytic::staticMetaObject, EditorClassOf<TFieldNameDataSetProperty>, "FieldLocate");
}

} // namespace kv
