/*
 * Implements inspector editors for object references, icon numbers, named codes, passwords and SQL
 * texts. The list editors fill Values with captions and the numbers behind them; GetValue finds
 * the caption for the stored number, and SetValue hands the chosen number to the base editor.
 * Password and log-on editors work as a pair: a password is accepted only when its target is
 * complete, and changing the target drops it. The SQL editors share one dialog and differ in their
 * hint about bind variables. The last functions put class-specific editors into the shared table.
 */
#include "inspector/PropertyEditor.h"
#include "inspector/TaskEditors.h"
#include "inspector/ClassInspector.h"

#include "analytics/AnalyticModel.h"
#include "components/BaseControls.h"
#include "components/BaseForms.h"
#include "components/SqlMemo.h"
#include "controls/ControlClasses.h"
#include "controls/TaskActions.h"
#include "foundation/PasswordSeal.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/StdCtrls.h"
#include "platform/core/Notifier.h"
#include "platform/core/SysUtils.h"
#include "services/ObjectComponents.h"
#include "services/RunFile.h"
#include "platform/core/Colors.h"
#include "platform/core/Component.h"
#include "platform/ui/ImgList.h"
#include "taskmodel/Fields.h"
#include "taskmodel/IconLists.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSession.h"

#include <QSet>
#include <memory>

namespace kv {

namespace {

// Blanks, tabs, line breaks and other control characters off both ends.
QString TrimControls(const QString &text)
{
    // Everything up to and including the blank (code 32) is cut from the ends, while line breaks
    // inside the text stay. A text of blanks alone moves b up to e and gives an empty string.
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= ' ')
        ++b;
    while (e > b && text.at(e - 1).unicode() <= ' ')
        --e;
    return text.mid(b, e - b);
}

int ImageListIdOf(QObject *object)
{
    // A null object and an object without the property both give 0, the same number that stands
    // for no image list.
    const TPropInfo prop = object ? GetPropInfo(object, QStringLiteral("ImageListID")) : TPropInfo();
    return prop.IsValid() ? int(GetOrdProp(object, prop)) : 0;
}
} // namespace

TTaskCollectionObject *TaskObjectRow(const TTask *task, int id)
{
    // ID 0 means no object, so it is not looked up.
    return task && id ? task->Objects()->FindByID(id) : nullptr;
}

TLiveTaskObject::TLiveTaskObject(TTaskCollectionObject *row, TTask *task)
{
    // Builds a temporary object from the stored row, with neither of the first two arguments given
    // and an empty event sink. A null row creates nothing.
    if (row)
        Object = CreateTaskObject(nullptr, nullptr, row, TTaskEventSink(), task);
}

TLiveTaskObject::~TLiveTaskObject()
{
    // A component has to go through Free, other objects through plain delete. A null Object fails
    // the cast and ends in delete, which does nothing.
    if (auto *c = dynamic_cast<TComponent *>(Object))
        Free(c);
    else
        delete Object;
}

QString GetObjectIDCaption(QObject *object, const QString &propName, const TStrings *values)
{
    const TPropInfo prop = object ? GetPropInfo(object, propName) : TPropInfo();
    // A missing object or property gives -1, not 0, so that it is not shown as a deliberate choice
    // of nothing.
    const qint64 id = prop.IsValid() ? GetOrdProp(object, prop) : -1;
    if (id == 0)
        return kNone;
    for (int i = 0; values && i < values->Count(); ++i)
        if (values->Get(i) != kNone && values->ObjectInt(i) == id)
            return values->Get(i);
    // A reference to an object that is gone stays visible with its number: ID 57 without a
    // matching entry is shown with [57] at the end. A null list ends here too for any ID but 0.
    return QStringLiteral("Нет объекта [%1]").arg(id);
}

// ---- object references ----------------------------------------------------------------------------

TEditorAttributes TSetValueProperty::GetAttributes()
{
    return eaMultiObject | eaValueList | eaSortedList | eaReadOnlyText | eaOwnerDraw;
}

