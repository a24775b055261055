/*
 * Edits one data set of a task: its SQL, its fields and the properties of the field chosen in the
 * list. Load obtains the object, builds the controls and fills the list; ShowField then brings the
 * selected field into the inspector. The index m_current ties list row, field and inspector
 * together, so actions that change the order or number of fields must refill the list and bring
 * the index up to date. SQL typed in the memo stays there until AddFields or Check stores it in
 * the data set, normally after a probe on the session. The free functions build bind names and
 * filter conditions from the query text and choose field types for its columns.
 */
#include "designer/DataSetFrame.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/SplitPanels.h"
#include "components/SqlMemo.h"
#include "components/ToolBar.h"
#include "foundation/Guards.h"
#include "platform/core/ErrorLog.h"
#include "foundation/Host.h"
#include "foundation/Save.h"
#include "foundation/SqlHelpers.h"
#include "inspector/ClassInspector.h"
#include "inspector/OptionEditors.h"
#include "platform/db/DbSession.h"
#include "platform/db/SqlTokens.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskQueryText.h"

#include <QApplication>
#include <QCompleter>
#include <QMetaEnum>
#include <QTreeWidget>

namespace kv {

namespace {

const QString kFunctionFieldMarker = QStringLiteral("/*FUNCTION_FIELD*/");
constexpr int kMaxRecent = 20;

bool AskYes(const QString &text)
{
    return Application()->MessageBox(text, QString(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Only a text for the list in AddFields. The created field takes its type from
// CreateFieldTypeOfColumn, and the two differ for long texts: shown as ftMemo, they become string
// fields.
QString FieldTypeText(int varType)
{
    switch (varType) {
    case otInteger: return QStringLiteral("ftInteger");
    case otFloat: return QStringLiteral("ftFloat");
    case otDate: return QStringLiteral("ftDateTime");
    case otBLOB: case otLongRaw: return QStringLiteral("ftBlob");
    case otCLOB: case otLong: return QStringLiteral("ftMemo");
    default: return QStringLiteral("ftString");
    }
}

} // namespace

// ---- SQL of binds -------------------------------------------------------------------------------------

QString NewBindName(const TTaskDataSetBinds *binds, const QString &fieldName)
{
    // Case is ignored, so code and CODE count as the same variable.
    auto taken = [binds](const QString &name) {
        for (int i = 0; i < binds->Count(); ++i)
            if (binds->GetItem(i)->Name().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString name = fieldName;
    // The number is put after the original name each time, not after the last attempt: with CODE
    // and CODE_1 taken the result is CODE_2, not CODE_1_1.
    for (int n = 1; taken(name); ++n)
        name = QStringLiteral("%1_%2").arg(fieldName).arg(n);
    return name;
}

// Finds the item of the outer select list whose output name is the given one and returns its
// expression as written. For "select a.id, nvl(b.x, 0) as total from b" and the name TOTAL this is
// "nvl(b.x, 0)". An empty result means that no item was found, and BindCondition then uses the
// field name itself.
QString SelectListExpression(const QString &sql, const QString &name, TDbEngine engine)
{
    // Only code tokens are kept, so a comma or a "from" inside a comment cannot split or end the
    // select list.
    std::vector<TSqlToken> code;
    for (const TSqlToken &t : TokenizeSql(sql, engine))
        if (t.IsCode())
            code.push_back(t);
    // the outer select: its "with" parts stand in parentheses
    size_t at = 0;
    while (at < code.size() && !(code[at].Depth == 0 && code[at].IsWord(sql, QLatin1String("select"))))
        ++at;
    if (at == code.size())
        return {};
    ++at;
    // The word belongs to the select and not to its first item; left in, it would become part of
    // that item's expression.
    if (at < code.size() && (code[at].IsWord(sql, QLatin1String("distinct")) || code[at].IsWord(sql, QLatin1String("all"))))
        ++at;
    // Works out the output name of the item between two tokens, both included, from its last
    // token. A quoted name loses its quotes; an item that ends in a number, a literal or a bracket
    // has no name. The expression is cut from the SQL by token positions, so spacing and comments
    // inside it stay as they were.
    auto outputName = [&](size_t first, size_t last, QString *expr) {
        // "expr as name", "expr name" or a column "t.name" / "name"
        const TSqlToken &end = code[last];
        QString n = end.Text(sql).toString();
        if (end.Kind == TSqlTokenKind::QuotedName)
            n = n.mid(1, n.size() - 2);
        else if (end.Kind != TSqlTokenKind::Word)
            return QString();
        // Three endings are told apart. In "a.price as cost" the expression stops before "as", in
        // "a.price cost" it stops before cost, and in "a.price" the dot before the last word shows
        // that the whole item is a column named by itself.
        size_t exprEnd = last; // exclusive
        if (last > first && code[last - 1].IsWord(sql, QLatin1String("as")))
            exprEnd = last - 1;
        else if (last > first && !code[last - 1].IsPunct(sql, u'.') &&
                 (code[last - 1].Kind == TSqlTokenKind::Word || code[last - 1].IsPunct(sql, u')') ||
                  code[last - 1].Kind == TSqlTokenKind::QuotedName || code[last - 1].Kind == TSqlTokenKind::Number ||
                  code[last - 1].Kind == TSqlTokenKind::Literal))
            exprEnd = last;
        else
            exprEnd = last + 1; // a column names itself
        if (exprEnd <= first)
            return QString();
        *expr = sql.mid(code[first].Start, code[exprEnd - 1].End() - code[first].Start).trimmed();
        return n;
    };
    size_t first = at;
    // The loop goes one step past the last token so that the last item of a select without "from"
    // is closed too. Only depth 0 counts: the "from" in "extract(year from d)" and the comma in
    // "nvl(x, 0)" stand in parentheses and separate nothing.
    for (size_t i = at; i <= code.size(); ++i) {
        const bool end = i == code.size() || (code[i].Depth == 0 && code[i].IsWord(sql, QLatin1String("from")));
        if (end || (code[i].Depth == 0 && code[i].IsPunct(sql, u','))) {
            if (i > first) {
                QString expr;
                if (outputName(first, i - 1, &expr).compare(name, Qt::CaseInsensitive) == 0)
                    return expr == QLatin1String("*") ? QString() : expr;
            }
            if (end)
                break;
            first = i + 1;
        }
    }
    return {};
}

// Builds the filter text for one bind. For the item "t.price as cost", the field COST and the bind
// COST_1 the result is "(t.price = :COST_1 or :COST_1 is null)", so a bind left null lets every
// row pass. The expression is used instead of the alias because a where clause cannot see the
// aliases of its own select list.
QString BindCondition(const QString &sql, const QString &fieldName, const QString &bindName, TDbEngine engine)
{
    // Both names are pasted into the SQL as they are, so each must be a plain identifier. The
    // exception comes before any text is built.
    if (!TComponent::IsValidIdent(fieldName))
        throw EConvertError(QStringLiteral("Имя поля <%1> не годится для bind-переменной: нужны латинские буквы, цифры "
                                           "и \"_\", первой буквой или \"_\"").arg(fieldName));
    if (!TComponent::IsValidIdent(bindName))
        throw EConvertError(QStringLiteral("Недопустимое имя bind-переменной <%1>").arg(bindName));
    QString column = SelectListExpression(sql, fieldName, engine);
    if (column.isEmpty())
        column = fieldName;
    return QStringLiteral("(%1 = :%2 or :%2 is null)").arg(column, bindName);
}

std::vector<TSqlProbeBind> ProbeBindsOf(const TTaskDataSet *dataSet)
{
    std::vector<TSqlProbeBind> binds;
    // Without a data set the probe gets an empty list of binds.
    if (!dataSet)
        return binds;
    for (int i = 0; i < dataSet->Binds()->Count(); ++i) {
        const TTaskDataSetBind *b = dataSet->Binds()->GetItem(i);
        binds.push_back({b->Name(), b->GetOracleType()});
    }
    return binds;
}

// Column types not listed here become string fields, long character data included.
int CreateFieldTypeOfColumn(int varType)
{
    switch (varType) {
    case otInteger: return cftInteger;
    case otFloat: return cftFloat;
    case otDate: return cftDate;
    case otBLOB: case otLongRaw: return cftBlob;
    default: return cftString;
    }
}

// Guesses the lookup from the column's name, but for numeric fields alone: an integer column
// CON_STATUS gets a constants lookup, while a string column of the same name gets none.
int LookupTypeOfColumn(const QString &name, int createFieldType)
{
    // codes of constants and dictionaries are numbers
    if (createFieldType != cftInteger && createFieldType != cftFloat && createFieldType != cftCurrency)
        return ltNone;
    if (HasNamePrefix(name, QStringLiteral("CON")))
        return ltCon;
    if (HasNamePrefix(name, QStringLiteral("DIC")))
        return ltDic;
    return ltNone;
}

TMNetScapePanel *AddFramePanel(TBaseDesignFrame *frame, const QString &name, int align)
{
    auto *panel = SetupControl(new TMNetScapePanel(frame), name, frame, TAlign(align));
    // the first size, until the user's is remembered
    if (align == alBottom)
        panel->SetHeight(220);
    else
        panel->SetWidth(320);
    panel->SetHotSpotVisible(false);
    panel->SetRealTimeDrag(true);
    panel->SetSaveIni(true);
    // Loading comes after the default size is set, so that a size kept from an earlier session can
    // replace it.
    panel->Load(0, 0);
    return panel;
}

// ---- the attribute field dialog ----------------------------------------------------------------------

TAddAttrFieldDialog::TAddAttrFieldDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("AddAttrFieldDialog"));
    SetCaption(QStringLiteral("Новое атрибутное поле"));
    SetClientWidth(465);
    SetClientHeight(90 + BPanel->Height());
    auto label = [this](const QString &name, const QString &caption, int left, int top, int width) {
        auto *l = SetupControl(new TLabel(this), name, this, alNone);
        l->SetCaption(caption);
        l->SetBounds(left, top, width, 16);
    };
    label(QStringLiteral("FieldNameLabel"), QStringLiteral("Имя поля (FieldName)"), 8, 12, 110);
    FieldNameEdit = SetupControl(new TEdit(this), QStringLiteral("FieldNameEdit"), this, alNone);
    FieldNameEdit->SetBounds(120, 8, 200, 21);
    FieldNameEdit->SetCharCase(ecUpperCase);
    FieldNameEdit->OnKeyPress = [this](QObject *, QChar &key) { FieldNameKeyPress(key); };
    label(QStringLiteral("TypeLabel"), QStringLiteral("Тип"), 325, 12, 40);
    TypeComboBox = SetupControl(new TComboBox(this), QStringLiteral("TypeComboBox"), this, alNone);
    TypeComboBox->SetBounds(355, 8, 100, 21);
    TypeComboBox->SetStyle(csDropDownList);
    // The combo box shows only the captions; m_typeKeys holds the field type for the same index.
    // Both are filled in one loop and must stay in step, because Execute and GetFieldType
    // translate through that index.
    const std::pair<const char *, int> types[] = {{"Число", cftFloat}, {"Целое число", cftInteger}, {"Строка", cftString}, {"Дата", cftDate}};
    for (const auto &[caption, key] : types) {
        TypeComboBox->Items()->Add(QString::fromUtf8(caption));
        m_typeKeys.push_back(key);
    }
    TypeComboBox->SetItemIndex(0);
    label(QStringLiteral("NameLabel"), QStringLiteral("Наименование поля"), 8, 34, 110);
    CaptionEdit = SetupControl(new TEdit(this), QStringLiteral("CaptionEdit"), this, alNone);
    CaptionEdit->SetBounds(120, 31, 335, 21);
    CaptionEdit->SetText(QString());
    // the first letter upper case, as the captions of fields are written
    CaptionEdit->OnChange = [this](QObject *) {
        const QString t = CaptionEdit->Text();
        if (!t.isEmpty() && t[0].isLower()) {
            // Setting the text moves the caret, so its place is kept and put back. The assignment
            // raises the change event again, but by then the first letter is upper case and the
            // handler does nothing more.
            const int caret = CaptionEdit->cursorPosition();
            CaptionEdit->SetText(t[0].toUpper() + t.mid(1));
            CaptionEdit->setCursorPosition(caret);
        }
    };
    SetActiveControl(FieldNameEdit);
}

// Stores the recent names, provided that Execute got as far as setting the key. After a cancel the
// lists are written back as they were read. A failure is only logged, because an exception leaving
// a destructor would end the program.
TAddAttrFieldDialog::~TAddAttrFieldDialog()
{
    if (m_key.isEmpty())
        return;
    try {
        TSave save(this, DefaultSaveType(), m_key);
        save.WriteString(QStringLiteral("MRUList_FieldName"), TStrings::ToCommaText(m_recentNames));
        save.WriteString(QStringLiteral("MRUList_Caption"), TStrings::ToCommaText(m_recentCaptions));
    } catch (const Exception &) {
        LogCurrentException("TAddAttrFieldDialog: keeping the recent names");
    }
}

void TAddAttrFieldDialog::OfferRecent(TEdit *edit, const QStringList &recent)
{
    // The edit is the completer's parent and deletes it together with itself.
    auto *completer = new QCompleter(recent, edit);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    edit->setCompleter(completer);
}

bool TAddAttrFieldDialog::Execute(const QString &fieldName, int fieldType)
{
    FieldNameEdit->SetText(fieldName);
    FieldNameEdit->setCursorPosition(int(FieldNameEdit->Text().size()));
    // A type of 0 keeps the first item chosen by the constructor. A type that the box does not
    // offer, such as a blob, gives index -1 and clears the selection; GetFieldType then answers 0.
    if (fieldType != 0) {
        int index = -1;
        for (size_t i = 0; i < m_typeKeys.size(); ++i)
            if (m_typeKeys[i] == fieldType)
                index = int(i);
        TypeComboBox->SetItemIndex(index);
    }
    // The key is set before the dialog is shown and also tells the destructor that there are lists
    // to store.
    m_key = GetSaveKey(this);
    {
        TSave save(this, DefaultSaveType(), m_key);
        m_recentNames = TStrings::FromCommaText(save.ReadString(QStringLiteral("MRUList_FieldName"), QString()));
        m_recentCaptions = TStrings::FromCommaText(save.ReadString(QStringLiteral("MRUList_Caption"), QString()));
    }
    OfferRecent(FieldNameEdit, m_recentNames);
    OfferRecent(CaptionEdit, m_recentCaptions);
    if (ShowModal() != mrOk)
        return false;
    // Puts the text at the front and removes its older copy, so a repeated name moves up instead
    // of standing twice. With twenty names kept, a new one pushes out the last. Empty texts are
    // not remembered.
    auto remember = [](QStringList &list, const QString &text) {
        if (text.isEmpty())
            return;
        list.removeAll(text);
        list.prepend(text);
        while (list.size() > kMaxRecent)
            list.removeLast();
    };
    remember(m_recentNames, GetFieldName());
    remember(m_recentCaptions, GetCaption());
    return true;
}

QString TAddAttrFieldDialog::GetFieldName() const { return FieldNameEdit->Text(); }

// Gives 0 when nothing is selected; CopyField takes this as a request to keep the type of the
// source field.
int TAddAttrFieldDialog::GetFieldType() const
{
    const int i = TypeComboBox->ItemIndex();
    return i >= 0 && i < int(m_typeKeys.size()) ? m_typeKeys[size_t(i)] : 0;
}

QString TAddAttrFieldDialog::GetCaption() const { return CaptionEdit->Text(); }

// The name is required only when the dialog is closed by OK, so a cancel always gets past this
// test. Returning false keeps the dialog open with what was typed.
bool TAddAttrFieldDialog::CloseQuery()
{
    if (ModalResult() == mrOk && FieldNameEdit->Text().trimmed().isEmpty()) {
        Application()->MessageBox(QStringLiteral("Введите имя поля (FieldName)"), QStringLiteral("Внимание"), MB_OK | MB_ICONERROR);
        return false;
    }
    return TMDialog::CloseQuery();
}

// Setting the key to 0 swallows the keystroke. Character 8 is backspace and must pass. The limit
// of 128 is needed because isLetterOrNumber also accepts letters of other alphabets, Cyrillic
// among them.
void TAddAttrFieldDialog::FieldNameKeyPress(QChar &key)
{
    // a field name is an identifier: letters, digits and "_"
    if (key == QChar(8) || key == u'_' || (key.unicode() < 128 && key.isLetterOrNumber()))
        return;
    key = QChar(0);
}

// ---- the frame -------------------------------------------------------------------------------------------

TDesignDataSetFrame::TDesignDataSetFrame(TComponent *owner) : TBaseDesignFrame(owner)
{
    // Each action body is run through SafeCall, since bodies may throw: CreateBind does so when a
    // name is refused.
    auto act = [this](const QString &name, const QString &caption, int image, const QString &hint, std::function<void()> run,
                      TNotifyEvent update = {}) {
        return CreateAction(this, name, caption, std::move(update),
                            [run = std::move(run)](QObject *) { SafeCall(run); }, image, hint);
    };
    AddFieldsAction = act(QStringLiteral("AddFieldsAction"), QString(), 50, QStringLiteral("Проверить SQL запрос и добавить поля"),
                          [this] { AddFields(); }, [this](QObject *) {
                              // The actions are made in the constructor but the memo only in
                              // BuildControls, so this handler has to cope with a memo that is
                              // still null.
                              AddFieldsAction->SetEnabled(SQLMemo && !SQLMemo->Text().trimmed().isEmpty());
                          });
    AddAttrFieldAction = act(QStringLiteral("AddAttrFieldAction"), QString(), 56, QStringLiteral("Добавить атрибутное поле"),
                             [this] { AddAttrField(); });
    CopyFieldAction = act(QStringLiteral("CopyFieldAction"), QString(), 57, QStringLiteral("Копировать поле"), [this] { CopyField(); });
    RenameAction = act(QStringLiteral("RenameAction"), QStringLiteral("Переименовать"), 175, QStringLiteral("Переименовать"),
                       [this] { RenameField(); });
    UpMoveAction = act(QStringLiteral("UpMoveAction"), QStringLiteral("Переместить вверх"), 3, QStringLiteral("Переместить вверх"),
                       [this] { MoveField(true); });
    // This one update handler sets the state of the other list actions too, through UpdateActions.
    // Without it rename, move, delete, copy and bind would keep a state that no longer fits the
    // selection.
    DownMoveAction = act(QStringLiteral("DownMoveAction"), QStringLiteral("Переместить вниз"), 4, QStringLiteral("Переместить вниз"),
                         [this] { MoveField(false); }, [this](QObject *) { UpdateActions(); });
    DeleteAction = act(QStringLiteral("DeleteAction"), QString(), 1, QStringLiteral("Удалить текущее поле"), [this] { DeleteField(); });
    AllDeleteAction = act(QStringLiteral("AllDeleteAction"), QStringLiteral("Удалить все поля"), 10, QStringLiteral("Удалить все поля"),
                          [this] { DeleteAllFields(); });
    CreateBindAction = act(QStringLiteral("CreateBindAction"), QString(), 69, QStringLiteral("Добавить bind-переменную"),
                           [this] { CreateBind(); });
    AddHintFilterAction = act(QStringLiteral("AddHintFilterAction"), QStringLiteral("/*ADD_FILTER*/ вставка фильтра"), -1, QString(),
                              [this] { InsertHint(kAddFilterMarker); });
    AddHintFunctionFieldAction = act(QStringLiteral("AddHintFunctionFieldAction"),
                                     QStringLiteral("/*FUNCTION_FIELD*/ вставка функциональных полей"), -1, QString(),
                                     [this] { InsertHint(kFunctionFieldMarker); });
    AddHintAttrFieldAction = act(QStringLiteral("AddHintAttrFieldAction"), QStringLiteral("/*ATTR_FIELD*/ вставка атрибутных полей"), -1,
                                 QString(), [this] { InsertHint(kAttrFieldMarker); });
}

TDbEngine TDesignDataSetFrame::Engine() const { return SqlEngineOf(Session()); }

QObject *TDesignDataSetFrame::Load(TTaskCollectionObject *row)
{
    // An object of another class gives a null DataSet. The controls are built all the same, and
    // the methods that need a data set test for it.
    DataSet = qobject_cast<TTaskDataSet *>(CreateObject(row));
    BuildControls();
    // The list is filled with its signals blocked, so the first field is brought into the
    // inspector by the explicit ShowField below.
    FillFieldList(0);
    GiveListItsColumns(FieldListView);
    ShowField();
    return DataSet;
}

void TDesignDataSetFrame::BuildControls()
{
    auto split = [this](const QString &name, TAlign align) { return AddFramePanel(this, name, align); };
    TMNetScapePanel *fieldPanel = split(QStringLiteral("FieldPanel"), alRight);
    FieldInspector = SetupControl(new TClassInspector(this), QStringLiteral("FieldInspector"), fieldPanel, alClient);
    FieldInspector->SetTask(Task);
    FieldInspector->OnModify = [this](QObject *) { SafeCall([this] { FieldInspectorModify(); }); };
    FieldInspector->OnExpand = [this](QObject *) { FitPaneToInspector(FieldInspector); };
    FieldInspector->Load();

    SQLPanel = split(QStringLiteral("SQLPanel"), alBottom);
    auto *sqlBar = CreateSideToolBar(this, QStringLiteral("SQLToolBar"), SQLPanel, alLeft);
    sqlBar->SetShowCaptions(false); // pictures only, the texts are hints
    auto *hints = new TPopupMenu(this);
    hints->SetName(QStringLiteral("HintPopupMenu"));
    AddMenuItem(hints, AddHintFilterAction);
    AddMenuItem(hints, AddHintAttrFieldAction);
    // a button added later stands above the earlier ones
    sqlBar->AddToolButton(AddFieldsAction, nullptr, tbsButton);
    sqlBar->AddToolButton(QStringLiteral("Добавить хинт"), 62, hints, tbsDropDown);
    SQLMemo = SetupControl(new TSQLMemo(this), QStringLiteral("SQLMemo"), SQLPanel, alClient);
    SQLMemo->SetSQLMemoSyn(true);
    SQLMemo->SetEditing(true);
    // From here on the memo has its own copy of the query. HoldsTypedText compares the two to find
    // text that is not stored yet.
    SQLMemo->SetText(DataSet ? DataSet->SQLText() : QString());

    FieldListView = CreateFieldListView(this, QStringLiteral("FieldListView"), false);
    FieldListView->SetSmallImages(GetImageList(16));
    FieldListView->OnClick = [this](QObject *) { SafeCall([this] { ShowField(); }); };
    FieldListView->OnKeyUp = [this](QObject *, int &key, TShiftState) { SafeCall([this, key] { FieldListKeyUp(key); }); };
    // The tree sends this signal for changes made by code as well. Only a change of the name
    // column while m_renaming is set is taken as the end of a rename.
    QObject::connect(FieldListView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (column == 0 && m_renaming)
            if (auto *row = dynamic_cast<TListItem *>(item))
                SafeCall([this, row] { FieldListEdited(row, row->Caption()); });
    });
    FieldListView->Load();

    auto *leftBar = CreateSideToolBar(this, QStringLiteral("LeftToolBar"), this, alLeft);
    leftBar->SetShowCaptions(false);
    // its buttons stand in a column, the bar as wide as they need
    for (TAction *a : {CopyFieldAction, AddAttrFieldAction, CreateBindAction, AllDeleteAction, DeleteAction, RenameAction,
                       DownMoveAction, UpMoveAction})
        leftBar->AddToolButton(a, nullptr, tbsButton);
}

// Paints one row from its field: name, label, picture, colours and font. It serves new rows and
// rows already shown, so each property is set on every call and nothing of an earlier state
// remains.
void TDesignDataSetFrame::UpdateFieldItem(TListItem *item, const TTaskField *field)
{
    item->SetCaption(field->FieldName());
    QString text = field->DisplayLabel();
    // The aggregate is added to the label in brackets: the label Price with the aggregate caption
    // Sum reads "Price - [Sum]", and without a label only "[Sum]" is shown.
    if (field->AgrOptions()->Enabled() && field->AgrOptions()->Type() != agrNone) {
        if (!text.isEmpty())
            text += QStringLiteral(" - ");
        text += QStringLiteral("[%1]").arg(AgrTypeCaption(field->AgrOptions()->Type()));
    }
    item->SetSubItems({text});
    item->SetImageIndex(field->GetImageIndex());
    // the caption cell tells the field's state at a glance
    QBrush ground;
    // The first matching state wins. An internal field keeps its yellow even without a label, and
    // a read-only field whose label is missing or equals its name is shown red, not grey. If none
    // applies the empty brush restores the normal background.
    if (field->InternalField())
        ground = QColor(231, 238, 145);
    else if (field->DisplayLabel().isEmpty() || field->DisplayLabel() == field->FieldName())
        ground = QColor(255, 125, 125);
    else if (field->ReadOnly())
        ground = QColor(192, 192, 192);
    item->setBackground(1, ground);
    item->setForeground(1, field->Required() ? QBrush(Qt::red) : QBrush());
    QFont font = FieldListView->font();
    // Underline marks dynamic fields, italic marks calculated ones that are not dynamic. A field
    // made by AddAttrField is both dynamic and calculated and is therefore only underlined.
    font.setUnderline(field->Type() == tftDynamic);
    font.setItalic(field->Type() != tftDynamic && field->InternalCalc());
    item->setFont(1, font);
}

// Rebuilds all rows from the data set and selects the one nearest to the index. It leaves
// m_current and the inspector alone, so callers go on with ShowField or set m_current themselves.
void TDesignDataSetFrame::FillFieldList(int index)
{
    // Adding and painting rows would otherwise send change signals for each of them.
    const QSignalBlocker quiet(FieldListView);
    FieldListView->ClearItems();
    if (!DataSet)
        return;
    for (int i = 0; i < DataSet->BaseFields()->Count(); ++i)
        UpdateFieldItem(FieldListView->AddItem(), DataSet->BaseFields()->GetItem(i));
    // a field's name is read whole: its column widens to the longest (never narrowed below the kept width)
    const int kept = FieldListView->columnWidth(0);
    FieldListView->resizeColumnToContents(0);
    if (FieldListView->columnWidth(0) < kept)
        FieldListView->setColumnWidth(0, kept);
    // The index is pulled into range: with five fields 7 selects row 4, and -1 selects row 0. An
    // empty list is left out because the upper bound would be -1, below the lower one.
    if (FieldListView->ItemCount() > 0)
        FieldListView->SetSelected(FieldListView->Items(qBound(0, index, FieldListView->ItemCount() - 1)));
}

// Brings the selected field into the inspector. While it works m_ready is false, and a call that
// arrives in the meantime returns at once instead of loading the inspector a second time.
void TDesignDataSetFrame::ShowField()
{
    if (!m_ready || !FieldInspector)
        return;
    m_ready = false;
    TWait wait;
    try {
        // This must come before m_current changes. A value still being edited belongs to the field
        // shown so far, and FieldInspectorModify repaints the row at m_current.
        FieldInspector->SaveValue();
        TTaskField *field = nullptr;
        if (DataSet && FieldListView->ItemCount() > 0) {
            // Without a selection the old index is kept. If it no longer fits the fields, field
            // stays null and the inspector is loaded with nothing.
            if (TListItem *selected = FieldListView->Selected())
                m_current = selected->Index();
            if (m_current >= 0 && m_current < DataSet->BaseFields()->Count())
                field = DataSet->BaseFields()->GetItem(m_current);
        }
        QString hidden = QStringLiteral("TTaskField::Type");
        // Hides the property that does not apply to this kind of field. For a static field the
        // list becomes "TTaskField::Type;AttrOptions", for others it ends in InternalCalc.
        if (field)
            hidden += field->Type() == tftStatic ? QStringLiteral(";AttrOptions") : QStringLiteral(";InternalCalc");
        FieldInspector->Load(field, QString(), hidden);
        FitPaneToInspector(FieldInspector);
    } catch (...) {
        // The flag has to be restored on failure too, or the frame would ignore every later choice
        // of a field.
        m_ready = true;
        throw;
    }
    m_ready = true;
}

void TDesignDataSetFrame::FieldListKeyUp(int key)
{
    switch (key) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
        // The inspector is reloaded only if the row has really changed, so pressing Home on the
        // first row does nothing.
        if (TListItem *selected = FieldListView->Selected(); selected && selected->Index() != m_current)
            ShowField();
        break;
    default: break;
    }
}

void TDesignDataSetFrame::FieldListEdited(TListItem *item, const QString &text)
{
    // The flag is dropped first, so that later change signals of the list are not taken for
    // another rename. Names are stored in upper case whatever was typed.
    m_renaming = false;
    if (DataSet && item->Index() >= 0 && item->Index() < DataSet->BaseFields()->Count())
        DataSet->BaseFields()->GetItem(item->Index())->SetFieldName(text.toUpper());
    DoModified(false);
}

void TDesignDataSetFrame::FieldInspectorModify()
{
    // Both counts are tested because fields change before the list is refilled, and for that
    // moment the two can differ.
    if (DataSet && m_current >= 0 && m_current < DataSet->BaseFields()->Count() && m_current < FieldListView->ItemCount()) {
        // Repainting the row changes its cells, which would otherwise come back as change signals
        // of the list.
        const QSignalBlocker quiet(FieldListView);
        UpdateFieldItem(FieldListView->Items(m_current), DataSet->BaseFields()->GetItem(m_current));
    }
    FieldListView->SetFocus();
    DoModified(false);
}

// Probes the typed query on the session. It returns true if the query passes, if it is empty, or
// if the user chooses to go on after an error. In the last two cases columns is left as it was, so
// a caller must be ready for an empty list.
bool TDesignDataSetFrame::CheckSQL(std::vector<TSqlProbeColumn> *columns, const QString &yesDoes)
{
    const QString sql = SQLMemo ? SQLMemo->Text().trimmed() : QString();
    if (sql.isEmpty())
        return true;
    try {
        // The wait object lives only inside the try block, so it is gone before the question about
        // an error appears.
        TWait wait;
        // The probe gets the text that AddRowIdToSQL returns, together with the binds of the data
        // set. The memo keeps what the user typed.
        std::vector<TSqlProbeColumn> found =
            ProbeSqlColumns(Session(), AddRowIdToSQL(sql, Engine()), ProbeBindsOf(DataSet));
        if (columns)
            *columns = std::move(found);
        // An abort is passed on without a question; the handler after it would turn it into an
        // error message.
        return true;
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &e) {
        // the engine's own words may be English: the first line tells what failed and what "Да" does
        return AskYes(QStringLiteral("Запрос набора данных не прошёл проверку. «Да» — %1, «Нет» — вернуться к правке "
                                     "запроса.\n%2\nПродолжить?")
                          .arg(yesDoes, e.Message()));
    }
}

void TDesignDataSetFrame::AddFields()
{
    std::vector<TSqlProbeColumn> columns;
    if (!DataSet || !CheckSQL(&columns, QStringLiteral("оставить поля без новых")))
        return;
    // the checked query is the data set's from now on: its variables are offered to its binds and links; the
    // change is told once, with the fields added after it
    bool changed = false;
    // Surrounding blanks are ignored in the comparison, so a line break at the end of the memo
    // does not count as a change.
    if (const QString text = SQLMemo ? SQLMemo->Text().trimmed() : DataSet->SQLText().trimmed();
        text != DataSet->SQLText().trimmed()) {
        DataSet->SetSQLText(text);
        changed = true;
    }
    std::vector<TSqlProbeColumn> offered;
    for (const TSqlProbeColumn &c : columns) {
        // the probe's names are upper case; descriptions may be written otherwise
        bool described = false;
        for (int i = 0; i < DataSet->BaseFields()->Count() && !described; ++i)
            described = DataSet->BaseFields()->GetItem(i)->FieldName().compare(c.Name, Qt::CaseInsensitive) == 0;
        if (!described)
            offered.push_back(c);
    }
    // Even when no field is left to offer, the query may have been stored above, and that change
    // still has to be reported.
    if (offered.empty()) {
        if (changed)
            DoModified(false);
        return;
    }
    std::unique_ptr<TMDialog> dialog(new TMDialog(this));
    dialog->SetTag(1111);
    dialog->SetBorderStyle(bsSizeToolWin);
    dialog->SetName(QStringLiteral("AddFieldsDialog"));
    dialog->SetCaption(QStringLiteral("Список полей"));
    dialog->SetWidth(350);
    dialog->SetHeight(500);
    dialog->Load();
    // The handlers reach the list through the member AddFieldsListView. It is assigned further
    // down, before the dialog is shown and a button can be pressed.
    auto *checkAll = CreateAction(dialog.get(), QStringLiteral("AllCheckAction"), QString(), {},
                                  [this](QObject *) { AddFieldsListView->CheckAll(true); }, 28, QStringLiteral("Выделить все"));
    auto *uncheckAll = CreateAction(dialog.get(), QStringLiteral("AllUnCheckAction"), QString(), {},
                                    [this](QObject *) { AddFieldsListView->CheckAll(false); }, 29, QStringLiteral("Снять выделение"));
    auto *bar = CreateSideToolBar(dialog.get(), QStringLiteral("ToolBar"), dialog.get(), alRight);
    bar->AddToolButton(uncheckAll, nullptr, tbsButton);
    bar->AddToolButton(checkAll, nullptr, tbsButton);
    AddFieldsListView = CreateListView(dialog.get(), QStringLiteral("ListView"), true);
    AddFieldsListView->SetCheckboxes(true);
    AddFieldsListView->SetSmallImages(GetImageList(16));
    AddFieldsListView->AddColumn(QStringLiteral("Имя"), 200);
    AddFieldsListView->AddColumn(QStringLiteral("Тип"), 100);
    AddFieldsListView->Load();
    for (size_t i = 0; i < offered.size(); ++i) {
        TListItem *item = AddFieldsListView->AddItem(offered[i].Name.toUpper());
        // The row keeps its index in offered, stored in the pointer itself. The column is found
        // through it later, so the lookup does not depend on the order of the rows.
        item->SetData(reinterpret_cast<void *>(i));
        item->SetChecked(true);
        item->SetImageIndex(FieldImageIndex(false, CreateFieldTypeOfColumn(offered[i].Type), ltNone, 0));
        item->SetSubItems({FieldTypeText(offered[i].Type)});
    }
    const int result = dialog->ShowModal();
    if (result == mrOk) {
        QApplication::processEvents();
        int added = 0;
        for (int i = 0; i < AddFieldsListView->ItemCount(); ++i) {
            TListItem *item = AddFieldsListView->Items(i);
            if (!item->Checked())
                continue;
            const TSqlProbeColumn &c = offered[reinterpret_cast<size_t>(item->Data())];
            const int type = CreateFieldTypeOfColumn(c.Type);
            // Field type and lookup are chosen from the column: an integer column named DIC_COLOR
            // is added as an integer field with a dictionary lookup.
            DataSet->BaseFields()->AddField(c.Name, TCreateFieldType(type), TLookupType(LookupTypeOfColumn(c.Name, type)));
            ++added;
        }
        if (added > 0) {
            // New fields stand at the end, so the last of them is selected and then shown in the
            // inspector.
            FillFieldList(DataSet->BaseFields()->Count() - 1);
            ShowField();
            changed = true;
        }
    }
    // A stored query and added fields are reported together, once. A cancelled dialog still
    // reports the query.
    if (changed)
        DoModified(false);
    // The list view was created for the dialog, which is destroyed on return, so the member must
    // not keep pointing to it.
    AddFieldsListView = nullptr;
}

void TDesignDataSetFrame::AddAttrField()
{
    if (!DataSet)
        return;
    std::unique_ptr<TAddAttrFieldDialog> dialog(new TAddAttrFieldDialog(this));
    // The name starts with the prefix ATTR_ for the user to complete, and 0 leaves the first type
    // of the dialog selected.
    if (!dialog->Execute(QStringLiteral("ATTR_"), 0))
        return;
    TTaskField *field = DataSet->BaseFields()->AddField(dialog->GetFieldName(), TCreateFieldType(dialog->GetFieldType()), ltNone);
    // An attribute field does not come from a column of the query, hence calculated and dynamic.
    // The type also decides which properties ShowField hides, so it is set before the field is
    // shown.
    field->SetInternalCalc(true);
    field->SetType(tftDynamic);
    field->SetDisplayLabel(dialog->GetCaption());
    FillFieldList(DataSet->BaseFields()->Count() - 1);
    ShowField();
    DoModified(false);
}

void TDesignDataSetFrame::CopyField()
{
    if (!DataSet || m_current < 0 || m_current >= DataSet->BaseFields()->Count())
        return;
    const TTaskField *source = DataSet->BaseFields()->GetItem(m_current);
    std::unique_ptr<TAddAttrFieldDialog> dialog(new TAddAttrFieldDialog(this));
    // A copy of a dynamic field starts from the prefix ATTR_ and any other from an empty name, so
    // the source's own name is not offered. The type of the source is chosen beforehand if the
    // dialog has it.
    if (!dialog->Execute(source->Type() == tftDynamic ? QStringLiteral("ATTR_") : QString(), source->FieldType()))
        return;
    // no type chosen (the source's has no item): the copy keeps the source's type
    const int type = dialog->GetFieldType() ? dialog->GetFieldType() : int(source->FieldType());
    DataSet->BaseFields()->AddCopy(source, dialog->GetFieldName(), TCreateFieldType(type), dialog->GetCaption());
    FillFieldList(DataSet->BaseFields()->Count() - 1);
    ShowField();
    DoModified(false);
}

// Only opens the editor in the name cell. The result comes later through the list's change signal,
// which calls FieldListEdited as long as m_renaming is set.
void TDesignDataSetFrame::RenameField()
{
    TListItem *item = FieldListView ? FieldListView->Selected() : nullptr;
    if (!item)
        return;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // The flag is set after the item has been made editable, because a change of item flags can
    // itself send the change signal and would then pass for a finished rename.
    m_renaming = true;
    FieldListView->editItem(item, 0);
}

// Swaps nothing by hand: the field is given its new index and the list is refilled. With row 2
// current, up leads to 1 and down to 3; a target outside the list moves nothing.
void TDesignDataSetFrame::MoveField(bool up)
{
    if (FieldListView)
        FieldListView->closePersistentEditor(FieldListView->currentItem(), 0);
    m_renaming = false;
    const int target = m_current + (up ? -1 : 1);
    if (DataSet && m_current >= 0 && target >= 0 && target < DataSet->BaseFields()->Count()) {
        DataSet->BaseFields()->GetItem(m_current)->SetIndex(target);
        FillFieldList(target);
        // The index follows the field. The inspector needs no reload, since it still shows the
        // same field.
        m_current = target;
    }
    DoModified(false);
}

// Works from the selected row and not from m_current. With four fields the last row has index 3,
// and 3 < 3 fails, so it cannot be moved down.
void TDesignDataSetFrame::UpdateActions()
{
    const TListItem *selected = FieldListView ? FieldListView->Selected() : nullptr;
    const int index = selected ? selected->Index() : -1;
    const int count = DataSet ? DataSet->BaseFields()->Count() : 0;
    const bool rename = selected != nullptr;
    RenameAction->SetEnabled(rename);
    UpMoveAction->SetEnabled(rename && index > 0);
    DownMoveAction->SetEnabled(rename && DataSet && index < count - 1);
    DeleteAction->SetEnabled(rename && DataSet && count > 0);
    AllDeleteAction->SetEnabled(DataSet && count > 0);
    // Bind and copy need the same things as deleting, a data set and a selected field, and take
    // over its state. Deleting must therefore be set first.
    CreateBindAction->SetEnabled(DeleteAction->Enabled());
    CopyFieldAction->SetEnabled(DeleteAction->Enabled());
}

void TDesignDataSetFrame::DeleteField()
{
    TListItem *selected = FieldListView ? FieldListView->Selected() : nullptr;
    if (!DataSet || !selected)
        return;
    // The row above is selected after the deletion: removing row 3 leads to row 2. For row 0 this
    // gives -1, which is raised to 0 below as long as fields remain. The index is taken before the
    // list is rebuilt, because the item does not survive that.
    int next = selected->Index() - 1;
    if (!AskYes(QStringLiteral("Удалить <%1> ?").arg(selected->Caption())))
        return;
    if (m_current >= 0 && m_current < DataSet->BaseFields()->Count())
        DataSet->BaseFields()->Delete(m_current);
    if (next == -1 && DataSet->BaseFields()->Count() > 0)
        next = 0;
    m_current = next;
    FillFieldList(next);
    ShowField();
    DoModified(false);
}

void TDesignDataSetFrame::DeleteAllFields()
{
    if (!DataSet || !AskYes(QStringLiteral("Удалить все поля")))
        return;
    DataSet->BaseFields()->Clear();
    // With -1 and an empty list ShowField finds no field and empties the inspector.
    m_current = -1;
    FillFieldList(0);
    ShowField();
    DoModified(false);
}

// Adds a bind for the current field and a matching filter to the query. For a field CODE the bind
// is CODE, or CODE_1 if that name is taken, and the filter compares the column with it or lets
// everything pass when it is null.
void TDesignDataSetFrame::CreateBind()
{
    if (!DataSet || m_current < 0 || m_current >= DataSet->BaseFields()->Count())
        return;
    const TTaskField *field = DataSet->BaseFields()->GetItem(m_current);
    const QString name = NewBindName(DataSet->Binds(), field->FieldName());
    // The filter is put into the memo's text, not the stored query, so edits that are not stored
    // yet are kept.
    QString sql = SQLMemo->Text();
    // refused names raise before anything changes
    const QString condition = BindCondition(sql, field->FieldName(), name, Engine());
    TTaskDataSetBind *bind = DataSet->Binds()->Add();
    bind->SetName(name);
    bind->SetType(field->FieldType());
    AddFilterToSQL(sql, condition, Engine());
    // Only the memo gets the new text here; the data set receives it when Check or AddFields
    // stores the memo. The bind itself is already in the data set.
    SQLMemo->SetText(sql);
    DoModified(true);
}

void TDesignDataSetFrame::InsertHint(const QString &marker)
{
    if (!SQLMemo || !SQLMemo->Memo())
        return;
    SQLMemo->Memo()->Editor()->Insert(marker); // at the caret, which stays before it
    DoModified(false);
}

bool TDesignDataSetFrame::Check()
{
    // A frame that is not shown passes without a probe; its query is neither tested nor stored.
    if (!isVisible())
        return true;
    // The value still open in the inspector is taken over before the query is tested, so it is
    // kept even if the user goes back to edit the SQL.
    if (FieldInspector)
        FieldInspector->SaveValue();
    if (!CheckSQL())
        return false;
    // Reached after a passed probe, with an empty memo, or when the user went on despite an error.
    // HoldsTypedText also makes sure that the memo and the data set exist before they are used
    // here.
    if (HoldsTypedText()) {
        DataSet->SetSQLText(SQLMemo->Text().trimmed());
        DoModified(false);
    }
    return true;
}

bool TDesignDataSetFrame::HoldsTypedText() const
{
    // Both texts are trimmed, since Check and AddFields store the query trimmed; otherwise a
    // trailing line break would look like unsaved text again and again.
    return isVisible() && SQLMemo && DataSet && SQLMemo->Text().trimmed() != DataSet->SQLText().trimmed();
}

void TDesignDataSetFrame::DesignerResized()
{
    GiveListItsColumns(FieldListView);
    if (FieldInspector)
        FitPaneToInspector(FieldInspector);
    // Leaves at least 20 pixels above the SQL panel when the frame shrinks: at a frame height of
    // 400 a panel of 390 is cut to 380, while one of 300 stays as it is.
    if (SQLPanel && SQLPanel->Height() >= Height() - 20)
        SQLPanel->SetHeight(Height() - 20);
}

} // namespace kv
