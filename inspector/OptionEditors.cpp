/*
 * Turns stored property values of tasks, legends, analytics, filters and load options into the
 * words an inspector row shows, and opens the pickers and dialogs that change them. An editor
 * reads its object through GetInstance or GetObjectValue and looks up datasets and analytics in
 * Task by an OID kept in the edited object. The legend list and the database inspector's rows are
 * edited on a copy that goes back on OK, while the run condition and grouping dialogs receive the
 * property's own collection. The option collections share one pattern: Edit names the dialog and
 * the properties to copy, Caption labels an item, and Missing or CanClose decides whether OK may
 * close. Two registration functions at the end bind the editor classes to pairs of class and
 * property name, and an editor serves no property until they have run.
 */
#include "inspector/PropertyEditor.h"
#include "inspector/CollectionEditor.h"
#include "inspector/OptionEditors.h"

#include "analytics/AnalyticModel.h"
#include "analytics/TaskAnalytic.h"
#include "components/BaseForms.h"
#include "components/ControlBuilders.h"
#include "components/LogonDialog.h"
#include "components/TreeViews.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskInspector.h"
#include "controls/TaskInspectorDialog.h"
#include "foundation/Guards.h"
#include "foundation/TaskTree.h"
#include "foundation/Values.h"
#include "inspector/ClassInspector.h"
#include "inspector/FiltersDialog.h"
#include "inspector/GroupingFieldsDialog.h"
#include "inspector/ItemListDialog.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Collection.h"
#include "platform/core/Notifier.h"
#include "platform/grid/VisibleOptions.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "services/ExcelModel.h"
#include "services/FileObjects.h"
#include "services/ReportTree.h"
#include "taskmodel/Legends.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/OptionRecords.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/SqlProbe.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>

namespace kv {

namespace {

void Attention(const QString &text) { Notify(NotifyKind::Information, text, QStringLiteral("ВНИМАНИЕ!")); }

// The mask is applied last, so eaMultiObject is gone even when the base attributes bring it. The
// rows that use this edit one object's collection and can't stand for several objects at once.
TEditorAttributes DialogRowAttributes(TEditorAttributes base) { return (base | eaDialog | eaResizableRow) & ~eaMultiObject; }

} // namespace

// ---- legends ------------------------------------------------------------------------------------------

TEditorAttributes TDataSetLegendsProperty::GetAttributes() { return DialogRowAttributes(TMClassProperty::GetAttributes()); }

// Builds one line per legend, each ended by a line break, which is why the row is resizable. A
// colour legend without a comment reads "[Цветовое выделение] - <Нет комментария>".
QString TDataSetLegendsProperty::GetValue()
{
    auto *legends = qobject_cast<TTaskLegends *>(GetObjectValue());
    if (!legends || legends->Count() == 0)
        return kEmpty;
    QString text;
    for (int i = 0; i < legends->Count(); ++i) {
        const TTaskLegend *legend = legends->GetItem(i);
        // Both texts go in through one arg call, so a "%1" or "%2" typed into a legend's comment
        // is shown as it stands and isn't taken for a placeholder.
        text += QStringLiteral("[%1] - %2\n")
                    .arg(LegendTypeCaption(legend->Type()),
                         legend->Comment().isEmpty() ? QStringLiteral("<Нет комментария>") : legend->Comment());
    }
    return text;
}

// Returns true only when the dialog was closed with OK and something was modified. On every other
// path the original collection is left as it was.
bool TDataSetLegendsProperty::Edit()
{
    auto *original = qobject_cast<TTaskLegends *>(GetObjectValue());
    if (!original)
        return false;
    // Declared before the dialog, so it is destroyed after it: the dialog holds a pointer to this
    // copy for as long as it lives. The legends' own editors find their dataset by OID, so the
    // copy gets the original's OID before it is filled.
    TTaskLegends copy;
    copy.SetOID(original->OID());
    CopyCollection(original, &copy);
    // the list's five columns beside an inspector whose values (a legend's kind in words) stand whole, as far as
    // the screen allows
    int width = 900;
    // Without a screen the width stays 900. On a screen with 800 available pixels it becomes 800,
    // on one with 1920 it stays 900.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    TItemListDialog dialog(QStringLiteral("DataSetLegendsDialog"), QStringLiteral("Список легенд"), width, 300);
    dialog.Task = Task;
    // Every part of the row is written on each call, in both branches. A legend just switched from
    // colour to icon thus keeps no sample text, colours or font style from its former kind.
    dialog.FillRow = [](TCollectionItem *item, TListItem *row) {
        auto *legend = static_cast<TTaskLegend *>(item);
        const bool colour = legend->Type() == ltColor;
        row->SetCaption(colour ? QStringLiteral("текст") : QString());
        row->SetSubItems({legend->Comment().isEmpty() ? kNone : legend->Comment(), legend->CompareOptions()->FieldName(),
                          ConditionTypeCaption(legend->CompareOptions()->ConditionType()),
                          legend->CompareOptions()->Meaning()});
        // the first column shows the legend's sample: its colours and style, or its icon
        row->setBackground(0, QBrush());
        row->setForeground(0, QBrush());
        // Starts from the row's present font to keep its family and size. Each style flag is set
        // to true or false explicitly, because a flag left alone would carry over from the
        // previous fill.
        QFont font = row->font(0);
        font.setBold(colour && legend->FontStyle().testFlag(TaskEnums::fsBold));
        font.setItalic(colour && legend->FontStyle().testFlag(TaskEnums::fsItalic));
        font.setUnderline(colour && legend->FontStyle().testFlag(TaskEnums::fsUnderline));
        font.setStrikeOut(colour && legend->FontStyle().testFlag(TaskEnums::fsStrikeOut));
        row->setFont(0, font);
        if (colour) {
            // clNone means that no colour was chosen. The brush cleared above then stays, and the
            // cell is drawn in the list's own colours.
            if (legend->ColorOptions()->Brush() != clNone)
                row->setBackground(0, ColorToQColor(legend->ColorOptions()->Brush()));
            if (legend->ColorOptions()->Font() != clNone)
                row->setForeground(0, ColorToQColor(legend->ColorOptions()->Font()));
            // A colour legend has no icon, and -1 also takes away one left from the time it was an
            // icon legend.
            row->SetImageIndex(-1);
        } else {
            row->SetImageIndex(legend->ImageIndex());
        }
    };
    // A legend without a comment is deleted at once, since the question would have no name to
    // show. Otherwise the user's answer decides.
    dialog.AskDelete = [](TCollectionItem *item) {
        const QString comment = static_cast<TTaskLegend *>(item)->Comment();
        return comment.isEmpty() || Notify(NotifyKind::Question, QStringLiteral("Удалить <%1> ?").arg(comment), QString());
    };
    // Locks the properties that don't apply to the legend's kind: an icon legend has no font style
    // or colours, and a legend of another kind has no image index.
    dialog.ReadOnly = [](TCollectionItem *item, QStringList &names) {
        if (static_cast<TTaskLegend *>(item)->Type() == ltIcon)
            names << QStringLiteral("FontStyle") << QStringLiteral("ColorOptions");
        else
            names << QStringLiteral("ImageIndex");
    };
    // The columns follow the order in which FillRow gives its texts: the caption first, then the
    // four sub-items. Their widths add up to 470, and with the panel's 340 that makes 810 of the
    // 900 wanted. The last argument turns on the move actions.
    dialog.Build(&copy, QStringLiteral("LegendPanel"), QStringLiteral("LegendInspector"), QStringLiteral("LegendListView"),
                 340,
                 {{QString(), 40}, {QStringLiteral("Комментарий"), 150}, {QStringLiteral("Имя поля"), 90},
                  {QStringLiteral("Тип условия"), 120}, {QStringLiteral("Значение"), 70}},
                 {QStringLiteral("Добавить легенду"), QStringLiteral("Удалить легенду")}, true);
    if (!dialog.Run() || !dialog.Modified)
        return false;
    CopyCollection(&copy, original);
    return true;
}

// Offers all the dataset's fields, as the filter accepts each one. When the instance isn't a
// legend's compare options, 0 goes in place of the dataset's ID.
void TLegendFieldNameProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    auto *options = qobject_cast<TLegendCompareOptions *>(GetInstance());
    AddFields(options ? options->OID() : 0, true, [](const TTaskField *) { return true; });
}