void TSetValueProperty::SetValue(const QString &text)
{
    // The text must be one of the captions in Values, so the list has to be filled before this
    // call; an unknown text changes nothing.
    const int i = Values->IndexOf(text);
    if (i < 0)
        return;
    const qintptr value = text == kNone ? 0 : Values->ObjectInt(i);
    // A choice equal to the present value is still written when SameValue() is false, so that it
    // reaches the other selected objects.
    if (GetOrdValue() == value && SameValue())
        return;
    TMIntegerProperty::SetValue(QString::number(value));
}

void TSetValueProperty::AddObjects(const std::function<bool(const TTaskCollectionObject *)> &offered, int noneImage,
                                   int missingImage)
{
    // The list is built once and then reused, because GetValue asks for it as well as the
    // drop-down.
    if (Values->Count() > 0)
        return;
    TMPropertyEditor::GetValues();
    // The empty choice goes in before the task is checked, so an editor without a task still
    // offers it.
    AddValue(kNone, nullptr, noneImage);
    TTask *task = Task;
    if (!task)
        return;
    TTaskCollectionObjects *objects = task->Objects();
    QStringList shown;
    for (int i = 0; i < objects->Count(); ++i) {
        const TTaskCollectionObject *row = objects->GetItem(i);
        if (!offered(row))
            continue;
        // SetValue finds an entry by its text alone, so two equal captions could not be told
        // apart. The captions given so far are therefore passed along with each request.
        const QString caption = objects->GetObjectCaption(row->ID(), &shown);
        shown << caption;
        const int image = ObjectTypeImage(row->TypeCode());
        // The ID travels in the pointer slot as a plain number and is never dereferenced;
        // ObjectInt reads it back. A type without an icon, with a negative image number, gets
        // missingImage.
        AddValue(caption, reinterpret_cast<void *>(qintptr(row->ID())), image < 0 ? missingImage : image);
    }
}

void TSetValueProperty::AddObjectsOfType(int type)
{
    AddObjects([type](const TTaskCollectionObject *row) { return row->TypeCode() == type; }, -1, -1);
}

QString TSetValueProperty::ObjectCaption(const QString &propName, int type)
{
    // The list must be filled before the look-up; with an empty one any non-zero ID would be
    // reported as missing.
    AddObjectsOfType(type);
    return GetObjectIDCaption(GetInstance(), propName, Values.get());
}

QString TTaskDataSetProperty::GetValue() { return ObjectCaption(QStringLiteral("DataSetID"), obtDataSet); }

void TTaskDataSetProperty::GetValues() { AddObjectsOfType(obtDataSet); }

QString TTaskSessionProperty::GetValue() { return ObjectCaption(QStringLiteral("SessionID"), obtSession); }

void TTaskSessionProperty::GetValues() { AddObjectsOfType(obtSession); }

QString TTaskImageListProperty::GetValue()
{
    GetValues();
    return GetObjectIDCaption(GetInstance(), QStringLiteral("ImageListID"), Values.get());
}

void TTaskImageListProperty::GetValues()
{
    if (Values->Count() > 0)
        return;
    TMPropertyEditor::GetValues();
    AddValue(kNone);
    TTask *task = Task;
    if (!task)
        return;
    TImageListItems *lists = task->Options()->ImageListItems();
    for (int i = 0; i < lists->Count(); ++i) {
        const TImageListItem *item = lists->GetItem(i);
        AddValue(item->GetCaption(), reinterpret_cast<void *>(qintptr(item->ID())), 271);
    }
}

void TTaskImageListProperty::SetValue(const QString &text)
{
    // The ID is stored first, because the loop below reads it back from each object to find that
    // object's image list.
    TSetValueProperty::SetValue(text);
    // the designer shows the objects with their icons at once; every inspected one, not only the first
    for (QObject *object : Instances)
        if (object && kv::GetPropInfo(object, QStringLiteral("Images")).IsValid())
            SetObjectProp(object, QStringLiteral("Images"), TaskImageList(Task, ImageListIdOf(object)));
}

