/*
 * Edits the value to be given to one property of a task object, either taken from another object
 * of the task or entered by hand. LoadMeanings makes a live target, resolves the property path and
 * builds the upper part; BuildValueEditor then puts an editor fitting the property's kind below
 * it. Handlers write straight into the TPropMeanings passed in and report through Changed. While
 * code sets the upper controls, m_loading mutes their handlers. BuildValueEditor must run again
 * after the meaning type changes, as the editor depends on it.
 */
#include "designer/PropMeanings.h"

#include "components/BaseControls.h"
#include "components/CheckGroupBox.h"
#include "components/ControlBuilders.h"
#include "components/SmallPieces.h"
#include "components/SpeedButton.h"
#include "components/TreeViews.h"
#include "controls/TaskForms.h"
#include "designer/ConditionFrames.h"
#include "foundation/PropPaths.h"
#include "inspector/TaskEditors.h"
#include "platform/core/Colors.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QMetaEnum>

namespace kv {


// The result serves as label and, for an enumeration, as the stored name of the value as well;
// names other than false and true come back as they are.
QString GetEnumCaption(const QString &elementName)
{
    if (elementName == QLatin1String("false"))
        return QStringLiteral("%1 (%2)").arg(elementName, QStringLiteral("Выключить"));
    if (elementName == QLatin1String("true"))
        return QStringLiteral("%1 (%2)").arg(elementName, QStringLiteral("Включить"));
    return elementName;
}

namespace {
// Stands at index 0 of ValueComboBox, so an index of 0 or below means no value is chosen.
const QString kNoEntry = QStringLiteral("(None)");

// Undoes the "name - label" form FillValueList writes: "PRICE - Unit price" gives "PRICE". The cut
// is at the first dash with blanks around it, so a label may contain further ones.
QString BeforeDash(const QString &entry)
{
    const qsizetype at = entry.indexOf(QLatin1String(" - "));
    return at < 0 ? entry : entry.left(at);
}
// The elements of an enumeration (Booleans as false and true), lowest value first: (value, name).
QList<QPair<int, QString>> EnumElements(const TPropInfo &prop)
{
    QList<QPair<int, QString>> all;
    if (prop.IsBoolean())
        return {{0, QStringLiteral("false")}, {1, QStringLiteral("true")}};
    const QMetaEnum e = prop.Enumerator();
    for (int i = 0; i < e.keyCount(); ++i)
        all.append({e.value(i), QString::fromLatin1(e.key(i))});
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return all;
}
// The members of a set type: (bit number, name), lowest first.
QList<QPair<int, QString>> SetMembers(const TPropInfo &prop)
{
    QList<QPair<int, QString>> all;
    const QMetaEnum e = prop.Enumerator();
    for (int i = 0; i < e.keyCount(); ++i) {
        const quint32 v = quint32(e.value(i));
        // Keeps single bits: 4 & 3 is 0 and passes, 6 & 5 is 4 and is skipped as a combination.
        // Zero needs its own test, since it would pass the bit test.
        if (v == 0 || (v & (v - 1)) != 0)
            continue; // only single members
        // The position of the lone bit, so 8 becomes 3; the set editor stores these bit numbers,
        // not the masks.
        all.append({int(qCountTrailingZeroBits(v)), QString::fromLatin1(e.key(i))});
    }
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return all;
}
} // namespace

TPropMeaningFrame::TPropMeaningFrame(TComponent *owner) : TMFrame(owner) {}

bool TPropMeaningFrame::IsSet() const { return m_prop && m_prop.Kind() == tkSet; }

void TPropMeaningFrame::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Call it with Task set, as the target object and the object list are made with it. The frame
// keeps the meanings pointer and writes through it from its handlers, so that object must outlive
// their use. When the path leads to no property, the value area is left blank.
void TPropMeaningFrame::LoadMeanings(TTaskCollectionObject *row, const QString &path, TPropMeanings *meanings)
{
    m_meanings = meanings;
    m_target = CreateTaskObject(this, nullptr, row, TTaskEventSink(), Task);
    if (m_target)
        m_prop = FindPropPath(m_target, path, &m_instance, &m_name);
    // From here until the controls are filled, the handlers below return at once, so setting up
    // does not overwrite the stored meaning.
    m_loading = true;

    TopPanel = SetupControl(new TFlatPanel(this), QStringLiteral("TopPanel"), this, alTop);
    TopPanel->SetHeight(70);
    TypeGroup = SetupControl(new TRadioGroup(this), QStringLiteral("TypeGroup"), TopPanel, alLeft);
    TypeGroup->SetWidth(100);
    TypeGroup->SetCaption(QStringLiteral("Данные"));
    TypeGroup->Items()->Add(QStringLiteral("Объекта"));
    TypeGroup->Items()->Add(QStringLiteral("Введенные"));
    ObjectGroupBox = SetupControl(new TGroupBox(this), QStringLiteral("ObjectGroupBox"), TopPanel, alClient);
    ObjectGroupBox->SetCaption(QStringLiteral("Объект"));
    ObjectComboBox = SetupControl(new TObjectComboBox(this), QStringLiteral("ObjectComboBox"), ObjectGroupBox, alNone);
    ObjectComboBox->SetTop(15);
    ObjectComboBox->SetLeft(5);
    ValueComboBox = SetupControl(new TComboBox(this), QStringLiteral("ValueComboBox"), ObjectGroupBox, alNone);
    ValueComboBox->SetTop(38);
    ValueComboBox->SetLeft(5);
    ValueComboBox->SetStyle(csDropDownList);
    ValueComboBox->Items()->Add(kNoEntry);
    ObjectGroupBox->OnResize = [this](QObject *) { SizeBoxes(); };

    // A set property can just take entered values: the choice is fixed to the second entry and
    // cannot be changed.
    if (IsSet()) {
        TypeGroup->SetItemIndex(1);
        TypeGroup->SetEnabled(false);
    } else {
        TypeGroup->SetItemIndex(meanings->MeaningType() == pmtObject ? 0 : 1);
        TypeGroup->OnClick = [this](QObject *) {
            if (m_loading)
                return;
            // The type goes into the meanings first, since the check and BuildValueEditor below
            // read it there. Entered values are dropped when the source becomes an object, so they
            // do not linger beside the object's id.
            ApplyMeaningType();
            if (m_meanings->MeaningType() == pmtObject && m_meanings->Values()->Count() > 0) {
                m_meanings->Values()->Clear();
                Changed();
            }
            BuildValueEditor();
        };
    }
    const bool set = IsSet();
    FillTaskObjectBox(
        ObjectComboBox, Task,
        [set](const TTaskCollectionObject *r) { return !set && ObjectTypeHas(r->TypeCode(), &TObjectTypeInfo::ValueSource); },
        meanings->ObjectID());
    const bool fromObject = meanings->MeaningType() == pmtObject && !set;
    ObjectComboBox->SetEnabled(fromObject);
    ValueComboBox->SetEnabled(fromObject);
    ObjectComboBox->OnChange = [this](QObject *) {
        if (m_loading)
            return;
        m_meanings->SetObjectID(SelectedObjectID(ObjectComboBox));
        FillValueList();
        Changed();
    };
    ValueComboBox->OnChange = [this](QObject *) {
        if (m_loading)
            return;
        // "(None)" names no value
        m_meanings->SetObjectName(ValueComboBox->ItemIndex() <= 0 ? QString() : BeforeDash(ValueComboBox->Text()));
        Changed();
    };
    if (!set) {
        FillValueList();
        m_loading = false;
    } else {
        // For a set the stored meaning is brought to the constant type now, which clears an object
        // reference and reports a change during loading already.
        m_loading = false;
        ApplyMeaningType();
    }
    BuildValueEditor();
    SizeBoxes();
}

void TPropMeaningFrame::SizeBoxes()
{
    if (!ObjectGroupBox || !ObjectComboBox || !ValueComboBox)
        return;
    // Leaves 5 pixels at both sides, as the boxes stand at Left 5: a group 200 wide gives boxes of
    // 190. The lower bound keeps a very narrow group from asking for a width below 20.
    const int width = std::max(20, ObjectGroupBox->Width() - 10);
    ObjectComboBox->SetWidth(width);
    ValueComboBox->SetWidth(width);
}

void TPropMeaningFrame::FillValueList()
{
    // The previous flag is restored at the end, since the call comes both from loading and from a
    // handler.
    const bool was = m_loading;
    m_loading = true;
    ValueComboBox->Items()->BeginUpdate();
    ValueComboBox->Items()->Clear();
    ValueComboBox->Items()->Add(kNoEntry);
    TTask *task = Task;
    TTaskCollectionObject *row = task ? task->Objects()->FindByID(m_meanings->ObjectID()) : nullptr;
    bool offersValues = false;
    if (row && ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::NamedMembers)) {
        // The member list is asked of a live object made from the row, which lasts for this block;
        // the entries are therefore added inside it.
        TLiveTaskObject live(row, task);
        if (auto *members = dynamic_cast<ITaskMembers *>(live.Object)) {
            offersValues = true;
            const bool stringProp = m_prop && IsStringKind(m_prop.Kind());
            // A colour is told apart from numbers, because its value is written as text: it is
            // offered string members, such as one holding clRed, and not integer ones.
            const bool color = m_prop && m_prop.IsColor();
            const bool numberProp = m_prop && !color &&
                                    (m_prop.Kind() == tkInteger || m_prop.Kind() == tkInt64 ||
                                     m_prop.Kind() == tkEnumeration || m_prop.Kind() == tkFloat);
            // members of the property's kind: numbers for numbers, texts for texts and colours
            for (const TTaskMember &m : members->BindMembers()) {
                const bool fits = ((m.Type == cftInteger || m.Type == cftFloat) && numberProp) ||
                                  (m.Type == cftString && (stringProp || color));
                if (fits && !m.Disabled)
                    ValueComboBox->Items()->Add(m.Label.isEmpty() ? m.Name : QStringLiteral("%1 - %2").arg(m.Name, m.Label));
            }
        } else {
            ShowObjectTypeError(row);
        }
    }
    ValueComboBox->Items()->EndUpdate();
    int select = 0;
    if (!m_meanings->ObjectName().isEmpty())
        for (int i = 1; i < ValueComboBox->Items()->Count() && select == 0; ++i)
            if (BeforeDash(ValueComboBox->Items()->Get(i)) == m_meanings->ObjectName())
                select = i;
    ValueComboBox->SetItemIndex(select);
    ValueComboBox->SetEnabled(m_meanings->MeaningType() == pmtObject && (!row || offersValues));
    m_loading = was;
}

