// Every class the registry knows loads into the inspector, every row has its editor, and one property of
// each kind edited through the inspector's own editor reaches the object and survives the task text.
#include "InspectorEnv.h"

#include "../common/ModalAnswers.h"
#include "foundation/Serializer.h"
#include "inspector/CollectionEditor.h"
#include "inspector/GenericEditors.h"
#include "inspector/StoredValues.h"
#include "inspector/TaskEditorRegistry.h"
#include "platform/core/Collection.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <typeinfo>

namespace kvtest {
namespace {

using namespace kv;

// The object's text after a trip through a task's stored text: written into a row, the task saved and read
// again, the row read into a fresh object of the same class.
QObject *ThroughTaskText(QObject *object, TComponent *owner)
{
    TTask *task = Create<TTask>(nullptr);
    TTaskCollectionObject *row = task->Objects()->Add();
    row->SetID(1);
    row->SetType(TObjectType(1));
    row->SetXML(WriteStoredText(object));
    const QString text = task->SaveToText(false);
    Free(task);
    TTask *again = Create<TTask>(nullptr);
    again->LoadFromText(text);
    QObject *copy = CreateObject(ClassName(object), owner);
    ReadStoredText(copy, again->Objects()->GetItem(0)->XML());
    Free(again);
    return copy;
}

QString TextAt(QObject *root, const QString &path)
{
    QObject *holder = nullptr;
    const TPropInfo prop = FindPropByPath(root, path, &holder);
    if (!prop.IsValid() || !holder)
        return QStringLiteral("<missing>");
    if (prop.IsCollection())
        return QString::number(qobject_cast<TCollection *>(GetObjectProp(holder, prop))->Count());
    if (prop.IsStrings()) {
        TStrings *lines = qobject_cast<TStrings *>(GetObjectProp(holder, prop));
        QStringList all;
        for (int i = 0; i < lines->Count(); ++i)
            all << lines->Get(i);
        return all.join(QLatin1Char('\n'));
    }
    return GetPropText(holder, prop);
}

bool StoredAndWritable(TMPropertyEditor *e)
{
    const TPropInfo p = e->GetPropInfo();
    return p.IsValid() && (p.IsWritable() || p.Kind() == tkClass) && p.IsStored(e->GetInstance()) &&
           p.Name() != QLatin1String("Name") && p.Name() != QLatin1String("TaskID");
}

enum Kind { kInteger, kFloat, kText, kEnum, kSet, kColor, kFont, kShortCut, kStrings, kNested, kCollection, kKinds };
const char *const kKindNames[] = {"integer", "float", "text", "enumeration", "set", "colour", "font", "short-cut",
                                  "string list", "nested object", "collection"};

Kind KindOf(TMPropertyEditor *e, int depth)
{
    if (depth > 0)
        return kNested;
    const std::type_info &t = typeid(*e);
    if (t == typeid(TMIntegerProperty))
        return kInteger;
    if (t == typeid(TMFloatProperty))
        return kFloat;
    if (t == typeid(TMStringProperty))
        return kText;
    if (t == typeid(TMEnumProperty) || t == typeid(TMBooleanProperty))
        return kEnum;
    if (t == typeid(TMSetProperty))
        return kSet;
    if (t == typeid(TMColorProperty))
        return kColor;
    if (t == typeid(TMFontProperty))
        return kFont;
    if (t == typeid(TMShortCutProperty))
        return kShortCut;
    if (t == typeid(TMStringsProperty))
        return kStrings;
    if (dynamic_cast<TMCollectionProperty *>(e))
        return kCollection;
    return kKinds;
}

class EveryClass : public InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        // the editors the designer's inspector has, whichever tests ran before in this process
        RegisterTaskEditors();
        RegisterDomainEditors();
        RegisterTaskOptionsEditors();
    }
    TPanel *Panel = nullptr;
    // Edits the row at index through its editor; the path whose text is compared afterwards, or empty when
    // the object would not take the value.
    QString EditRow(QObject *object, int index, Kind kind)
    {
        TMPropertyItem *item = Inspector->GetItem(index);
        TMPropertyEditor *e = item->Editor.get();
        const QString path = e->Path;
        const QString before = TextAt(object, path);
        QString expected;
        switch (kind) {
        case kInteger: {
            const QString text = QString::number(e->GetOrdValue() + 3);
            Inspector->SetItemIndex(index);
            Type(text);
            Key(Qt::Key_Return);
            expected = text;
            break;
        }
        case kFloat: {
            const QString text = FloatToStr(e->GetFloatValue() + 1.5);
            Inspector->SetItemIndex(index);
            Type(text);
            Key(Qt::Key_Return);
            expected = text;
            break;
        }
        case kText:
            Inspector->SetItemIndex(index);
            Type(QStringLiteral("Проверка <1>"));
            Key(Qt::Key_Return);
            expected = QStringLiteral("Проверка <1>");
            break;
        case kEnum:
        case kColor:
        case kShortCut: {
            // picked from the row's own drop-down list
            Inspector->SetItemIndex(index);
            e->GetValues();
            const QString current = e->GetValue();
            QString pick;
            for (int k = 0; k < e->Values->Count(); ++k)
                if (e->Values->Get(k) != current && e->Values->Get(k) != QLatin1String("(None)")) {
                    pick = e->Values->Get(k);
                    break;
                }
            if (pick.isEmpty())
                return QString();
            Key(Qt::Key_Down, Qt::AltModifier);
            TListBoxForm *list = Inspector->ListForm();
            if (!list || !list->isVisible())
                return QString();
            const QList<QListWidgetItem *> found = list->ListBox->findItems(pick, Qt::MatchExactly);
            if (found.isEmpty())
                return QString();
            list->ListBox->setCurrentItem(found.first());
            KeyTo(list->ListBox, Qt::Key_Return);
            QApplication::processEvents();
            expected = QString::number(GetOrdProp(e->GetInstance(), e->GetPropInfo()));
            if (kind == kEnum)
                expected = GetPropText(e->GetInstance(), e->GetPropInfo());
            if (e->GetValue() != pick)
                return QString();
            break;
        }
        case kSet: {
            Inspector->SetExpanded(index, true);
            const int element = index + 1;
            Inspector->SetItemIndex(element);
            const QString now = Inspector->GetValue(element);
            Key(Qt::Key_Down, Qt::AltModifier);
            TListBoxForm *list = Inspector->ListForm();
            if (!list || !list->isVisible())
                return QString();
            list->ListBox->setCurrentItem(list->ListBox->findItems(now == QLatin1String("True") ? QStringLiteral("False")
                                                                                                : QStringLiteral("True"),
                                                                   Qt::MatchExactly)
                                              .first());
            KeyTo(list->ListBox, Qt::Key_Return);
            QApplication::processEvents();
            expected = TextAt(object, path);
            break;
        }
        case kFont: {
            Inspector->SetExpanded(index, true);
            const int height = Row(path + QStringLiteral(".Height"));
            if (height < 0)
                return QString();
            Inspector->SetItemIndex(height);
            Type(QStringLiteral("-19"));
            Key(Qt::Key_Return);
            return TextAt(object, path + QStringLiteral(".Height")) == QLatin1String("-19") ? path + QStringLiteral(".Height")
                                                                                           : QString();
        }
        case kStrings: {
            TShownWatcher<TMDialog> answer([](TMDialog *d) {
                if (auto *memo = dynamic_cast<TMemo *>(d->FindComponent(QStringLiteral("Memo"))))
                    memo->SetText(QStringLiteral("первая\nвторая, с запятой"));
                d->OKButton->Click();
            });
            Inspector->SetItemIndex(index);
            Key(Qt::Key_Return); // Enter on a row with "..." opens its dialog
            expected = QStringLiteral("первая\nвторая, с запятой");
            break;
        }
        case kCollection: {
            TShownWatcher<TMDialog> answer([](TMDialog *d) {
                if (auto *add = dynamic_cast<TAction *>(d->FindComponent(QStringLiteral("AddAction"))))
                    add->Execute();
                // an item of default values writes nothing: the user fills one value of the new item
                auto *items = dynamic_cast<TClassInspector *>(d->FindComponent(QStringLiteral("ClassInspector")));
                for (int k = 0; items && k < items->Count(); ++k) {
                    TMPropertyEditor *ie = items->GetItem(k)->Editor.get();
                    if (!StoredAndWritable(ie))
                        continue;
                    if (typeid(*ie) == typeid(TMStringProperty) && items->SetValue(k, QStringLiteral("Элемент")))
                        break;
                    if (typeid(*ie) == typeid(TMIntegerProperty) && items->SetValue(k, QString::number(ie->GetOrdValue() + 5)))
                        break;
                }
                d->OKButton->Click();
                // a collection whose items have required values refuses one with only this value, as it tells
                // the user: the dialog is cancelled then, and another row of the kind is tried
                QPointer<TMDialog> open(d);
                QTimer::singleShot(0, [open] {
                    if (open && open->isVisible() && open->ModalResult() == 0 && open->CancelButton)
                        open->CancelButton->Click();
                });
            });
            Inspector->SetItemIndex(index);
            Key(Qt::Key_Return, Qt::ControlModifier);
            expected = QString::number(before.toInt() + 1);
            break;
        }
        case kNested: {
            Inspector->SetItemIndex(index);
            if (typeid(*e) == typeid(TMIntegerProperty)) {
                expected = QString::number(e->GetOrdValue() + 2);
            } else if (typeid(*e) == typeid(TMStringProperty)) {
                expected = QStringLiteral("вложенное");
            } else {
                return QString();
            }
            Type(expected);
            Key(Qt::Key_Return);
            break;
        }
        default: return QString();
        }
        const QString after = TextAt(object, path);
        if (after != expected || after == before)
            return QString();
        return path;
    }
};