// Without eaReadOnlyText a number can also be typed. eaSortedList is left out as well: sorted as
// text, 10 would come before 2.
TEditorAttributes TTaskImageIndexProperty::GetAttributes() { return eaMultiObject | eaValueList | eaOwnerDraw; }

TCustomImageList *TTaskImageIndexProperty::GetImages()
{
    QObject *object = GetInstance();
    TTask *task = Task;
    int id = 0;
    // A tab sheet has no list of its own here and takes the one of its page control.
    if (auto *sheet = dynamic_cast<TTaskTabSheet *>(object)) {
        id = ImageListIdOf(sheet->PageControl());
    } else if (auto *action = dynamic_cast<TTaskAction *>(object)) {
        if (task) {
            // An action takes the list of the tool bar, status bar or popup menu above it in the
            // task's object tree. That owner is known only as a stored row, so a live object is
            // made from it to read the property.
            TTaskCollectionObject *row =
                task->Objects()->FindAncestorOfType(action->OID(), {obtToolBar, obtStatusBar, obtPopupMenu});
            TLiveTaskObject live(row, task);
            // Only the number is taken out: live is destroyed at the end of this block, and its
            // Object with it.
            id = ImageListIdOf(live.Object);
        }
    }
    return TaskImageList(task, id);
}

void TTaskImageIndexProperty::GetValues()
{
    // No early return here, unlike in the object lists: the icons are fetched anew at each call,
    // as the image list may have been changed meanwhile.
    TMPropertyEditor::GetValues();
    AddValue(kNone);
    TCustomImageList *images = GetImages();
    // Without an image list only the empty choice is offered. The entry's text is the icon number
    // itself, and SetValue works from that text, not from the pointer slot.
    for (int n = 0; images && n < images->Count(); ++n)
        AddValue(QString::number(n), reinterpret_cast<void *>(qintptr(-1)), n);
}

QString TTaskImageIndexProperty::GetValue()
{
    const qint64 stored = GetOrdValue();
    // A repeated request for the same number is answered from m_shown. This spares GetValues,
    // which may have to create a live object for the row.
    if (!m_shown.isEmpty() && m_shown == QString::number(stored))
        return m_shown;
    GetValues();
    m_shown = stored == -1 ? kNone : QString::number(stored);
    return m_shown;
}

void TTaskImageIndexProperty::SetValue(const QString &text)
{
    m_shown.clear();
    // No icon is stored as -1, since 0 is the first icon; in the object references above, 0 is the
    // empty value.
    if (text.isEmpty() || text == kNone)
        TMIntegerProperty::SetValue(QStringLiteral("-1"));
    else
        TMIntegerProperty::SetValue(text);
}

// ---- codes and small lists ------------------------------------------------------------------------

TEditorAttributes TListValueProperty::GetAttributes() { return eaMultiObject | eaValueList | eaSortedList | eaReadOnlyText; }

QString TListValueProperty::GetValue()
{
    GetValues();
    // The stored code is the key: in the line style list -4115 gives xlDash. A code missing from
    // the list gives an empty text, so the row looks blank although the property holds a number.
    const int i = Values->IndexOfObject(reinterpret_cast<void *>(qintptr(GetOrdValue())));
    return i < 0 ? QString() : Values->Get(i);
}

void TListValueProperty::AddCodes(const QList<QPair<const char *, int>> &codes, bool once)
{
    // With once set, a filled list is kept; otherwise the list is built again at each call.
    if (once && Values->Count() > 0)
        return;
    TMPropertyEditor::GetValues();
    for (const auto &code : codes)
        AddValue(QString::fromLatin1(code.first), reinterpret_cast<void *>(qintptr(code.second)));
}