// Carries the choice of TypeGroup into the meanings and clears what no longer applies: entered
// data drops the object's id and name, and an object without named members drops the name. Changed
// comes last, so the listener sees the finished state.
void TPropMeaningFrame::ApplyMeaningType()
{
    const bool was = m_loading;
    m_loading = true;
    m_meanings->SetMeaningType(TypeGroup->ItemIndex() == 1 ? pmtConstant : pmtObject);
    const bool fromObject = m_meanings->MeaningType() == pmtObject;
    ObjectComboBox->SetEnabled(fromObject);
    if (!fromObject) {
        ObjectComboBox->SetItemIndex(0);
        m_meanings->SetObjectID(0);
    }
    TTask *task = Task;
    const TTaskCollectionObject *row = task ? task->Objects()->FindByID(m_meanings->ObjectID()) : nullptr;
    const bool valuesOn = fromObject && (!row || ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::NamedMembers));
    ValueComboBox->SetEnabled(valuesOn);
    if (!valuesOn) {
        ValueComboBox->SetItemIndex(0);
        m_meanings->SetObjectName(QString());
    }
    m_loading = was;
    Changed();
}

QString TPropMeaningFrame::TargetText() const
{
    if (!m_prop || !m_instance)
        return QString();
    // Colours are handled ahead of the number kinds, so they come out as colour text rather than
    // as a plain number.
    if (m_prop.IsColor())
        return ColorToString(TColor(GetOrdProp(m_instance, m_prop)));
    if (m_prop.Kind() == tkFloat)
        return QString::number(GetPropValue(m_instance, m_prop, false).toDouble());
    if (m_prop.Kind() == tkInteger || m_prop.Kind() == tkInt64)
        return QString::number(GetOrdProp(m_instance, m_prop));
    return GetPropValue(m_instance, m_prop).toString();
}

