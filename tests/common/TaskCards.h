#pragma once
// A card form of a task as tests make and drive it: a button row, names typed key by key, the form that runs its
// modal loop now.
#include "controls/TaskForms.h"
#include "tests/common/TaskRows.h"

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTimer>

#include <functional>

namespace kvtest {

// A task button row's text at that place, firing the events given.
inline QString CardButton(const char *caption, int left, int top, const QString &events)
{
    return QStringLiteral("<TTaskButton>\n\t<Caption>%1</Caption>\n\t<Left>%2</Left>\n\t<Top>%3</Top>\n\t<Width>90</Width>\n"
                          "\t<Height>24</Height>\n%4</TTaskButton>")
        .arg(QString::fromUtf8(caption))
        .arg(left)
        .arg(top)
        .arg(events);
}

// The rows of a task whose grid shows what sql selects (with NAME) and whose "Карточка" opens the card of the
// current row: its NAME in an edit, "Закрыть" (CloseOK) and, where asked, "Отмена" (CloseCancel).
inline QString CardTaskRows(const QString &caption, const QString &sql, bool withCancel)
{
    const QString none = QStringLiteral("");
    QString rows =
        TaskRow(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n") + TaskEvent("etOpen", 2, "Open") + QStringLiteral("</TTaskRoot>"),
                caption) +
        TaskRow(2, 1, "obtDataSet",
                QStringLiteral("<TTaskDataSet>\n\t<SQLText>%1</SQLText>\n\t<Binds>\n\t</Binds>\n</TTaskDataSet>").arg(sql), caption) +
        TaskRow(3, 1, "obtButton", CardButton("Карточка", 10, 10, TaskEvent("etExecute", 10, "Create")), none) +
        TaskRow(4, 1, "obtDBGrid",
                QStringLiteral("<TTaskDBGrid>\n\t<Align>alBottom</Align>\n\t<Height>150</Height>\n\t<DataSetID>2</DataSetID>\n"
                               "</TTaskDBGrid>"),
                none) +
        TaskRow(10, 0, "obtForm",
                QStringLiteral("<TTaskForm>\n\t<Left>100</Left>\n\t<Top>100</Top>\n\t<Width>320</Width>\n\t<Height>140</Height>\n"
                               "</TTaskForm>"),
                QStringLiteral("Карточка")) +
        TaskRow(11, 10, "obtDBEdit",
                QStringLiteral("<TTaskDBEdit>\n\t<Left>10</Left>\n\t<Top>10</Top>\n\t<Width>200</Width>\n\t<DataSetID>2</DataSetID>\n"
                               "\t<DataField>NAME</DataField>\n</TTaskDBEdit>"),
                QStringLiteral("Наименование")) +
        TaskRow(12, 10, "obtButton", CardButton("Закрыть", 10, 60, TaskEvent("etExecute", 10, "CloseOK")), none);
    if (withCancel)
        rows += TaskRow(13, 10, "obtButton", CardButton("Отмена", 110, 60, TaskEvent("etExecute", 10, "CloseCancel")), none);
    return rows;
}

// Types the text into the widget as key presses (letters outside ASCII have no key code of their own).
inline void TypeChars(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The task form that runs its modal loop now, or null.
inline kv::TTaskForm *ModalTaskForm()
{
    auto *form = dynamic_cast<kv::TTaskForm *>(kv::TControl::FromWidget(QApplication::activeModalWidget()));
    return form && form->IsModal() && form->ModalResult() == 0 ? form : nullptr;
}

// Runs fn once, as soon as a task form runs its modal loop as the active window (looked for every 10 ms).
inline void OnModalTaskForm(const std::function<void(kv::TTaskForm *form)> &fn)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [fn, timer] {
        kv::TTaskForm *form = ModalTaskForm();
        if (!form || QApplication::activeModalWidget() != form->Widget())
            return;
        timer->stop();
        timer->deleteLater();
        fn(form);
    });
    timer->start();
}

} // namespace kvtest