void TXLLineStyleProperty::GetValues()
{
    // Codes must differ within one list, because GetValue searches by code; the captions must
    // differ because SetValue searches by text.
    AddCodes({{"xlContinuous", 1}, {"xlDash", -4115}, {"xlDashDot", 4}, {"xlDashDotDot", 5}, {"xlDot", -4118},
              {"xlDouble", -4119}, {"xlSlantDashDot", 13}, {"xlLineStyleNone", -4142}},
             true);
}

void TXlBorderWeightProperty::GetValues()
{
    AddCodes({{"xlHairline", 1}, {"xlMedium", -4138}, {"xlThick", 4}, {"xlThin", 2}}, true);
}

void TXlVAlignProperty::GetValues()
{
    AddCodes({{"xlVAlignBottom", -4107}, {"xlVAlignCenter", -4108}, {"xlVAlignDistributed", -4117},
              {"xlVAlignJustify", -4130}, {"xlVAlignTop", -4160}},
             true);
}

void TXlHAlignProperty::GetValues()
{
    AddCodes({{"xlHAlignCenter", -4108}, {"xlHAlignCenterAcrossSelection", 7}, {"xlHAlignDistributed", -4117},
              {"xlHAlignFill", 5}, {"xlHAlignGeneral", 1}, {"xlHAlignJustify", -4130}, {"xlHAlignLeft", -4131},
              {"xlHAlignRight", -4152}},
             true);
}

void TRunFileShowCmdProperty::GetValues()
{
    AddCodes({{"SW_HIDE", 0}, {"SW_MINIMIZE", 6}, {"SW_SHOW", 5}, {"SW_SHOWMAXIMIZED", 3}, {"SW_SHOWMINIMIZED", 2},
              {"SW_SHOWNA", 8}, {"SW_SHOWNOACTIVATE", 4}, {"SW_SHOWNORMAL", 1}},
             false);
}

TEditorAttributes TRunFileOperationProperty::GetAttributes()
{
    return TMStringProperty::GetAttributes() | eaValueList | eaReadOnlyText;
}

void TRunFileOperationProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    // The verb itself is the stored text, so these entries carry no number.
    for (const char *verb : {"edit", "explore", "find", "open", "print", "properties"})
        AddValue(QString::fromLatin1(verb));
}

// Sorting is switched off so that the names appear in the order Names() gives them.
TEditorAttributes TDefaultDiagramAlignProperty::GetAttributes() { return TMEnumProperty::GetAttributes() & ~eaSortedList; }

QStringList TDefaultDiagramAlignProperty::Names() const
{
    // The choice depends on the object GetInstance() returns: four kinds for a TGroupingAnalytic,
    // otherwise only the histogram and the cumulative one.
    if (qobject_cast<TGroupingAnalytic *>(GetInstance()))
        return {QStringLiteral("dtHistogram"), QStringLiteral("dtParetoAsc"), QStringLiteral("dtParetoDesc"),
                QStringLiteral("dtCumulative")};
    return {QStringLiteral("dtHistogram"), QStringLiteral("dtCumulative")};
}

TEditorAttributes TDefaultSeriesTypeProperty::GetAttributes() { return TMEnumProperty::GetAttributes() & ~eaSortedList; }

QStringList TDefaultSeriesTypeProperty::Names() const
{
    return {QStringLiteral("stBar"), QStringLiteral("stPie"), QStringLiteral("stPoint")};
}

void TGanttOffsetProperty::SetValue(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text.trimmed(), value))
        RefuseValue(this, text, QStringLiteral("целое число"));
    // Zero is allowed. For -5 the user gets a notice and 0 is stored; a text with blanks around
    // it, such as 12 between spaces, is stored as 12.
    if (value < 0) {
        Notify(NotifyKind::Information, QStringLiteral("Значение должно быть положительным"),
               QStringLiteral("ВНИМАНИЕ!"));
        value = 0;
    }
    TMIntegerProperty::SetValue(QString::number(value));
}

// ---- secrets ----------------------------------------------------------------------------------------