bool TLegendFieldsProperty::Edit()
{
    auto *legend = qobject_cast<TTaskLegend *>(GetInstance());
    if (!legend)
        return false;
    // An OID of 0 means that the legend belongs to no dataset, so there are no fields to choose
    // from. The chosen names are stored with a comma between them, unlike the master fields of a
    // nesting, which use a semicolon.
    if (legend->OID() == 0) {
        Attention(QStringLiteral("Отсутствует датасет"));
        return false;
    }
    return EditDataSetFieldList(this, legend->OID(), QStringLiteral(","));
}

// A number without a caption is shown as the number itself, so an unexpected stored value stays
// visible in the row instead of turning blank.
QString LegendTypeCaption(int type)
{
    switch (type) {
    case ltColor: return QStringLiteral("Цветовое выделение");
    case ltIcon: return QStringLiteral("Отображение иконок");
    default: return QString::number(type);
    }
}

// The switch has no default branch: a value outside the enumeration falls through to the end and
// is shown as its number. A new enumerator needs a case here, or users will see its number in both
// the legend list and the inspector.
QString ConditionTypeCaption(int conditionType)
{
    using enum TaskEnums::TValueConditionType;
    switch (TaskEnums::TValueConditionType(conditionType)) {
    case vctNone: return QStringLiteral("Нет условия");
    case vctEqually: return QStringLiteral("Равно");
    case vctNotEqually: return QStringLiteral("Не равно");
    case vctIsNull: return QStringLiteral("Пусто");
    case vctIsNotNull: return QStringLiteral("Не пусто");
    case vctMore: return QStringLiteral("Больше");
    case vctLess: return QStringLiteral("Меньше");
    case vctMoreOrEqually: return QStringLiteral("Больше или равно");
    case vctLessOrEqually: return QStringLiteral("Меньше или равно");
    case vctContains: return QStringLiteral("Содержится в списке");
    case vctNotContains: return QStringLiteral("Не содержится в списке");
    case vctSelValue: return QStringLiteral("Текущее значение");
    case vctLike: return QStringLiteral("Любое вхождение");
    }
    return QString::number(conditionType);
}

// Also the source of the words that TAgrTypeProperty accepts as input. Two kinds with the same
// caption couldn't be told apart there, so the texts have to stay distinct.
QString AgrTypeCaption(int type)
{
    switch (type) {
    case agrNone: return QStringLiteral("нет агрегации");
    case agrSum: return QStringLiteral("сумма");
    case agrCount: return QStringLiteral("количество");
    case agrAvg: return QStringLiteral("среднее значение");
    case agrMax: return QStringLiteral("максимальное значение");
    case agrMin: return QStringLiteral("минимальное значение");
    case agrVariable: return QStringLiteral("значение переменной");
    case agrCustom: return QStringLiteral("пользовательская формула");
    default: return QString::number(type);
    }
}

// The base editor yields the code name and the virtual Caption turns it into words. Derived
// editors supply only Caption, and reading, listing and writing then agree with one another.
QString TCaptionedEnumProperty::GetValue() { return Caption(TMEnumProperty::GetValue()); }

void TCaptionedEnumProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    for (const QString &name : Names())
        AddValue(Caption(name));
}

// Compares the text with each name's caption, exactly and with regard to case, and the first match
// wins. In the aggregation editor "сумма" becomes "agrSum" before it reaches the base class, while
// "agrSum" itself matches no caption and is passed on unchanged. Text that is neither is also left
// to the base class.
void TCaptionedEnumProperty::SetValue(const QString &text)
{
    // the words picked or typed stand for their code name; a code name itself is taken too
    for (const QString &name : Names())
        if (Caption(name) == text) {
            TMEnumProperty::SetValue(name);
            return;
        }
    TMEnumProperty::SetValue(text);
}

namespace {
// The value of that code name in the property's enumeration, -1 when it names none.
int EnumValueOf(const QMetaEnum &e, const QString &name)
{
    // The flag tells an unknown name from a real value. The callers test for a result below zero,
    // so an enumerator with a negative value would be shown by its code name.
    bool ok = false;
    const int value = e.keyToValue(name.toLatin1().constData(), &ok);
    return ok ? value : -1;
}
} // namespace

// A name the enumeration doesn't know is returned unchanged. For example, "ltIcon" becomes
// "Отображение иконок", and an unknown name is shown as it is.
QString TLegendTypeProperty::Caption(const QString &name) const
{
    const int value = EnumValueOf(QMetaEnum::fromType<TaskEnums::TLegendType>(), name);
    return value < 0 ? name : LegendTypeCaption(value);
}

QString TAgrTypeProperty::Caption(const QString &name) const
{
    const int value = EnumValueOf(QMetaEnum::fromType<TaskEnums::TAgrType>(), name);
    return value < 0 ? name : AgrTypeCaption(value);
}

QString TConditionTypeProperty::Caption(const QString &name) const
{
    const int value = EnumValueOf(QMetaEnum::fromType<TaskEnums::TValueConditionType>(), name);
    return value < 0 ? name : ConditionTypeCaption(value);
}

void TLegendTypeProperty::SetValue(const QString &text)
{
    // The type is written first, then the appearance of each legend in Instances is cleared, also
    // when the same type is picked again. clNone and -1 are the values that the legend list reads
    // as no colour and no icon.
    TCaptionedEnumProperty::SetValue(text);
    // the appearance of the old kind means nothing to the new one
    for (QObject *instance : Instances)
        if (auto *legend = qobject_cast<TTaskLegend *>(instance)) {
            legend->ColorOptions()->SetFont(clNone);
            legend->ColorOptions()->SetBrush(clNone);
            legend->SetImageIndex(-1);
            legend->SetFontStyle(TaskEnums::TFontStyles());
        }
}