TEST_F(EveryClass, LoadsResolvesEditorsAndKeepsEditsThroughTheTaskText)
{
    bool covered[kKinds] = {};
    int classes = 0;
    for (const TRegisteredClass &cls : RegisteredClasses()) {
        SCOPED_TRACE(cls.Name.toStdString());
        QObject *object = CreateObject(cls.Name, Form);
        ASSERT_TRUE(object);
        ++classes;
        Inspector->Load(object);
        // every row, nested ones too, has an editor that gives a value
        std::function<void(TMPropertyList *)> check = [&](TMPropertyList *list) {
            for (const auto &item : list->Items) {
                ASSERT_TRUE(item->Editor);
                EXPECT_NO_THROW(item->Editor->DisplayText()) << item->Editor->Path.toStdString();
                if (item->SubList)
                    check(item->SubList.get());
            }
        };
        if (Inspector->PropertyList())
            check(Inspector->PropertyList());
        // one row of each kind: a stored property that takes the edit
        bool done[kKinds] = {};
        // geometry follows alignment and auto-size, so Tag and Font are tried before the others of their kind
        const auto preferred = [&](int i) {
            const QString n = Inspector->GetName(i);
            return n == QLatin1String("Tag") || n == QLatin1String("Font");
        };
        std::vector<int> order;
        for (int i = 0; i < Inspector->Count(); ++i)
            if (preferred(i))
                order.push_back(i);
        for (int pass = 0; pass < Inspector->Count() + int(order.size()); ++pass) {
            const int i = pass < int(order.size()) ? order[size_t(pass)] : pass - int(order.size());
            const QString rowName = Inspector->GetName(i);
            if (Inspector->GetOffset(i) == 0 && (rowName == QLatin1String("Left") || rowName == QLatin1String("Top") ||
                                                  rowName == QLatin1String("Width") || rowName == QLatin1String("Height")))
                continue;
            if (i >= Inspector->Count())
                break;
            TMPropertyItem *item = Inspector->GetItem(i);
            const int depth = Inspector->GetOffset(i);
            TMPropertyEditor *e = item->Editor.get();
            Kind kind = KindOf(e, depth);
            if (depth == 0 && typeid(*e) == typeid(TMClassProperty) && item->SubList && !done[kNested]) {
                Inspector->SetExpanded(i, true);
                continue;
            }
            if (kind == kNested && (depth != 1 || !item->Owner->OwnerItem ||
                                    typeid(*item->Owner->OwnerItem->Editor) != typeid(TMClassProperty)))
                continue;
            if (kind == kKinds || done[kind] || !StoredAndWritable(e))
                continue;
            // ParentColor and ParentFont are left to the alignment of colour and font rules of the controls
            if (rowName.startsWith(QLatin1String("Parent")))
                continue;
            const QString path = EditRow(object, i, kind);
            if (path.isEmpty())
                continue;
            done[kind] = covered[kind] = true;
            // later edits may change what an earlier one stores (ParentColor after Color): each is read back at once
            QObject *copy = ThroughTaskText(object, Form);
            EXPECT_EQ(TextAt(copy, path).toStdString(), TextAt(object, path).toStdString()) << path.toStdString();
            FreeObject(copy);
        }
        // objects may answer a value with messages of their own; the inspector refuses nothing it offered
        for (const QString &m : Messages)
            EXPECT_FALSE(m.contains(QLatin1String("не подходит свойству"))) << m.toStdString();
        Messages.clear();
        Inspector->Load(nullptr);
        FreeObject(object);
    }
    EXPECT_GT(classes, 56);
    for (int k = 0; k < kKinds; ++k)
        EXPECT_TRUE(covered[k]) << kKindNames[k];
}