namespace {

// The log-on a password of the object is kept for (a backup's, a task session's); false for objects whose
// password has no target of its own.
bool PasswordTargetOf(const QObject *o, QString &database, QString &user)
{
    if (const auto *e = qobject_cast<const TExpOptions *>(o)) {
        database = e->Host();
        user = e->User();
        return true;
    }
    if (const auto *s = qobject_cast<const TTaskSession *>(o)) {
        database = s->LogonDatabase();
        user = s->LogonUsername();
        return true;
    }
    return false;
}

bool HoldsPassword(const QObject *o)
{
    // The classes tested here must match those in PasswordTargetOf and DropPassword. A new class
    // with a password of its own needs a branch in all three, or TLogonTargetProperty would
    // overlook its password.
    if (const auto *e = qobject_cast<const TExpOptions *>(o))
        return e->IsPassStored();
    if (const auto *s = qobject_cast<const TTaskSession *>(o))
        return !s->SealedLogonPassword().isEmpty();
    return false;
}

void DropPassword(QObject *o)
{
    if (auto *e = qobject_cast<TExpOptions *>(o))
        e->SetPass(QString());
    else if (auto *s = qobject_cast<TTaskSession *>(o))
        s->SetSealedLogonPassword(QString());
}

} // namespace

// The mask has a fixed length and so does not show how long the secret is, only that there is one.
QString TCryptStringProperty::GetValue() { return GetStrValue().isEmpty() ? QString() : QStringLiteral("******"); }

bool TCryptStringProperty::TargetIsWhole()
{
    // a password is kept only together with the server, database and user it goes to
    for (const QObject *o : std::as_const(Instances)) {
        QString database, user;
        // Objects without a log-on target, such as an encryptor with its key, do not hold up the
        // change.
        if (!PasswordTargetOf(o, database, user))
            continue;
        // The text names the missing parts and is empty for a complete target. The first
        // incomplete object stops the change for the whole selection.
        const QString missing = MissingLogonTarget(database, user);
        if (missing.isEmpty())
            continue;
        const bool backup = qobject_cast<const TExpOptions *>(o);
        Notify(NotifyKind::Information,
               QStringLiteral("Пароль хранится только вместе с сервером, базой данных и пользователем, для которых он "
                              "задан, и отправляется только туда.\nСначала укажите %1 (не указано: %2), затем пароль.")
                   .arg(backup ? QStringLiteral("сервер («SQL *Net Alias») и пользователя резервной копии")
                               : QStringLiteral("«Имя сервера» и «Имя пользователя» сеанса"),
                        missing),
               QStringLiteral("Пароль"));
        return false;
    }
    return true;
}

TEditorAttributes TCryptStringProperty::GetAttributes() { return eaMultiObject | eaDialog | eaReadOnlyText; }

void TCryptStringProperty::SetValue(const QString &text)
{
    // Clearing needs no target, so a password can be removed even after its server or user has
    // been emptied.
    if (!text.isEmpty() && !TargetIsWhole())
        return;
    // an empty text clears the secret; any other is sealed before it reaches the objects
    SetStrValue(text.isEmpty() ? QString() : SealPassword(text));
}

bool TCryptStringProperty::Edit()
{
    // Asked before the dialog opens, so that the user does not type a password that SetValue would
    // then refuse.
    if (!TargetIsWhole())
        return false;
    std::unique_ptr<TMDialog> dialog(new TMDialog(nullptr));
    dialog->SetName(QStringLiteral("PasswordDialog"));
    dialog->SetTag(1111);
    dialog->SetBorderStyle(bsDialog);
    // the row's name as the inspector shows it; a bare property name is no title for the user
    QString title = GetName();
    // The hook may rewrite title in place. If it leaves the name as it was, the fixed titles below
    // are used.
    if (ItemTranslateHook() && GetInstance())
        ItemTranslateHook()(nullptr, ClassName(GetInstance()), title);
    if (title == GetName())
        title = GetName() == QLatin1String("Key") ? QStringLiteral("Ключ шифрования") : QStringLiteral("Пароль");
    dialog->SetCaption(title);
    dialog->SetClientHeight(80);
    dialog->SetClientWidth(320);
    auto *edit = SetupControl(new TEdit(dialog.get()), QStringLiteral("PasswordEdit"), dialog.get(), alTop);
    edit->SetPasswordChar(QLatin1Char('*'));
    dialog->SetActiveControl(edit);
    if (dialog->ShowModal() != mrOk)
        return false;
    // The field opens empty and never shows the present secret, so confirming it without typing
    // clears the secret.
    SetValue(edit->Text());
    return true;
}