// ---- option collections -------------------------------------------------------------------------------

QString TOptionCollectionProperty::GetItemCaption(TCollectionItem *item)
{
    // Caption comes from the derived editor. Enabled is looked up by name because the item classes
    // differ, and an item without that property is never marked as switched off. The base class's
    // caption serves only when the text is still empty after the mark was added.
    QString caption = Caption(item);
    const TPropInfo enabled = kv::GetPropInfo(item, QStringLiteral("Enabled"));
    if (enabled.IsValid() && !GetOrdProp(item, enabled))
        caption = JoinWithSeparator(caption, QStringLiteral("[Выключено]"), QStringLiteral(" - "));
    return caption.isEmpty() ? TMCollectionProperty::GetItemCaption(item) : caption;
}

// Goes through all items and reports each incomplete one in a message of its own. canClose is only
// ever lowered here: when nothing is missing it keeps the value the caller gave it.
void TOptionCollectionProperty::CanClose(bool &canClose)
{
    if (!Collection)
        return;
    for (int i = 0; i < Collection->Count(); ++i) {
        const QStringList missing = Missing(Collection->Items(i));
        if (missing.isEmpty())
            continue;
        Attention(QStringLiteral("Не введены обязательные атрибуты:\n%1").arg(missing.join(QLatin1Char('\n'))));
        canClose = false;
    }
}

namespace {
QString BaseURL(const TCollectionItem *item)
{
    const auto *url = qobject_cast<const TURLItem *>(item);
    return url ? url->GetBaseURL() : QString();
}
} // namespace

bool TUpdateURLProperty::Edit()
{
    // Both fields are set before the base Edit runs, as that call opens the dialog. CopyList holds
    // names of item properties parted by semicolons, so renaming such a property means changing
    // the string too. The other option collections below follow the same pattern.
    DialogName = QStringLiteral("UpdateURLDialog");
    CopyList = QStringLiteral("Host;FileName;Enabled");
    return TMCollectionProperty::Edit();
}

// Needs both the host and the file name. With either one empty the result is empty, and
// GetItemCaption can fall back to the base class's caption.
QString TUpdateURLProperty::Caption(TCollectionItem *item)
{
    const auto *url = qobject_cast<TUpdateURLItem *>(item);
    return url && !url->Host().isEmpty() && !url->FileName().isEmpty() ? BaseURL(item) + url->FileName() : QString();
}

// An item that is switched off is not checked, so a half-filled address can be kept as long as it
// is disabled. Enabling it makes both fields required on the next OK.
QStringList TUpdateURLProperty::Missing(TCollectionItem *item)
{
    const auto *url = qobject_cast<TUpdateURLItem *>(item);
    QStringList labels;
    if (!url || !url->Enabled())
        return labels;
    if (url->Host().isEmpty())
        labels << QStringLiteral("* URL-адрес");
    if (url->FileName().isEmpty())
        labels << QStringLiteral("* Наименование Файла");
    return labels;
}

bool TSendURLProperty::Edit()
{
    DialogName = QStringLiteral("SendURLDialog");
    CopyList = QStringLiteral("Host;Enabled");
    return TMCollectionProperty::Edit();
}

QString TSendURLProperty::Caption(TCollectionItem *item)
{
    const auto *url = qobject_cast<TURLItem *>(item);
    return url && !url->Host().isEmpty() ? BaseURL(item) : QString();
}

// A sending address needs only its host, since no file name belongs to it. As with the update
// addresses, disabled items pass unchecked.
QStringList TSendURLProperty::Missing(TCollectionItem *item)
{
    const auto *url = qobject_cast<TURLItem *>(item);
    if (url && url->Enabled() && url->Host().isEmpty())
        return {QStringLiteral("* URL-адрес")};
    return {};
}

bool TLoadingScriptsProperty::Edit()
{
    DialogName = QStringLiteral("LoadingScriptsDialog");
    CopyList = QStringLiteral("Enabled;Logon;Script");
    return TMCollectionProperty::Edit();
}

QString TLoadingScriptsProperty::Caption(TCollectionItem *item)
{
    const auto *script = qobject_cast<TSQLScriptItem *>(item);
    if (!script)
        return QString();
    // the password is a secret: the caption shows that there is one, never the password
    if (!script->Logon()->User().isEmpty() && !script->Logon()->Pass().isEmpty())
        return QStringLiteral("user: %1, pass: ******").arg(script->Logon()->User());
    // Reached when the user or the password is empty. A logon with only one of the two counts as
    // none of its own and is labelled as the basic settings.
    return QStringLiteral("Базовые настройки");
}

QStringList TLoadingScriptsProperty::Missing(TCollectionItem *item)
{
    const auto *script = qobject_cast<TSQLScriptItem *>(item);
    if (script && script->Enabled() && script->Script().isEmpty())
        return {QStringLiteral("* Скрипт")};
    return {};
}

bool TAnalyticFieldsProperty::Edit()
{
    DialogName = QStringLiteral("AnalyticFieldsDialog");
    CopyList = QStringLiteral("SQLText;Caption;Color;Enabled;FooterValueType");
    return TMCollectionProperty::Edit();
}

QString TAnalyticFieldsProperty::Caption(TCollectionItem *item)
{
    const auto *field = qobject_cast<TAnalyticField *>(item);
    if (!field)
        return QString();
    return field->Default() ? JoinWithSeparator(field->Caption(), QStringLiteral("(по умолчанию)"), QStringLiteral(" "))
                            : field->Caption();
}

// The rule concerns the collection as a whole: at least one field must be both default and
// enabled, so a default field that is switched off doesn't count. An empty collection may be
// closed.
void TAnalyticFieldsProperty::CanClose(bool &canClose)
{
    if (!Collection || Collection->Count() == 0)
        return;
    for (TCollectionItem *item : Collection->ItemList())
        if (const auto *field = qobject_cast<TAnalyticField *>(item); field && field->Default() && field->Enabled())
            return;
    Attention(QStringLiteral("Необходимо указать хотя бы одно поле по умолчанию"));
    canClose = false;
}

bool TAnalyticDateFieldsProperty::Edit()
{
    DialogName = QStringLiteral("AnalyticDateFieldsDialog");
    CopyList = QStringLiteral("Caption;Enabled;FieldOne;FieldTwo");
    return TMCollectionProperty::Edit();
}

// Appends to the range's name the date fields that are set. A range "Период" with the fields D1
// and D2 reads "Период - D1 - D2", and a date that is null or has no field is left out.
QString TAnalyticDateFieldsProperty::Caption(TCollectionItem *item)
{
    const auto *range = qobject_cast<TAnalyticDateField *>(item);
    if (!range)
        return QString();
    QString caption = range->Caption();
    for (const TAnalyticDate *date : {range->FieldOne(), range->FieldTwo()})
        if (date && !date->Field().isEmpty())
            caption = JoinWithSeparator(caption, date->Field(), QStringLiteral(" - "));
    return caption;
}

