// The program's host: its boxes are the program's own dialog with exactly the buttons asked for and
// the default button Enter presses; task objects reach the user only through it.
#include "app/ProgramHost.h"
#include "platform/ui/Forms.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

namespace {

struct Seen {
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString text;
};

// Presses the key in the next message box that opens and tells what the box showed.
void PressInNextBox(Qt::Key key, Seen &seen)
{
    QTimer::singleShot(0, [key, &seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.buttons = box->standardButtons();
        seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        seen.text = box->text();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(box, &release);
    });
}

TEST(ProgramHost, BoxesHaveTheirButtonsAndDefault)
{
    TProgramHost host(nullptr);
    struct Case {
        TBoxButtons buttons;
        int defaultButton;
        Qt::Key key;
        QMessageBox::StandardButtons shown;
        QMessageBox::StandardButton shownDefault;
        int answer;
    };
    const QMessageBox::StandardButtons yesNo = QMessageBox::Yes | QMessageBox::No;
    const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    const QMessageBox::StandardButtons yesNoCancel = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    const std::vector<Case> cases = {
        // deleting a record: Enter keeps it
        {TBoxButtons::YesNo, mrNo, Qt::Key_Return, yesNo, QMessageBox::No, mrNo},
        {TBoxButtons::YesNo, mrYes, Qt::Key_Return, yesNo, QMessageBox::Yes, mrYes},
        // the messages object's OK/Cancel stays OK/Cancel
        {TBoxButtons::OkCancel, mrOk, Qt::Key_Return, okCancel, QMessageBox::Ok, mrOk},
        {TBoxButtons::OkCancel, mrOk, Qt::Key_Escape, okCancel, QMessageBox::Ok, mrCancel},
        // a lookup insertion can be cancelled, and Cancel is its default
        {TBoxButtons::YesNoCancel, mrCancel, Qt::Key_Return, yesNoCancel, QMessageBox::Cancel, mrCancel},
        {TBoxButtons::YesNoCancel, mrCancel, Qt::Key_Escape, yesNoCancel, QMessageBox::Cancel, mrCancel},
        {TBoxButtons::Ok, mrOk, Qt::Key_Return, QMessageBox::Ok, QMessageBox::Ok, mrOk},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.buttons) * 100 + c.defaultButton * 10 + (c.key == Qt::Key_Escape));
        Seen seen;
        PressInNextBox(c.key, seen);
        EXPECT_EQ(HostMessageBox(&host, "Удалить", "Внимание", TBoxIcon::Question, c.buttons, c.defaultButton),
                  c.answer);
        EXPECT_EQ(seen.buttons, c.shown);
        EXPECT_EQ(seen.defaultButton, c.shownDefault);
        EXPECT_EQ(seen.text, "Удалить");
    }
}

TEST(ProgramHost, TheMessagesObjectAsksThroughItsHost)
{
    TProgramHost host(nullptr);
    TTask task(nullptr, &host);
    TTaskMessages messages(&task); // made for the task: the task's host
    EXPECT_EQ(messages.Host(), &host);
    EXPECT_EQ(HostOf(&messages), &host);
    TTask textOnly;
    TTaskMessages orphan(&textOnly);
    EXPECT_EQ(orphan.Host(), nullptr);
    // without a host a box cannot be lost silently: the text comes back as an error
    EXPECT_THROW(HostMessageBox(orphan.Host(), "x", "y", TBoxIcon::Question, TBoxButtons::YesNo), Exception);
}

} // namespace