void TLogonTargetProperty::SetValue(const QString &text)
{
    // a password kept for the log-on as it is named now goes nowhere else: a new server, port, database or
    // user drops it, once the designer agrees
    QList<QObject *> holders;
    QString was, becomes;
    for (int i = 0; i < Instances.size(); ++i) {
        QObject *o = Instances[i];
        QString database, user;
        if (!PasswordTargetOf(o, database, user) || !HoldsPassword(o))
            continue;
        // PropInfos runs parallel to Instances: the entry at i describes the property of the
        // object at i.
        const QString name = PropInfos.value(i).Name();
        const bool isUser = name == QLatin1String("User") || name == QLatin1String("LogonUsername");
        const TLogonTarget now = TLogonTarget::Of(database, user);
        // The new target is the old one with a single half replaced: the user when a user property
        // is edited, the database otherwise.
        const TLogonTarget next = TLogonTarget::Of(isUser ? database : text, isUser ? text : user);
        if (now == next) // the same log-on spelt otherwise: the password still goes there
            continue;
        holders << o;
        // With several objects affected, the question names the log-on of the last one, but it is
        // asked once for all of them. Refusing leaves every object unchanged.
        was = now.Text();
        becomes = next.Text();
    }
    if (!holders.isEmpty() &&
        !AskQuestion(QStringLiteral("Пароль сохранён для входа %1 и отправляется только туда.\nПосле изменения вход "
                                    "будет %2: пароль будет удалён, его нужно ввести заново.\nИзменить?")
                         .arg(was, becomes)))
        return;
    // The holders had to be gathered before this write, as the old target can no longer be read
    // from the objects afterwards.
    TMStringProperty::SetValue(text);
    for (QObject *o : std::as_const(holders))
        DropPassword(o);
}

// ---- SQL texts --------------------------------------------------------------------------------------

QString TSQLScriptProperty::GetValue()
{
    const QString s = GetStrValue();
    return s.isEmpty() ? kEmpty : s;
}

TEditorAttributes TSQLScriptProperty::GetAttributes() { return eaMultiObject | eaDialog | eaResizableRow; }

// An empty hint is how an editor says that it supports no bind variables; derived editors replace
// it.
void TSQLScriptProperty::GetBindHint(QString &text) { text.clear(); }

bool TSQLScriptProperty::Edit()
{
    std::unique_ptr<TMDialog> dialog(new TMDialog(nullptr));
    dialog->SetName(QStringLiteral("SQLScriptDialog"));
    dialog->SetTag(1111);
    dialog->SetBorderStyle(bsSizeToolWin);
    dialog->Constraints()->SetMinHeight(300);
    dialog->Constraints()->SetMinWidth(450);
    dialog->SetCaption(QStringLiteral("Редактор SQL-скрипта"));
    dialog->Load();
    auto *memo = SetupControl(new TSQLMemo(dialog.get()), QStringLiteral("SQLMemo"), dialog.get(), alClient);
    memo->SetSQLMemoSyn(true);
    auto *note = SetupControl(new TBaseLabel(dialog.get()), QStringLiteral("Memo"), dialog.get(), alBottom);
    note->SetAutoSize(true);
    note->SetWordWrap(true);
    note->SetTransparent(false);
    note->Font()->SetSize(10);
    note->Font()->SetStyle(fsBold);
    QString hint;
    // The hint decides both text and colour of the note: reddish with a fixed sentence when it is
    // empty, yellowish with the hint itself otherwise.
    GetBindHint(hint);
    if (hint.isEmpty()) {
        note->SetCaption(QStringLiteral(" Bind-переменные не поддерживаются"));
        note->SetColor(RGBColor(255, 125, 125));
    } else {
        note->SetCaption(hint);
        note->SetColor(RGBColor(255, 255, 189));
    }
    const QString old = GetStrValue();
    memo->SetText(old);
    if (memo->Memo())
        dialog->SetActiveControl(memo->Memo());
    if (dialog->ShowModal() != mrOk)
        return false;
    const QString text = TrimControls(memo->Text());
    // The trimmed text is compared with the untrimmed old one. An old text ending in a line break
    // therefore differs even without an edit, and confirming the dialog stores it trimmed.
    // Confirming also writes when SameValue() is false, which gives the selected objects one
    // common text.
    if (text == old && SameValue())
        return false;
    SetValue(text);
    return true;
}