// Unlike the address and script checks, this one doesn't look at Enabled: a range that is switched
// off must be complete as well.
QStringList TAnalyticDateFieldsProperty::Missing(TCollectionItem *item)
{
    const auto *range = qobject_cast<TAnalyticDateField *>(item);
    QStringList labels;
    if (!range)
        return labels;
    if (range->Caption().isEmpty())
        labels << QStringLiteral("* Наименование");
    if (!range->FieldOne() || range->FieldOne()->Field().isEmpty())
        labels << QStringLiteral("* Дата 1");
    if (!range->FieldTwo() || range->FieldTwo()->Field().isEmpty())
        labels << QStringLiteral("* Дата 2");
    return labels;
}

namespace {
// The captions of the analytic items (not folders) of an analytic object, by item ID, with their icons.
QList<std::tuple<int, QString, int>> AnalyticItemsOf(TTask *task, int objectId)
{
    QList<std::tuple<int, QString, int>> items;
    TTaskCollectionObject *row = TaskObjectRow(task, objectId);
    // An ID that finds no row, or a row of another type, gives an empty list. The type code is
    // tested before the object is asked for, so nothing is brought up for an unsuitable row.
    if (!row || row->TypeCode() != obtAnalytic)
        return items;
    // The analytic is used only while live is in scope. The result holds IDs, texts and icon
    // numbers and no pointers into the object, so it stays valid afterwards.
    TLiveTaskObject live(row, task);
    auto *analytic = qobject_cast<TTaskAnalytic *>(live.Object);
    if (!analytic)
        return items;
    for (TCollectionItem *i : analytic->AnalyticItems()->ItemList())
        if (auto *item = qobject_cast<TAnalyticItem *>(i); item && item->Type() != atFolder)
            items.append({item->ID(), item->Caption(), item->GetImageIndex()});
    return items;
}
} // namespace

bool TSubAnalyticItemsProperty::Edit()
{
    DialogName = QStringLiteral("SubAnalyticItemsProperty");
    CopyList = QStringLiteral("Enabled;AnalyticID");
    // The cache holds for one opening of the dialog. Without the clearing, items renamed or added
    // in an analytic since the last opening would keep their old captions.
    m_captions.clear();
    return TMCollectionProperty::Edit();
}

QString TSubAnalyticItemsProperty::Caption(TCollectionItem *item)
{
    const auto *sub = qobject_cast<TSubAnalyticItem *>(item);
    if (!sub)
        return QString();
    // Looks an analytic object up once per OID and keeps the answer even when it is empty, so an
    // object that can't be found isn't searched for again with every row drawn.
    if (!m_captions.contains(sub->OID())) {
        QHash<int, QString> captions;
        for (const auto &[id, caption, image] : AnalyticItemsOf(Task, sub->OID()))
            captions.insert(id, caption);
        m_captions.insert(sub->OID(), captions);
    }
    // Both lookups return an empty value for an unknown key. A sub-item whose analytic item is
    // gone therefore has an empty caption, which lets GetItemCaption use the base class's text.
    return m_captions.value(sub->OID()).value(sub->AnalyticID());
}

QStringList TSubAnalyticItemsProperty::Missing(TCollectionItem *item)
{
    const auto *sub = qobject_cast<TSubAnalyticItem *>(item);
    if (sub && sub->Enabled() && sub->AnalyticID() == 0)
        return {QStringLiteral("* Вложенная аналитика")};
    return {};
}

bool TFilterTreeViewItemsProperty::Edit()
{
    DialogName = QStringLiteral("FilterTreeViewItemsDialog");
    CopyList = QStringLiteral("Caption;TreeOptions;Enabled;Condition;ClearSetValue");
    return TMCollectionProperty::Edit();
}

QString TFilterTreeViewItemsProperty::Caption(TCollectionItem *item)
{
    const auto *level = qobject_cast<TFilterTreeItem *>(item);
    if (!level)
        return QString();
    return level->Caption().isEmpty() ? level->Name() : level->Caption();
}

// Works in two passes over the enabled levels: the required attributes come first, then repeated
// captions. The questions about repeats are thus put only when every enabled level is complete.
// The first refusal ends the check, so the user sees one problem at a time.
void TFilterTreeViewItemsProperty::CanClose(bool &canClose)
{
    if (!Collection)
        return;
    QList<TFilterTreeItem *> enabled;
    for (TCollectionItem *item : Collection->ItemList())
        if (auto *level = qobject_cast<TFilterTreeItem *>(item); level && level->Enabled())
            enabled << level;
    for (TFilterTreeItem *level : enabled) {
        QStringList labels;
        const TTreeOptions *o = level->TreeOptions();
        // Pairs each required value with the label used in the message. The image and expand
        // fields of the tree options are absent because a level may do without them.
        const QList<QPair<QString, QString>> required = {
            {level->Caption(), QStringLiteral("* Описание фильтра")},
            {level->NameType(), QStringLiteral("* Тип перечислимых данных")},
            {o->CustomSQLText()->SQLText(), QStringLiteral("* SQL скрипт")},
            {o->KeyFieldName(), QStringLiteral("* Поле - Ключ")},
            {o->ParentFieldName(), QStringLiteral("* Поле - Ссылка на первичный ключ")},
            {o->DisplayFieldName(), QStringLiteral("* Поле - Наименование")},
            {o->ValueFieldName(), QStringLiteral("* Поле - Значение")},
        };
        for (const auto &[value, label] : required)
            if (value.isEmpty())
                labels << label;
        if (!labels.isEmpty()) {
            Attention(QStringLiteral("У фильтра <%1> не введены обязательные атрибуты:\n%2")
                          .arg(level->Name(), labels.join(QLatin1Char('\n'))));
            canClose = false;
            return;
        }
    }
    // Remembers the captions the user has agreed to, so each repeated caption is asked about once.
    // With levels A, A and B the first A raises the question, the second is skipped after a yes,
    // and B raises none.
    QSet<QString> confirmed;
    for (TFilterTreeItem *level : enabled) {
        const QString caption = level->Caption();
        if (caption.isEmpty() || confirmed.contains(caption))
            continue;
        bool repeated = false;
        // Levels are compared by address, so a level doesn't count as a repeat of itself. Disabled
        // levels aren't in the list and may share a caption without any question.
        for (TFilterTreeItem *other : enabled)
            repeated = repeated || (other != level && other->Caption() == caption);
        if (!repeated)
            continue;
        if (!Notify(NotifyKind::Question, QStringLiteral("Наименование фильтра <%1> повторяется, продолжить?").arg(caption),
                    QStringLiteral("ВНИМАНИЕ!"))) {
            canClose = false;
            return;
        }
        confirmed.insert(caption);
    }
}

// Adds Name to what the base class locks. A level's name is handed out by FreeLevelName, and
// typing over it could produce two levels with the same name.
void TFilterTreeViewItemsProperty::GetReadOnlyProperties(TClassInspector *inspector, TStringList *propList)
{
    TMCollectionProperty::GetReadOnlyProperties(inspector, propList);
    propList->Add(QStringLiteral("Name"));
}