// Keeps a single value for the property: the first item is overwritten, and a new one is added
// just when there is none. Sets, which hold several items, do not come through here.
void TPropMeaningFrame::SetValue(const QString &value, const QString &name)
{
    TMeaningItems *values = m_meanings->Values();
    if (values->Count() > 0) {
        values->GetItem(0)->SetValue(value);
        values->GetItem(0)->SetName(name);
    } else {
        values->AddItem(value, name);
    }
    Changed();
}

void TPropMeaningFrame::TakeColor(const QString &colorText)
{
    if (colorText.isEmpty() || !ColorGroup)
        return;
    TColor color = clNone;
    // Names such as clRed are tried first, then other notations; text that neither reads leaves
    // the stored value and the display untouched.
    if (!IdentToColor(colorText, color)) {
        try {
            color = StringToColor(colorText);
        } catch (const std::exception &) {
            return;
        }
    }
    m_marked = false;
    ColorGroup->Font()->SetColor(clWindowText);
    ColorShape->SetColor(color);
    ColorGroup->SetCaption(QStringLiteral("Цвет (%1)").arg(colorText));
    SetValue(colorText, colorText);
}

void TPropMeaningFrame::BuildValueEditor()
{
    if (CurrentFrame) {
        Free(CurrentFrame);
        CurrentFrame = nullptr;
    }
    // These controls belonged to the frame just freed, so the pointers are cleared; TakeColor
    // tests ColorGroup to learn whether a colour editor exists.
    ColorGroup = nullptr, ColorShape = nullptr, SetColorButton = nullptr, RevertColorButton = nullptr;
    EditGroup = nullptr, NumberEdit = nullptr, EnumerationGroup = nullptr, Memo = nullptr;
    ValueTypeGroup = nullptr, CheckGroupBox = nullptr;
    m_marked = false;
    CurrentFrame = SetupControl(new TMFrame(this), QStringLiteral("CurrentFrame"), this, alClient);
    CurrentFrame->Show();
    if (!m_prop || !m_instance)
        return;
    TMeaningItems *values = m_meanings->Values();
    const QString first = values->Count() > 0 ? values->GetItem(0)->Value() : QString();
    const TTypeKind kind = m_prop.Kind();

    if (m_meanings->MeaningType() == pmtObject) {
        // With an object as source there is nothing to enter; a colour property still gets the
        // list of names the data may hold.
        if (!m_prop.IsColor())
            return;
        auto *help = SetupControl(new TGroupBox(CurrentFrame), QStringLiteral("HelpGroup"), CurrentFrame, alClient);
        help->SetCaption(QStringLiteral("Список возможных вариантов цветов"));
        auto *text = SetupControl(new TLabel(CurrentFrame), QStringLiteral("MessageGroup"), help, alTop);
        text->SetAutoSize(false);
        text->SetHeight(50);
        text->SetWordWrap(true);
        text->SetCaption(QStringLiteral("В данных необходимо указывать имя цвета, как в списке, например: clRed. "
                                        "Цвет также можно указывать в формате RGB, например: 0x00D09E4A"));
        auto *list = SetupControl(new TListBox(CurrentFrame), QStringLiteral("ColorListBox"), help, alClient);
        list->Items()->AddStrings(ColorIdents());
        return;
    }

    // Tested before the kinds, so that a colour gets this editor whatever its kind is.
    if (m_prop.IsColor()) {
        ColorGroup = SetupControl(new TGroupBox(CurrentFrame), QStringLiteral("ColorGroup"), CurrentFrame, alTop);
        ColorGroup->SetHeight(40);
        auto *buttons = SetupControl(new TFlatPanel(CurrentFrame), QStringLiteral("ButtonPanel"), ColorGroup, alRight);
        buttons->SetWidth(70);
        SetColorButton = SetupControl(new TMSpeedButton(CurrentFrame), QStringLiteral("SetColorButton"), buttons, alNone);
        SetColorButton->SetBounds(5, 5, 30, 25);
        SetColorButton->SetImages(GetImageList(16));
        SetColorButton->SetImageIndex(112);
        SetColorButton->SetHint(QStringLiteral("Выбрать новый цвет"));
        SetColorButton->SetShowHint(true);
        RevertColorButton = SetupControl(new TMSpeedButton(CurrentFrame), QStringLiteral("RevertColorButton"), buttons, alNone);
        RevertColorButton->SetBounds(35, 5, 30, 25);
        RevertColorButton->SetImages(GetImageList(16));
        RevertColorButton->SetImageIndex(143);
        RevertColorButton->SetHint(QStringLiteral("Восстановить цвет по умолчанию"));
        RevertColorButton->SetShowHint(true);
        RevertColorButton->SetTag(1);
        ColorShape = SetupControl(new TFlatPanel(CurrentFrame), QStringLiteral("ColorShape"), ColorGroup, alClient);
        ColorShape->SetBorderWidth(5);
        ColorShape->SetParentBackground(false);
        SetColorButton->OnClick = [this](QObject *) {
            auto *dialog = new TColorDialog(CurrentFrame);
            dialog->SetColor(ColorShape->Color());
            if (dialog->Execute())
                TakeColor(ColorToString(dialog->Color()));
            Free(dialog);
        };
        RevertColorButton->OnClick = [this](QObject *) { TakeColor(TargetText()); };
        // With nothing stored, the object's present colour goes through TakeColor, which stores
        // it, so opening the editor already counts as a change.
        if (values->Count() == 0) {
            TakeColor(TargetText());
        } else {
            TColor color = clNone;
            bool fits = IdentToColor(first, color);
            if (!fits)
                try {
                    color = StringToColor(first);
                    fits = true;
                } catch (const std::exception &) {
                }
            ColorGroup->SetCaption(QStringLiteral("Цвет (%1)").arg(first));
            if (fits) {
                ColorShape->SetColor(color);
            } else {
                // The unreadable text stays stored and is shown in red until a valid colour is
                // chosen.
                m_marked = true;
                ColorGroup->Font()->SetColor(clRed);
            }
        }
        return;
    }

    if (kind == tkInteger || kind == tkInt64 || kind == tkFloat) {
        const bool whole = kind != tkFloat;
        EditGroup = SetupControl(new TGroupBox(CurrentFrame), QStringLiteral("EditGroup"), CurrentFrame, alTop);
        EditGroup->SetHeight(40);
        EditGroup->SetCaption(whole ? QStringLiteral("Целое число") : QStringLiteral("Дробное число"));
        NumberEdit = SetupControl(new TBaseEdit(CurrentFrame), QStringLiteral("Memo"), EditGroup, alTop);
        NumberEdit->SetType(whole ? TBaseEdit::intInt : TBaseEdit::intFloat);
        NumberEdit->SetMaxLength(whole ? 10 : 20);
        // Set before OnChange is attached, so showing the object's present number does not store
        // it; a value is written at the first edit.
        NumberEdit->SetText(values->Count() > 0 ? first : TargetText());
        NumberEdit->OnChange = [this](QObject *) { SetValue(NumberEdit->Text(), NumberEdit->Text()); };
        return;
    }

    if (kind == tkEnumeration) {
        EnumerationGroup = SetupControl(new TRadioGroup(CurrentFrame), QStringLiteral("EnumerationGroup"), CurrentFrame, alTop);
        const QList<QPair<int, QString>> elements = EnumElements(m_prop);
        for (const auto &[value, name] : elements)
            EnumerationGroup->Items()->AddObjectInt(GetEnumCaption(name), value);
        // Up to eight elements get 25 pixels each plus 10, so three make 85; longer lists fill the
        // frame.
        if (elements.size() < 9)
            EnumerationGroup->SetHeight(int(elements.size()) * 25 + 10);
        else
            EnumerationGroup->SetAlign(alClient);
        // The first element is preselected when nothing is stored. A stored number is matched
        // against the element values; one that matches none leaves no button chosen, and text that
        // is no number is marked red.
        int chosen = elements.isEmpty() ? -1 : 0;
        if (values->Count() > 0) {
            bool ok = false;
            const int stored = first.trimmed().toInt(&ok);
            chosen = -1;
            for (int i = 0; ok && i < elements.size(); ++i)
                if (elements[i].first == stored)
                    chosen = i;
            if (!ok) {
                m_marked = true;
                EnumerationGroup->Font()->SetColor(clRed);
                EnumerationGroup->SetCaption(QStringLiteral("Неверное значение <%1>").arg(first));
            }
        }
        EnumerationGroup->SetItemIndex(chosen);
        EnumerationGroup->OnClick = [this](QObject *) {
            const int i = EnumerationGroup->ItemIndex();
            if (i < 0)
                return;
            m_marked = false;
            EnumerationGroup->Font()->SetColor(clWindowText);
            EnumerationGroup->SetCaption(QString());
            // Stores the element's value, not its index, with its caption: choosing true on a
            // Boolean stores 1 as value and the text from GetEnumCaption as name.
            SetValue(QString::number(EnumerationGroup->Items()->ObjectInt(i)), EnumerationGroup->Items()->Get(i));
        };
        // The preselected element is stored straight away, in the same form as after a click;
        // otherwise the user would see a choice that is not stored.
        if (values->Count() == 0 && chosen >= 0)
            SetValue(QString::number(elements[chosen].first), GetEnumCaption(elements[chosen].second));
        return;
    }

    if (IsStringKind(kind)) {
        Memo = SetupControl(new TMemo(CurrentFrame), QStringLiteral("Memo"), CurrentFrame, alClient);
        // As with numbers, the text goes in before the handler, so display alone stores nothing.
        Memo->SetText(values->Count() > 0 ? first : TargetText());
        Memo->OnChange = [this](QObject *) { SetValue(Memo->Text(), Memo->Text()); };
        return;
    }

    if (kind == tkSet) {
        ValueTypeGroup = SetupControl(new TRadioGroup(CurrentFrame), QStringLiteral("ValueTypeGroup"), CurrentFrame, alTop);
        ValueTypeGroup->SetHeight(35);
        ValueTypeGroup->SetCaption(QStringLiteral("Значение"));
        ValueTypeGroup->SetColumns(2);
        ValueTypeGroup->Items()->Add(QStringLiteral("Присвоить"));
        ValueTypeGroup->Items()->Add(QStringLiteral("Отменить"));
        ValueTypeGroup->SetItemIndex(m_meanings->ValueType() == pvtDeduct ? 1 : 0);
        ValueTypeGroup->OnClick = [this](QObject *) {
            m_meanings->SetValueType(ValueTypeGroup->ItemIndex() == 1 ? pvtDeduct : pvtAssign);
            Changed();
        };
        CheckGroupBox = SetupControl(new TMCheckGroupBox(CurrentFrame), QStringLiteral("CheckGroupBox"), CurrentFrame, alClient);
        CheckGroupBox->SetSaveIni(false);
        CheckGroupBox->SetCaption(QString());
        // The target's present bits serve just for display: with 5, members 0 and 2 are
        // underlined, whether or not they are checked.
        const quint32 now = quint32(GetOrdProp(m_instance, m_prop));
        for (const auto &[bit, name] : SetMembers(m_prop)) {
            bool checked = false;
            // Each stored item holds one bit number as text, and the member is checked when one of
            // them matches.
            for (int i = 0; i < values->Count(); ++i)
                checked = checked || values->GetItem(i)->Value() == QString::number(bit);
            CheckGroupBox->AddCheckBox(bit, name, checked);
            if (now & (quint32(1) << bit)) {
                TCheckBox *box = CheckGroupBox->GetCheckBox(bit);
                box->Font()->SetStyle(box->Font()->Style() | ui::fsUnderline);
            }
        }
        // Attached after the boxes are filled, so the initial checks do not add items a second
        // time.
        CheckGroupBox->OnCheckEvent = [this](QObject *, int bit) {
            const QString text = QString::number(bit);
            TCheckBox *box = CheckGroupBox->GetCheckBox(bit);
            TMeaningItems *all = m_meanings->Values();
            if (box->Checked()) {
                all->AddItem(text, box->Caption());
            } else {
                // Runs from the end, because Delete moves the later items down and a forward loop
                // would skip one; doubles of the member go too.
                for (int i = all->Count() - 1; i >= 0; --i)
                    if (all->GetItem(i)->Value() == text)
                        all->Delete(i);
            }
            Changed();
        };
    }
}

} // namespace kv
