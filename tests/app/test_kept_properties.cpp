// Stored values of the names a type's stored list carries but its class does not publish survive the task
// designer: a task whose objects carry every such name is opened in the designer, each object changed in the
// inspector and the task saved; every stored value is written back as it stood, in its place.
#include "tests/designer/TaskDesignerEnv.h"

#include "inspector/ClassInspector.h"
#include "platform/core/Published.h"
#include "platform/ui/Forms.h"
#include "runner/ControlWirings.h"
#include "runner/RunnerClasses.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QSet>

namespace kvtest {

using namespace kv;

namespace {

using KeptPropertiesAsUser = TaskDesignerTest;

// A value as the stored texts have it, for each name; nested elements and sets among them.
QString StoredValue(const QString &name)
{
    static const QHash<QString, QString> values{
        {QStringLiteral("Flat"), QStringLiteral("True")},
        {QStringLiteral("Ctl3D"), QStringLiteral("False")},
        {QStringLiteral("ParentCtl3D"), QStringLiteral("False")},
        {QStringLiteral("EnterAsTab"), QStringLiteral("False")},
        {QStringLiteral("MRUList"), QStringLiteral("\n\t\t<Active>True</Active>\n\t\t<Rows>7</Rows>\n\t")},
        {QStringLiteral("EditFormat"), QStringLiteral("dd.MM.yyyy HH:mm")},
        {QStringLiteral("CharUpperFirst"), QStringLiteral("True")},
        {QStringLiteral("Options"), QStringLiteral("dtoAutoExpand,dtoShowLines")},
        {QStringLiteral("DataSet"), QStringLiteral("Заказы")},
        {QStringLiteral("FooterItems"),
         QStringLiteral("\n\t\t<TColumnFooterItem>\n\t\t\t<ValueType>fvtSum</ValueType>\n\t\t</TColumnFooterItem>\n\t")},
        {QStringLiteral("ObjectID"), QStringLiteral("12")},
        {QStringLiteral("Anchors"), QStringLiteral("akLeft,akTop,akRight")},
        {QStringLiteral("TabStop"), QStringLiteral("False")},
        {QStringLiteral("Stype"), QStringLiteral("bsLowered")},
        {QStringLiteral("Enabled"), QStringLiteral("False")},
        {QStringLiteral("Color"), QStringLiteral("clInfoBk")},
    };
    return values.value(name, QStringLiteral("значение %1").arg(name));
}

// The names of the type's stored list that an object of its class does not publish, once each, in list order.
QStringList Unpublished(int type)
{
    TPanel owner(nullptr);
    QObject *object = CreateTaskObject(type, &owner);
    QStringList out;
    if (!object)
        return out;
    for (const QString &name : ObjectTypeInfo(type)->Class.Properties.split(u';', Qt::SkipEmptyParts))
        if (name != QLatin1String("????") && !GetPropInfo(object, name).IsValid() && !out.contains(name))
            out << name;
    return out;
}

QString Element(const QString &name) { return QStringLiteral("<%1>%2</%1>").arg(name, StoredValue(name)); }

} // namespace

TEST_P(KeptPropertiesAsUser, EveryListedNameKeepsItsStoredValueThroughTheDesigner)
{
    RegisterRunnerClasses();
    RegisterControlWirings();
    TTask task;
    task.LoadFromText(kv::LoadTaskScript(TaskID, Admin.get()));
    // a page control for the tab page, a module for the pop-up menu; the rest stand on the root, the tool bar or
    // the form of the demo task
    int nextId = task.Objects()->GetNextID();
    auto add = [&](int type, int parent, const QString &xml) {
        TTaskCollectionObject *row = task.Objects()->Add();
        row->SetID(nextId++);
        row->SetFK_ID(parent);
        row->SetType(TObjectType(type));
        row->SetCaption(ObjectTypeName(type));
        row->SetXML(xml);
        return row->ID();
    };
    const int pages = add(obtPageControl, 1, QString());
    const int module = add(obtModule, 0, QString());
    QHash<int, QStringList> kept; // object ID -> the names it carries
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        if (!info || !info->ClassBuilt || type == obtRoot)
            continue;
        const QStringList names = Unpublished(type);
        if (names.isEmpty())
            continue;
        int parent = 0;
        for (int candidate : {1, 20, 9, pages, module})
            if (CanPlaceObject(task.Objects()->FindByID(candidate)->TypeCode(), type)) {
                parent = candidate;
                break;
            }
        ASSERT_NE(parent, 0) << ObjectTypeName(type).toStdString();
        // the stored text: place and size, then every name the class does not publish, in the list's order
        QString xml = QStringLiteral("<%1>\n\t<Left>8</Left>\n\t<Top>8</Top>\n\t<Width>120</Width>\n\t<Height>40</Height>")
                          .arg(info->ClassName);
        for (const QString &name : names)
            xml += QStringLiteral("\n\t") + Element(name);
        xml += QStringLiteral("\n</%1>").arg(info->ClassName);
        kept.insert(add(type, parent, xml), names);
    }
    ASSERT_GE(kept.size(), 15);
    kv::SaveTaskScript(TaskID, task.SaveToText(false), false, Admin.get());
    Admin->Commit();

    TTaskDesignerDialog *d = Designer(TaskID);
    d->Show();
    // each object is changed through the inspector where it shows one, so that the designer writes it anew
    int changed = 0;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        if (!d->SelectObject(it.key()))
            continue; // the tree shows one top level at a time
        QApplication::processEvents();
        for (const char *path : {"Top", "Left", "Caption"}) {
            const int index = d->ClassInspector()->IndexOfPath(QString::fromLatin1(path));
            if (index >= 0 && d->ClassInspector()->SetValue(index, path == QByteArray("Caption") ? QStringLiteral("Новое") : QStringLiteral("16"))) {
                ++changed;
                break;
            }
        }
    }
    EXPECT_GE(changed, kept.size() / 2) << "the objects the inspector shows";
    d->Hide();
    ASSERT_TRUE(SaveWithComment(d, QStringLiteral("Сдвинуты объекты")));

    TTask saved;
    saved.LoadFromText(CurrentText());
    QStringList lost;
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
        const TTaskCollectionObject *row = saved.Objects()->FindByID(it.key());
        ASSERT_NE(row, nullptr);
        const QString xml = row->XML();
        qsizetype last = -1;
        for (const QString &name : it.value()) {
            const qsizetype at = xml.indexOf(Element(name));
            if (at < 0)
                lost << ObjectTypeName(row->TypeCode()) + u'.' + name;
            else
                EXPECT_GT(at, last) << "in its place: " << name.toStdString();
            last = std::max(last, at);
        }
    }
    EXPECT_TRUE(lost.isEmpty()) << lost.join(u' ').toStdString();
}

KV_DB_TEST_ENGINES(KeptPropertiesAsUser);

} // namespace kvtest