QString TFilterTreeViewItemsProperty::FreeLevelName(const TCollection *levels, const TCollectionItem *except)
{
    // The item being named is left out of the taken names, so its present name doesn't block
    // itself.
    QSet<QString> taken;
    for (TCollectionItem *item : levels->ItemList())
        if (item != except)
            taken.insert(GetStrProp(item, QStringLiteral("Name")));
    // Takes the lowest free number: with FILTER_0 and FILTER_2 taken the result is FILTER_1. The
    // loop has no upper limit but ends, because the set of taken names is finite.
    for (int n = 0;; ++n)
        if (const QString name = QStringLiteral("FILTER_%1").arg(n); !taken.contains(name))
            return name;
}

void TFilterTreeViewItemsProperty::InitNewItem(TCollectionItem *item)
{
    // The item must already belong to its collection, since the names in use are read from there.
    if (auto *level = qobject_cast<TFilterTreeItem *>(item))
        level->SetName(FreeLevelName(item->Collection(), item));
}

void TFilterTreeViewItemsProperty::CopyItem(TPersistent *source, TPersistent *target)
{
    // The base copy has to run first: the name is assigned after it, so whatever the copying wrote
    // into Name is replaced.
    TMCollectionProperty::CopyItem(source, target);
    // a copy gets a name of its own, never one a level already carries
    if (auto *level = qobject_cast<TFilterTreeItem *>(target))
        level->SetName(FreeLevelName(static_cast<TCollectionItem *>(level)->Collection(), level));
}

// ---- rows edited in another dialog ----------------------------------------------------------------------

TRunConditionDialogHook &RunConditionDialogHook()
{
    // The static is created on the first call, so the hook can be set from any place without
    // regard to the order of initialisation. The caller assigns through the returned reference,
    // and until then the hook is empty.
    static TRunConditionDialogHook hook;
    return hook;
}

TEditorAttributes TRunConditionProperty::GetAttributes() { return DialogRowAttributes(TMClassProperty::GetAttributes()); }

QString TRunConditionProperty::GetValue()
{
    auto *items = qobject_cast<TRunConditionItems *>(GetObjectValue());
    if (!items || items->Count() == 0)
        return kEmpty;
    QString text;
    items->BuildText(text, QStringLiteral("\r\n"), 0, Task);
    return text;
}

// Without a hook, or without a condition collection, nothing opens and the property counts as
// unchanged. The hook receives the property's own collection, so keeping it intact on Cancel is up
// to the dialog behind the hook.
bool TRunConditionProperty::Edit()
{
    auto *items = qobject_cast<TRunConditionItems *>(GetObjectValue());
    return items && RunConditionDialogHook() && RunConditionDialogHook()(items, Task);
}

TEditorAttributes TGroupingItemsProperty::GetAttributes() { return DialogRowAttributes(TMClassProperty::GetAttributes()); }

QString TGroupingItemsProperty::GetValue()
{
    auto *items = qobject_cast<TGroupingItems *>(GetObjectValue());
    return items && items->Count() > 0 ? QStringLiteral("Сформирован список") : kEmpty;
}

// Hands the dialog the live collection and no copy, unlike the database inspector's rows below.
// The dialog's result says whether anything was changed.
bool TGroupingItemsProperty::Edit()
{
    auto *items = qobject_cast<TGroupingItems *>(GetObjectValue());
    if (!items)
        return false;
    TGroupingFieldsDialog dialog;
    return dialog.Execute(items, Task);
}

TEditorAttributes TDBInspectorItemsProperty::GetAttributes() { return DialogRowAttributes(TMClassProperty::GetAttributes()); }

QString TDBInspectorItemsProperty::GetValue()
{
    auto *items = qobject_cast<TInspectorItems *>(GetObjectValue());
    return items && items->Count() > 0 ? QStringLiteral("Сформирован список") : kEmpty;
}

bool TDBInspectorItemsProperty::Edit()
{
    auto *items = qobject_cast<TInspectorItems *>(GetObjectValue());
    if (!items)
        return false;
    // the rows are edited on a copy that OK gives back
    TInspectorItems copy;
    copy.SetOID(items->OID());
    CopyCollection(items, &copy);
    TOwned<TTaskInspectorFieldsDialog> dialog;
    // Anything but OK drops the copy. After OK the rows are written back and reported as changed
    // even if the user altered nothing, as there is no test for that here.
    if (dialog->Execute(&copy, Task) != mrOk)
        return false;
    CopyCollection(&copy, items);
    return true;
}

// ---- small pickers -----------------------------------------------------------------------------------------

TEditorAttributes TAliasListProperty::GetAttributes() { return TMStringProperty::GetAttributes() | eaValueList | eaSortedList; }

// Offers "no database" first, then each database name of the logon history once, in the order of
// the history. Entries without a database are left out, and without a history the first choice
// stands alone.
void TAliasListProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    AddValue(kNone);
    QStringList names;
    if (THistoryItems *history = LogonHistory())
        for (int i = 0; i < history->Count(); ++i)
            if (const QString db = history->Item(i)->Database; !db.isEmpty() && !names.contains(db))
                names << db;
    for (const QString &name : names)
        AddValue(name);
}

QString TAliasListProperty::GetValue() { return GetStrValue(); }

void TAliasListProperty::SetValue(const QString &text)
{
    // "(None)" names no database: the host stays empty
    const QString value = text == kNone ? QString() : text.trimmed();
    // Equal text alone doesn't stop the write, SameValue() must hold too. The text was trimmed
    // before, so spaces added around the same name change nothing.
    if (value == GetStrValue() && SameValue())
        return;
    TLogonTargetProperty::SetValue(value);
}

void TSubAnalyticProperty::GetValues()
{
    // A list once filled is kept, because GetValue calls this each time the row is shown and every
    // fill has to look up the analytic object.
    if (Values->Count() > 0)
        return;
    TMPropertyEditor::GetValues();
    AddValue(kNone);
    auto *item = qobject_cast<TSubAnalyticItem *>(GetInstance());
    if (!item)
        return;
    // The item's ID travels in the entry's pointer slot. It is a number and not an address, so it
    // must never be dereferenced; qintptr widens it to the size of a pointer before the cast.
    for (const auto &[id, caption, image] : AnalyticItemsOf(Task, item->OID()))
        AddValue(caption, reinterpret_cast<void *>(qintptr(id)), image);
}

QString TSubAnalyticProperty::GetValue()
{
    // The stored value is an ID, and its caption is searched for in Values, so the list has to be
    // filled before the lookup.
    GetValues();
    return GetObjectIDCaption(GetInstance(), QStringLiteral("AnalyticID"), Values.get());
}

void TRecordFieldNameProperty::GetValues()
{
    // The derived editors below supply the record class and the field kinds. The metaobject test
    // limits each editor to its own record class, and the cast to the common base then gives
    // access to the OID.
    TMPropertyEditor::GetValues();
    QObject *record = GetInstance();
    auto *options = record && record->metaObject()->inherits(RecordClass()) ? qobject_cast<TVisibleRecordEh *>(record) : nullptr;
    if (!options)
        return;
    FillFieldNames(Kinds(), options->OID() ? options->OID() : -1);
}