void TSQLScriptLookupFieldProperty::GetBindHint(QString &text)
{
    // The hint is shown to the user only; it does not bind anything itself.
    text = QStringLiteral("В качестве Bind-переменных используются поля текущего датасета");
}

void TSQLScriptLookupEditingProperty::GetBindHint(QString &text)
{
    text = QStringLiteral("В качестве Bind-переменных используются поля текущего датасета\n"
                          "Зарезервированное имя Bind-переменной для нового значения - :NEW_VALUE");
}

void TSQLScriptDataSetProperty::GetBindHint(QString &text)
{
    text = QStringLiteral("В качестве Bind-переменных используются Bind-переменные текущего датасета");
}

void TSQLScriptUpdateOptionsProperty::GetBindHint(QString &text)
{
    text = QStringLiteral("В качестве Bind-переменных используются Bind-переменные текущего датасета.\n"
                          "Также можно использовать поля описанные в SQL запросе датасета, например: <поле> = t.id, "
                          "где t - синоним таблицы указанной в SQL запросе датасета");
}

void TSQLScriptCaptionDomainProperty::GetBindHint(QString &text)
{
    // Unlike the other hints, this one lists output variables, which the statement fills.
    text = QStringLiteral("Зарезервированное имя выходной Bind-переменной:\n"
                          ":NAME - наименование области, :VERSION - версия области, :IMAGE_INDEX - номер иконки");
}

// ---- registrations ----------------------------------------------------------------------------------

void RegisterClassEditor(const QMetaObject *cls, const char *name, TEditorClass editor)
{
    const QString prop = QString::fromLatin1(name);
    // The type is taken from the class's own property, so name must be a property that cls
    // publishes; callers need not know its type.
    GetPropertyEditors()->Register(GetPropTypeInfo(cls, prop), cls, editor, prop);
}

void RegisterClassEditorsOnce(bool &done, const std::function<void(TClassEditorReg reg)> &body)
{
    if (done)
        return;
    // Set before body runs, so a nested call with the same flag returns at once.
    done = true;
    // The function handed to body takes the editor before the name, whereas RegisterClassEditor
    // takes the name first.
    body([](const QMetaObject *cls, TEditorClass editor, const char *name) { RegisterClassEditor(cls, name, editor); });
}

void RegisterTypeEditors(QSet<int> &done, const char *name, const std::function<TEditorClass(const TObjectTypeInfo &)> &editorOf)
{
    for (int type : ObjectTypeCodes()) {
        // The caller keeps done between calls, so the function can be called again and handles
        // only the types still open.
        if (done.contains(type))
            continue;
        const TEditorClass editor = editorOf(*ObjectTypeInfo(type));
        // A type for which editorOf gives no editor is settled and is not asked about again.
        if (!editor) {
            done.insert(type);
            continue;
        }
        // A type whose class is not registered yet is left out of done, so that a later call can
        // still give it its editor.
        if (const TRegisteredClass *cls = ObjectTypeClass(type); cls && cls->MetaObject) {
            RegisterClassEditor(cls->MetaObject, name, editor);
            done.insert(type);
        }
    }
}

} // namespace kv
