#pragma once
// The task-specific editors' tests: the demo task "Заказы" read from the demo domain file, open in the
// designer's place (the fixture's inspector carries it, as the designer's does), the designer's editor registrations made, and live objects of its rows.
#include "InspectorEnv.h"

#include "../common/ModalAnswers.h"
#include "inspector/TaskEditorRegistry.h"
#include "inspector/TaskEditors.h"
#include "components/BaseForms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QFile>
#include <QMap>
#include <QList>
#include <QListWidget>
#include <QPair>

namespace kvtest {

using namespace kv;

// The task text of a demo task as a demo domain file (under demo/) carries it.
inline QString DemoTaskText(const QString &name, const QString &domainFile = QStringLiteral("demo.dkvn"))
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/demo/") + domainFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString all = QString::fromUtf8(file.readAll());
    const qsizetype at = all.indexOf(QStringLiteral("LIST_NAME[%1]NAME_LIST").arg(name));
    const QString open = QStringLiteral("LIST_XML[");
    const qsizetype begin = all.indexOf(open, at) + open.size();
    const qsizetype end = all.indexOf(QStringLiteral("]XML_LIST"), begin);
    return at < 0 ? QString() : all.mid(begin, end - begin);
}
// Every demo task that shows a form, each with the demo domain file that carries it.
inline QList<QPair<QString, QString>> DemoTasksWithForms()
{
    return {
        {QStringLiteral("demo.dkvn"), QStringLiteral("Города")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Состояния заказов")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Клиенты")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Заказы")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Строки заказов")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Панели и формы")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Модальная форма")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Настройка полей")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Заказы клиента")},
        {QStringLiteral("demo.dkvn"), QStringLiteral("Клиенты и их заказы")},
        {QStringLiteral("features.dkvn"), QStringLiteral("Миллион строк")},
        {QStringLiteral("features.dkvn"), QStringLiteral("Карточка клиента")},
        {QStringLiteral("features.dkvn"), QStringLiteral("Действия и редакторы")},
        {QStringLiteral("features.dkvn"), QStringLiteral("Выгрузка в Excel")},
        {QStringLiteral("features.dkvn"), QStringLiteral("Кнопки и файлы")},
        {QStringLiteral("features.dkvn"), QStringLiteral("Аналитика заказов")},
    };
}

class TaskEditorsTest : public InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        RegisterTaskEditors();
        RegisterDomainEditors();
        RegisterTaskOptionsEditors();
        Task = Create<TTask>(nullptr);
        Task->LoadFromText(DemoTaskText(QStringLiteral("Заказы")));
        ASSERT_GT(Task->Objects()->Count(), 10);
        Inspector->SetTask(Task);
    }
    void TearDown() override
    {
        Inspector->Load(nullptr);
        Inspector->SetTask(nullptr);
        Free(Task);
        InspectorTest::TearDown();
    }
    // The live object of a row of the task, placed on the inspector's form.
    QObject *Live(int id, TForm *form = nullptr)
    {
        form = form ? form : Form;
        QObject *o = CreateTaskObject(form, form, Task->Objects()->FindByID(id), TTaskEventSink(), Task);
        EXPECT_NE(o, nullptr) << id;
        return o;
    }
    TMPropertyEditor *EditorAt(const QString &path) { return Inspector->GetItem(Row(path))->Editor.get(); }
    QStringList ValuesAt(const QString &path)
    {
        TMPropertyEditor *e = EditorAt(path);
        e->GetValues();
        QStringList all;
        for (int i = 0; i < e->Values->Count(); ++i)
            all << e->Values->Get(i);
        return all;
    }
    // Picks an entry of the row's drop-down as the user does: Alt+Down, the entry, Enter.
    void Pick(const QString &path, const QString &text) { PickIn(Inspector, path, text); }
    static void PickIn(TClassInspector *inspector, const QString &path, const QString &text)
    {
        inspector->SetItemIndex(inspector->IndexOfPath(path));
        KeyTo(inspector->Memo(), Qt::Key_Down, Qt::AltModifier);
        TListBoxForm *list = inspector->ListForm();
        ASSERT_TRUE(list && list->isVisible()) << path.toStdString();
        const auto found = list->ListBox->findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        list->ListBox->setCurrentItem(found.first());
        KeyTo(list->ListBox, Qt::Key_Return);
    }

    // Opens a task of a demo file in place of "Заказы".
    void OpenTask(const QString &name, const QString &fileName)
    {
        Inspector->SetTask(nullptr);
        Free(Task);
        Task = Create<TTask>(nullptr);
        Task->LoadFromText(DemoTaskText(name, fileName));
        Inspector->SetTask(Task);
    }
    // Runs the trigger (a "..." click) answering each dialog shown by the handler of its name; returns the
    // names of the dialogs in the order shown. A dialog without a handler is cancelled.
    QStringList WithDialogs(const std::function<void()> &trigger,
                            const QMap<QString, std::function<void(TMDialog *)>> &handlers)
    {
        QStringList shown;
        TShownWatcher<TMDialog> answer([&](TMDialog *d) {
            shown << d->Name();
            if (const auto fn = handlers.value(d->Name()))
                fn(d);
            else if (d->CancelButton)
                d->CancelButton->Click();
        });
        trigger();
        return shown;
    }
    // The "..." of a row of an inspector.
    static void EditRow(TClassInspector *inspector, const QString &path)
    {
        inspector->SetItemIndex(inspector->IndexOfPath(path));
        inspector->EditBtnClick();
    }

    TTask *Task = nullptr;
};

} // namespace kvtest