// A control told to take its colour or font from its parent keeps that choice in the task text, and the
// value it takes is not written beside it: a task opened later follows its parent again.
TEST_F(EveryClass, AParentSwitchSetInTheInspectorLeavesTheOwnValueOutOfTheText)
{
    struct TSwitch {
        const char *Parent, *Own;
    };
    const TSwitch switches[] = {{"ParentColor", "Color"}, {"ParentFont", "Font"}};
    Panel = new TPanel(Form);
    Panel->SetBounds(0, 0, 200, 100);
    Panel->SetColor(clTeal);
    int tried = 0;
    for (const TRegisteredClass &cls : RegisteredClasses()) {
        for (const TSwitch &sw : switches) {
            const QString parent = QString::fromLatin1(sw.Parent), own = QString::fromLatin1(sw.Own);
            SCOPED_TRACE((cls.Name + QLatin1Char(' ') + parent).toStdString());
            QObject *object = CreateObject(cls.Name, Form);
            ASSERT_TRUE(object);
            // on a panel of a colour of its own, as a control stands on a task's form
            auto *control = dynamic_cast<TControl *>(AsComponent(object));
            if (control && !dynamic_cast<TCustomForm *>(control))
                control->SetParent(Panel);
            Inspector->Load(object);
            const int row = Row(parent);
            const int ownRow = Row(own);
            if (row >= 0 && ownRow >= 0 && Inspector->GetItem(row)->Editor->GetPropInfo().IsWritable()) {
                ++tried;
                // the own value first, so that the switch has something to leave out
                if (own == QLatin1String("Color")) {
                    EXPECT_TRUE(Inspector->SetValue(ownRow, QStringLiteral("clYellow")));
                }
                EXPECT_TRUE(Inspector->SetValue(Row(parent), QStringLiteral("True")));
                // every other choice of the object's own made afterwards keeps the switch
                for (int i = 0; i < Inspector->Count(); ++i) {
                    TMPropertyEditor *e = Inspector->GetItem(i)->Editor.get();
                    const QString name = Inspector->GetName(i);
                    if (Inspector->GetOffset(i) != 0 || typeid(*e) != typeid(TMEnumProperty) || name == own ||
                        name.startsWith(QLatin1String("Parent")) || name == QLatin1String("Align") ||
                        name == QLatin1String("Visible") || !StoredAndWritable(e))
                        continue;
                    e->GetValues();
                    for (int k = 0; k < e->Values->Count(); ++k)
                        if (e->Values->Get(k) != e->GetValue()) {
                            Inspector->SetValue(i, e->Values->Get(k));
                            break;
                        }
                }
                EXPECT_EQ(TextAt(object, parent), QStringLiteral("True"));
                const QString text = WriteStoredText(object);
                // a property of the object itself, not one of a nested object of the same name
                EXPECT_FALSE(text.contains(QStringLiteral("\n\t<%1>").arg(own))) << text.toStdString();
            }
            Inspector->Load(nullptr);
            FreeObject(object);
        }
    }
    EXPECT_GT(tried, 20);
    Free(Panel);
}

} // namespace
} // namespace kvtest