// These overrides pair a record class with the field kinds it accepts. By the registrations below,
// the colour, maximum and gradient fields take numbers and the progress text takes strings.
const QMetaObject *TNumberFieldProgressProperty::RecordClass() const { return &TProgressOptionsEh::staticMetaObject; }
QList<int> TNumberFieldProgressProperty::Kinds() const { return {cftFloat, cftInteger}; }
const QMetaObject *TStringFieldProgressProperty::RecordClass() const { return &TProgressOptionsEh::staticMetaObject; }
QList<int> TStringFieldProgressProperty::Kinds() const { return {cftString}; }
const QMetaObject *TNumberFieldGradientProperty::RecordClass() const { return &TProgressGradientColor::staticMetaObject; }
QList<int> TNumberFieldGradientProperty::Kinds() const { return {cftFloat, cftInteger}; }

void TAnalyticDateFieldProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    auto *date = qobject_cast<TAnalyticDate *>(GetInstance());
    TTaskCollectionObject *row = date ? TaskObjectRow(Task, date->OID()) : nullptr;
    // Stays -1 unless the whole chain holds: the date's OID must lead to a row, and the row to an
    // analytic that names its dataset. Of that dataset only date fields are offered.
    int dataSetId = -1;
    if (row) {
        TLiveTaskObject live(row, Task);
        if (auto *analytic = qobject_cast<TTaskAnalytic *>(live.Object))
            dataSetId = analytic->DataSetID();
    }
    AddFields(dataSetId, true, [](const TTaskField *field) { return field->FieldType() == cftDate; });
}

// ---- columns of a tree filter's SQL ------------------------------------------------------------------------

void TFieldNameFromSQLProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    // The SQL is read from the same options object that holds the field name, so the choices
    // follow the script as it stands now. Types() of the derived editor narrows them to the column
    // types that suit the property.
    auto *options = qobject_cast<TTreeOptions *>(GetInstance());
    if (options)
        AddFieldsFromSQL(options->CustomSQLText()->SQLText(), Types());
}

QString TFieldNameFromSQLProperty::GetValue()
{
    const QString stored = GetStrValue();
    return stored.isEmpty() ? kNone : stored;
}

void TFieldNameFromSQLProperty::AddFieldsFromSQL(const QString &sql, const QList<int> &types)
{
    // Added before every early return, so the user can clear the field even when there is no SQL,
    // no connection, or a query that fails.
    AddValue(kNone);
    if (sql.trimmed().isEmpty())
        return;
    TDbSession *session = Task && Task->Host() ? Task->Host()->Session() : nullptr;
    if (!session || !session->Connected())
        return; // no database: no columns to offer
    TWait wait;
    // A faulty script is an ordinary case while the user is still writing it. The error is shown
    // and goes no further, and the list keeps the entries it already has.
    try {
        // only the query's description is read: no row is fetched, nothing it might change is kept
        for (const TSqlProbeColumn &column : ProbeSqlColumns(session, sql))
            if (types.contains(column.Type))
                AddValue(column.Name, nullptr, 12);
    } catch (const std::exception &e) {
        Notify(NotifyKind::Error, QString::fromUtf8(e.what()));
    }
}

// Key, parent and value columns may be of any of the three types, the display column must be text,
// and the image and expand columns must be numbers, as bound in the registrations below.
QList<int> TAllFieldFromSQLProperty::Types() const { return {otInteger, otFloat, otString}; }
QList<int> TStrFieldFromSQLProperty::Types() const { return {otString}; }
QList<int> TNumFieldFromSQLProperty::Types() const { return {otInteger, otFloat}; }

// ---- nested tasks -------------------------------------------------------------------------------------------

namespace {
// The task tree the user may see, on the task's session.
TTreeTaskMap VisibleTaskTree(const TTask *task)
{
    // Stays empty without a task or a host, and callers then find no domain and no caption. Each
    // call loads the tree anew, so results that are needed often should be kept by the caller.
    TTreeTaskMap rows;
    if (!task || !task->Host())
        return rows;
    int key = 1;
    LoadTaskTree(*task->Host(), rows, key, QString(), true, QString(), false, true);
    return rows;
}

// Searches the map from the start, as it isn't keyed by ID. The returned pointer leads into rows
// and is valid only as long as that map lives unchanged.
const TTreeTask *RowByID(const TTreeTaskMap &rows, const QString &id)
{
    for (const auto &[key, row] : rows)
        if (row.ID == id)
            return &row;
    return nullptr;
}

// The domain above the row, following FK_ID; null when there is none.
const TTreeTask *DomainOf(const TTreeTaskMap &rows, const QString &id)
{
    // The set of visited IDs ends the climb when parent links form a ring, such as A under B under
    // A, which would otherwise loop forever. The climb starts at the row itself, so a domain is
    // its own answer, and the nearest domain above wins.
    QSet<QString> seen;
    for (const TTreeTask *row = RowByID(rows, id); row && !seen.contains(row->ID); row = RowByID(rows, row->FK_ID)) {
        seen.insert(row->ID);
        if (row->FType == 1)
            return row;
    }
    return nullptr;
}

// Whether the row lies below (or is) the node of that ID.
bool IsBelow(const TTreeTaskMap &rows, const TTreeTask &row, const QString &id)
{
    // Climbs from the row to its parents, again with a guard against rings. With C under B under
    // A, C is below A and below itself, but A is not below C.
    QSet<QString> seen;
    for (const TTreeTask *r = &row; r && !seen.contains(r->ID); r = RowByID(rows, r->FK_ID)) {
        if (r->ID == id)
            return true;
        seen.insert(r->ID);
    }
    return false;
}

// The row "Заявки" with ID T12 and tag 305 is shown as "Заявки - [T12/305]". The tree and the
// inspector row both use this text, so a task reads alike in the two places.
QString NodeCaption(const TTreeTask &row) { return QStringLiteral("%1 - [%2/%3]").arg(row.Name, row.ID).arg(row.TagID); }

// The dialog's close query refuses a domain.
class TTaskListForm : public TMDialog {
public:
    TTaskListForm() : TMDialog(nullptr) {}
    std::function<const TTreeTask *()> Selected;
    bool CloseQuery() override
    {
        // Only OK is checked, so Cancel can always go on to the base query. No selection, or no
        // Selected function, counts as a refusal just like a domain does.
        if (ModalResult() == mrOk)
            if (const TTreeTask *row = Selected ? Selected() : nullptr; !row || row->FType == 1) {
                Notify(NotifyKind::Error, QStringLiteral("Нельзя выбрать область автоматизации"));
                return false;
            }
        return TMDialog::CloseQuery();
    }
};
} // namespace

TTaskListDialog::TTaskListDialog(TTask *task) : m_task(task)
{
    // m_dialog must stay a TTaskListForm, because Execute casts it back to that type without a
    // check in order to set Selected.
    auto *form = Create<TTaskListForm>();
    m_dialog = form;
    m_dialog->SetName(QStringLiteral("TaskListDialog"));
    m_dialog->SetTag(1111);
    m_dialog->SetBorderStyle(bsSizeToolWin);
    m_dialog->Constraints()->SetMinHeight(400);
    m_dialog->Constraints()->SetMinWidth(350);
    m_dialog->SetHeight(500);
    m_dialog->SetWidth(400);
    m_dialog->SetCaption(QStringLiteral("Список задач"));
    m_tree = SetupControl(new TBaseTreeView(m_dialog), QStringLiteral("TreeView"), m_dialog, alClient);
    m_tree->SetReadOnly(true);
    m_tree->SetImages(GetImageList(16));
}

TTaskListDialog::~TTaskListDialog() { Free(m_dialog); }

int TTaskListDialog::Execute(const QString &startId, int currentTagId)
{
    TTask *task = m_task;
    // rows and nodes hold pointers into this map, so it has to outlive both and must not be
    // changed while the dialog is open.
    const TTreeTaskMap all = VisibleTaskTree(task);
    // the domain's rows the user may see, without the task itself and what lies below it
    std::vector<const TTreeTask *> rows;
    // Keeps what lies under the start node, that node included. The task itself and everything
    // below it drop out, so a task can't be chosen as nested in itself.
    for (const auto &[key, row] : all)
        if (IsBelow(all, row, startId) && !(task && !task->ListID().isEmpty() && IsBelow(all, row, task->ListID())))
            rows.push_back(&row);
    QHash<TTreeNode *, const TTreeTask *> nodes;
    // Declared as std::function because the lambda calls itself, which needs a named object it can
    // capture. Without a parent only the start row matches and becomes the root; after that each
    // call adds the rows whose FK_ID is the given ID. With A under D and B under A, the calls add
    // D, then A, then B.
    const std::function<void(TTreeNode *, const QString &)> add = [&](TTreeNode *parent, const QString &parentId) {
        for (const TTreeTask *row : rows)
            if (parent ? row->FK_ID == parentId : row->ID == startId) {
                TTreeNode *node = m_tree->AddChild(parent, NodeCaption(*row));
                // A row's own icon wins when it isn't negative. Otherwise the type decides: type 1
                // gets 228, type 2 gets 19 and the others 211.
                const int icon = row->Icon >= 0 ? row->Icon : row->FType == 1 ? 228 : row->FType == 2 ? 19 : 211;
                node->SetImageIndex(icon);
                node->SetSelectedIndex(icon);
                nodes.insert(node, row);
                add(node, row->ID);
            }
    };
    add(nullptr, startId);
    m_tree->FullExpand();
    // The first node is the fallback when no node carries currentTagId. It is null for an empty
    // tree, hence the test before selecting.
    TTreeNode *select = m_tree->GetFirstNode();
    for (TTreeNode *n = m_tree->GetFirstNode(); n; n = n->GetNext())
        if (nodes.value(n)->TagID == currentTagId) {
            select = n;
            break;
        }
    if (select)
        m_tree->SetSelected(select);
    // The function captures the local nodes by reference, while the form lives on after Execute.
    // It is therefore taken away again as soon as the modal loop ends, or the form would keep a
    // reference to a destroyed table.
    static_cast<TTaskListForm *>(m_dialog)->Selected = [this, &nodes]() -> const TTreeTask * {
        TTreeNode *n = m_tree->Selected();
        return n ? nodes.value(n) : nullptr;
    };
    const bool ok = m_dialog->ShowModal() == mrOk;
    const TTreeTask *chosen = ok && m_tree->Selected() ? nodes.value(m_tree->Selected()) : nullptr;
    static_cast<TTaskListForm *>(m_dialog)->Selected = nullptr;
    // 0 stands for "nothing chosen" and covers Cancel as well as an empty selection. Callers treat
    // it as no change.
    return chosen ? chosen->TagID : 0;
}

int TTaskListDialog::ExecuteInTaskDomain(int currentTagId)
{
    TTask *task = m_task;
    const TTreeTaskMap rows = VisibleTaskTree(task);
    const TTreeTask *domain = task ? DomainOf(rows, task->ListID()) : nullptr;
    // A task with no domain above it has no tree to choose from. The result is 0, the same as for
    // Cancel, but the user is told the reason.
    if (!domain) {
        Attention(QStringLiteral("Задача не входит ни в одну область автоматизации"));
        return 0;
    }
    // domain points into rows, which lives until this call returns. Execute loads a tree of its
    // own and needs only the ID.
    return Execute(domain->ID, currentTagId);
}

// The row shows a caption while the property holds a number, so typing into it is blocked and the
// value changes only through the dialog.
TEditorAttributes TTaskListProperty::GetAttributes() { return TMIntegerProperty::GetAttributes() | eaDialog | eaReadOnlyText; }

// Finding the caption means loading the whole task tree, so the text is kept together with the tag
// it belongs to and reused while the tag stays the same.
QString TTaskListProperty::GetValue()
{
    const int tag = int(GetOrdValue());
    if (tag == m_shownTag)
        return m_shown;
    // The tag is remembered before the search. A tag the user's tree doesn't contain is then also
    // kept, as an empty text, and the tree isn't loaded again for it at every repaint.
    m_shownTag = tag;
    m_shown.clear();
    if (tag == 0)
        return m_shown;
    const TTreeTaskMap rows = VisibleTaskTree(Task);
    for (const auto &[key, row] : rows)
        if (row.TagID == tag) {
            m_shown = NodeCaption(row);
            break;
        }
    return m_shown;
}

bool TTaskListProperty::Edit()
{
    QObject *control = GetInstance();
    if (!control || !Task || !kv::GetPropInfo(control, QStringLiteral("ListTagID")).IsValid())
        return false;
    TTaskListDialog dialog(Task);
    const int tag = dialog.ExecuteInTaskDomain(int(GetOrdValue()));
    // Picking the task that is already set changes nothing, provided SameValue() holds as well.
    if (tag == 0 || (tag == GetOrdValue() && SameValue()))
        return false;
    // Drops the remembered caption, so the next GetValue reads the name from the tree again.
    m_shownTag = -1;
    TMIntegerProperty::SetValue(QString::number(tag));
    return true;
}

bool TMasterFieldsNestingProperty::Edit()
{
    QObject *control = GetInstance();
    if (!control || !Task || !kv::GetPropInfo(control, QStringLiteral("DataSetID")).IsValid())
        return false;
    // The master fields belong to the dataset that the control's DataSetID names, so the object's
    // row is found first and its type tested before any field is offered.
    TTaskCollectionObject *row = TaskObjectRow(Task, int(GetOrdProp(control, "DataSetID")));
    if (!row)
        return false;
    if (row->TypeCode() != obtDataSet) {
        // The message appears only while no fields are stored. With fields already entered the
        // editor does nothing and leaves them in place.
        if (GetStrValue().isEmpty())
            Attention(QStringLiteral("У вложения отсутствует ведущий датасет"));
        return false;
    }
    return EditDataSetFieldList(this, row->ID(), QStringLiteral(";"), QStringLiteral("У ведущего датасета отсутствует список полей"));
}

bool TFiltersDialogProperty::Edit()
{
    // The dialog works on a local string, so Cancel leaves the property alone. The string is
    // written back only when it differs from the stored one or SameValue() doesn't hold.
    QString filter = GetStrValue();
    TOwned<TListFiltersDialog> dialog;
    if (!dialog->Execute(filter) || (filter == GetStrValue() && SameValue()))
        return false;
    SetStrValue(filter);
    return true;
}

// ---- registrations ----------------------------------------------------------------------------------------

void RegisterOptionEditors()
{
    // the nesting control stands above the inspector: it is found by its registered name, once it is there
    static bool nestingDone = false;
    // As long as the class or its metaobject is missing, every call of this function tries again.
    // Once found, the flag stops further attempts, so the two editors are registered a single time
    // however often the function runs.
    if (const TRegisteredClass *nesting = nestingDone ? nullptr : FindClass(QStringLiteral("TNestingControl"));
        nesting && nesting->MetaObject) {
        nestingDone = true;
        RegisterClassEditor(nesting->MetaObject, "ListTagID", EditorClassOf<TTaskListProperty>);
        RegisterClassEditor(nesting->MetaObject, "MasterFields", EditorClassOf<TMasterFieldsNestingProperty>);
    }
    static bool done = false;
    // The flag keeps the block from registering twice. The strings must match the property names
    // of the class beside them; the same name may occur on several classes, such as Type on
    // legends and on aggregation options, with a different editor each time.
    RegisterClassEditorsOnce(done, [](TClassEditorReg reg) {
        reg(&TTaskDataSet::staticMetaObject, EditorClassOf<TDataSetLegendsProperty>, "Legends");
        reg(&TLegendCompareOptions::staticMetaObject, EditorClassOf<TLegendFieldNameProperty>, "FieldName");
        reg(&TTaskLegend::staticMetaObject, EditorClassOf<TLegendFieldsProperty>, "ListFields");
        reg(&TTaskLegend::staticMetaObject, EditorClassOf<TLegendTypeProperty>, "Type");
        reg(&TLegendCompareOptions::staticMetaObject, EditorClassOf<TConditionTypeProperty>, "ConditionType");
        reg(&TTaskAgrOptions::staticMetaObject, EditorClassOf<TAgrTypeProperty>, "Type");
        reg(&TFooterCellExcel::staticMetaObject, EditorClassOf<TAgrTypeProperty>, "AgrType");
        reg(&TBaseAnalytic::staticMetaObject, EditorClassOf<TAnalyticFieldsProperty>, "Fields");
        for (const QMetaObject *cls : {&TGroupingAnalytic::staticMetaObject, &TDynamicAnalytic::staticMetaObject,
                                       &TStateAnalytic::staticMetaObject})
            reg(cls, EditorClassOf<TAnalyticDateFieldsProperty>, "DateFields");
        reg(&TSubAnalyticOptions::staticMetaObject, EditorClassOf<TSubAnalyticItemsProperty>, "SubItems");
        reg(&TSubAnalyticItem::staticMetaObject, EditorClassOf<TSubAnalyticProperty>, "AnalyticID");
        reg(&TTaskFilterTreeView::staticMetaObject, EditorClassOf<TFilterTreeViewItemsProperty>, "Items");
        reg(&TTaskRunning::staticMetaObject, EditorClassOf<TRunConditionProperty>, "RunEnabled");
        // RunVisible is bound only if the class really has that property, while RunEnabled is
        // bound without a test.
        if (GetPropTypeInfo(&TTaskRunning::staticMetaObject, QStringLiteral("RunVisible")).isValid())
            reg(&TTaskRunning::staticMetaObject, EditorClassOf<TRunConditionProperty>, "RunVisible");
        for (const QMetaObject *cls : {&TReportTreeItem::staticMetaObject, &TBaseAnalytic::staticMetaObject,
                                       &TExcelTreeItem::staticMetaObject, &TFilterTreeItem::staticMetaObject})
            reg(cls, EditorClassOf<TRunConditionProperty>, "Condition");
        reg(&TGroupingAnalytic::staticMetaObject, EditorClassOf<TGroupingItemsProperty>, "GroupingItems");
        reg(&TTaskDBInspector::staticMetaObject, EditorClassOf<TDBInspectorItemsProperty>, "BaseItems");
        reg(&TProgressOptionsEh::staticMetaObject, EditorClassOf<TNumberFieldProgressProperty>, "ColorField");
        reg(&TProgressOptionsEh::staticMetaObject, EditorClassOf<TNumberFieldProgressProperty>, "MaxField");
        reg(&TProgressOptionsEh::staticMetaObject, EditorClassOf<TStringFieldProgressProperty>, "TextField");
        reg(&TProgressGradientColor::staticMetaObject, EditorClassOf<TNumberFieldGradientProperty>, "StartColorField");
        reg(&TProgressGradientColor::staticMetaObject, EditorClassOf<TNumberFieldGradientProperty>, "StopColorField");
        reg(&TAnalyticDate::staticMetaObject, EditorClassOf<TAnalyticDateFieldProperty>, "Field");
        reg(&TTaskOpenDialog::staticMetaObject, EditorClassOf<TFiltersDialogProperty>, "Filter");
        reg(&TTaskSaveDialog::staticMetaObject, EditorClassOf<TFiltersDialogProperty>, "Filter");
        reg(&TExpOptions::staticMetaObject, EditorClassOf<TAliasListProperty>, "Host");
        // One editor serves the three columns because they accept the same column types. Adding a
        // field to the tree options that is read from the SQL means adding its name here or in one
        // of the lines below.
        for (const char *name : {"KeyFieldName", "ParentFieldName", "ValueFieldName"})
            reg(&TTreeOptions::staticMetaObject, EditorClassOf<TAllFieldFromSQLProperty>, name);
        reg(&TTreeOptions::staticMetaObject, EditorClassOf<TStrFieldFromSQLProperty>, "DisplayFieldName");
        reg(&TTreeOptions::staticMetaObject, EditorClassOf<TNumFieldFromSQLProperty>, "ImageFieldName");
        reg(&TTreeOptions::staticMetaObject, EditorClassOf<TNumFieldFromSQLProperty>, "ExpandFieldName");
    });
}

void RegisterTaskOptionCollectionEditors()
{
    // This flag is separate from the one in RegisterOptionEditors, so the two functions can run in
    // either order or alone. That is also why Host of the export options is bound in both.
    static bool done = false;
    RegisterClassEditorsOnce(done, [](TClassEditorReg reg) {
        reg(&TUpdateOptions::staticMetaObject, EditorClassOf<TUpdateURLProperty>, "URLItems");
        reg(&TSendingOptions::staticMetaObject, EditorClassOf<TSendURLProperty>, "URLItems");
        reg(&TLoadingOptions::staticMetaObject, EditorClassOf<TLoadingScriptsProperty>, "SQLScripts");
        reg(&TExpOptions::staticMetaObject, EditorClassOf<TAliasListProperty>, "Host");
    });
}

} // namespace kv
