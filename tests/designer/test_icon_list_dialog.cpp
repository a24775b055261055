// The task's icon lists window as the designer person uses it: lists deleted and the line selected after,
// a list saved under the suggested name and loaded back, a damaged library refused without a new list,
// icons of the wrong size refused, the new-list dialog's checks.
#include "designer/IconListDialog.h"

#include "../common/ModalAnswers.h"
#include "../components/Sandbox.h"
#include "components/BaseControls.h"
#include "components/Remembering.h"
#include "components/SpeedButton.h"
#include "platform/core/Notifier.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/IconLists.h"
#include "taskmodel/Task.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

QString listDataPath(const char *name) { return QStringLiteral(KV_TEST_DATA_DIR "/") + QLatin1String(name); }

QStringList lines(TTaskImageListDialog *d)
{
    QStringList out;
    for (int i = 0; i < d->List->Items()->Count(); ++i)
        out << d->List->Items()->Get(i);
    return out;
}

// Opens the window on the task's lists, runs the steps inside it, closes it with OK.
void runWindow(TTask *task, const std::function<void(TTaskImageListDialog *)> &steps)
{
    // The checks of most tests sit inside the steps, so a window that never reached the watcher
    // would otherwise let a test pass without checking anything.
    bool ran = false;
    // The watcher must exist before Execute, because the steps run while Execute is still holding
    // the window open. A failed ASSERT inside the steps leaves only that lambda, so OK is still
    // clicked and Execute can return.
    kvtest::TShownWatcher<TTaskImageListDialog> watch([&](TTaskImageListDialog *d) {
        ran = true;
        steps(d);
        d->OKButton->Click();
    });
    TTaskImageListDialog dialog(nullptr);
    dialog.Execute(task->Options()->ImageListItems());
    EXPECT_TRUE(ran);
}

// Runs the actions' updates by hand, so that Enabled is read for the lists as they are now and not
// as some earlier update left it.
void updateAll(TTaskImageListDialog *d)
{
    for (TAction *a : {d->AddListAction, d->DeleteListAction, d->SaveListAction, d->OpenListAction, d->AddIconAction,
                       d->DeleteIconAction, d->ReplaceIconAction, d->SaveIconAction})
        a->Update();
}

} // namespace

// Remembered folders go to a private settings folder.
class IconListDialog : public kv::test::SettingsSandbox {};

TEST_F(IconListDialog, DeletingListsSelectsTheLineThatTookTheirPlace)
{
    TTask task;
    TImageListItems *lists = task.Options()->ImageListItems();
    // The only list with an icon stands in the middle, so the deletions below meet a last line, a
    // first line and finally a sole line, both with and without the question about icons.
    lists->AddList(QStringLiteral("Пустой"), 16, 16);
    ASSERT_TRUE(lists->AddList(QStringLiteral("С иконкой"), 16, 16)->AddIconFile(listDataPath("red16.ico"), -1));
    lists->AddList(QStringLiteral("Последний"), 24, 16);
    kvtest::TMessageBoxAnswerer boxes;
    runWindow(&task, [&](TTaskImageListDialog *d) {
        EXPECT_EQ(lines(d), (QStringList{"1 - (16x16) Пустой", "2 - (16x16) С иконкой", "3 - (24x16) Последний"}));
        EXPECT_EQ(d->CurrentList(), lists->GetItem(0));
        // the last line goes: the line before it is selected; a list without icons goes unasked
        d->List->SetItemIndex(2);
        d->SelectList();
        d->DeleteList();
        EXPECT_TRUE(boxes.Boxes.empty());
        EXPECT_EQ(d->List->ItemIndex(), 1);
        EXPECT_EQ(d->CurrentList()->Name(), QStringLiteral("С иконкой"));
        EXPECT_EQ(d->ItemListView->ItemCount(), 1);
        EXPECT_EQ(d->ItemListView->Items(0)->Caption(), QStringLiteral("<0>"));
        // a list with icons asks first; No keeps it
        boxes.Answer = [](const QString &) { return IDNO; };
        d->DeleteList();
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("В списке находятся иконки, удалить список с иконками"));
        // Three lists less the one deleted above. The count comes from the task's own collection
        // while the window is still open, so a deletion reaches the task before OK is clicked.
        EXPECT_EQ(lists->Count(), 2);
        boxes.Answer = [](const QString &) { return IDYES; };
        d->List->SetItemIndex(0);
        d->SelectList();
        d->DeleteList(); // the first line goes: the line that took its place is selected
        // The line is now the first but still reads 2: the number belongs to the list and does not
        // follow its position in the window.
        EXPECT_EQ(lines(d), QStringList{"2 - (16x16) С иконкой"});
        EXPECT_EQ(d->CurrentList()->Name(), QStringLiteral("С иконкой"));
        // This list has an icon, so the question comes up again and the Yes answer set above still
        // applies. With no line left, the current list is null and the icon view is empty.
        d->DeleteList();
        EXPECT_TRUE(lines(d).isEmpty());
        EXPECT_EQ(d->CurrentList(), nullptr);
        EXPECT_EQ(d->ItemListView->ItemCount(), 0);
        // Without a current list, the actions that work on a list or its icons must be off, while
        // adding and opening a list stay available.
        updateAll(d);
        for (TAction *a : {d->DeleteListAction, d->SaveListAction, d->AddIconAction, d->DeleteIconAction,
                           d->ReplaceIconAction, d->SaveIconAction})
            EXPECT_FALSE(a->Enabled()) << a->Name().toStdString();
        EXPECT_TRUE(d->AddListAction->Enabled());
        EXPECT_TRUE(d->OpenListAction->Enabled());
    });
    EXPECT_EQ(lists->Count(), 0);
}

TEST_F(IconListDialog, ListsGoToLibraryFilesAndComeBackWhole)
{
    QTemporaryDir dir;
    TTask task;
    TImageListItems *lists = task.Options()->ImageListItems();
    TImageListItem *arrows = lists->AddList(QStringLiteral("Стрелки"), 24, 16);
    const QString saved = dir.filePath(QStringLiteral("стрелки.ikvn"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.ikvn"));
    {
        // The inner block ends the life of the file object, whose destructor closes the file, so
        // the cut-short text is on disk before the window loads it.
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<TImageListItem>\n\t<Width>16</Width>\n");
    }
    runWindow(&task, [&](TTaskImageListDialog *d) {
        {
            // Each answerer lives in its own block, so every file dialog in this test gets just
            // the answer meant for it.
            kvtest::TFileDialogAnswerer files(saved);
            QString proposed; // read before the answer (the newer watcher sees the dialog first)
            kvtest::TShownWatcher<QFileDialog> look(
                [&proposed](QFileDialog *f) { proposed = QFileInfo(f->selectedFiles().value(0)).fileName(); });
            d->SaveList();
            // The list is 24 wide and 16 high, so the file name reads 16x24, while the window's
            // lines put the width first.
            EXPECT_EQ(proposed, QStringLiteral("(16x24) Стрелки.ikvn")); // height first
            EXPECT_TRUE(files.Seen.Saving);
        }
        EXPECT_TRUE(QFile::exists(saved));
        {
            // a damaged library adds no list; the folder of the last file is offered next
            kvtest::TFileDialogAnswerer files(damaged);
            // The error leaves LoadList as an exception, which has to be caught here for the
            // remaining steps to run.
            EXPECT_THROW(d->LoadList(), EFileError);
            // Both sides are made canonical because the temporary folder may be reached through a
            // symbolic link, and then the plain paths would differ.
            EXPECT_EQ(QDir(files.Seen.Directory).canonicalPath(), QDir(dir.path()).canonicalPath());
        }
        EXPECT_EQ(lists->Count(), 1);
        {
            kvtest::TFileDialogAnswerer files(listDataPath("icons.ikvn"));
            d->LoadList();
        }
        EXPECT_EQ(lists->Count(), 2);
        // The new line is number 2, right after the first list: the refused library used up no
        // number. Size and name come from the file.
        EXPECT_EQ(lines(d).last(), QStringLiteral("2 - (16x16) Значки & <стрелки>"));
        EXPECT_EQ(d->List->ItemIndex(), 1);
        EXPECT_EQ(d->ItemListView->ItemCount(), 2);
    });
    // The two loaded icons went into the new list, not into the one that was selected when the
    // load began.
    EXPECT_EQ(arrows->ImageItems()->Count(), 0);
}

TEST_F(IconListDialog, IconsOfAnotherSizeAreRefused)
{
    TTask task;
    TImageListItem *big = task.Options()->ImageListItems()->AddList(QStringLiteral("Большие"), 24, 24);
    QStringList messages;
    // The notifier is replaced for the whole program, so the earlier one is kept and put back
    // below; this lambda refers to a local list that is gone once the test ends.
    const NotifierFn previous = SetNotifier([&messages](NotifyKind, const QString &, const QString &text) {
        messages << text;
        return true;
    });
    runWindow(&task, [&](TTaskImageListDialog *d) {
        kvtest::TFileDialogAnswerer files(listDataPath("red16.ico"));
        d->LoadIcon(-1);
    });
    SetNotifier(previous);
    // Both sides of the icon are wrong, 16 against 24, yet exactly one message is expected, the
    // one about the height.
    EXPECT_EQ(messages, QStringList{QStringLiteral("Высота загружаемой иконки (16) отличается от указанной в настройках списка (24)")});
    EXPECT_EQ(big->ImageItems()->Count(), 0);

    TImageListItem *small = task.Options()->ImageListItems()->AddList(QStringLiteral("Малые"), 16, 16);
    runWindow(&task, [&](TTaskImageListDialog *d) {
        // The window opens on the first list, the 24x24 one, which would refuse these icons, so
        // the second line is selected first.
        d->List->SetItemIndex(1);
        d->SelectList();
        {
            kvtest::TFileDialogAnswerer files(listDataPath("red16.ico"));
            d->LoadIcon(-1);
        }
        {
            kvtest::TFileDialogAnswerer files(listDataPath("blue16.ico"));
            d->LoadIcon(-1);
        }
        EXPECT_EQ(d->ItemListView->ItemCount(), 2);
        // replacing keeps the position; the first icon is selected afterwards
        d->ItemListView->SetSelected(d->ItemListView->Items(1));
        {
            kvtest::TFileDialogAnswerer files(listDataPath("red16.ico"));
            // The selected position, 1, is passed where -1 above meant adding an icon.
            d->LoadIcon(d->SelectedIcon());
        }
        EXPECT_EQ(d->SelectedIcon(), 0);
    });
    ASSERT_EQ(small->ImageItems()->Count(), 2);
    // Before the replacement the data were red and blue. Equal data with a count of 2 show that
    // position 1 was overwritten: adding would give three icons, and replacing position 0 would
    // leave the two different.
    EXPECT_EQ(small->ImageItems()->GetItem(0)->Data(), small->ImageItems()->GetItem(1)->Data());
}

TEST_F(IconListDialog, NewListDialogChecksNameAndSize)
{
    // A null message marks the input that must be accepted. The refused sizes, 2 and 101, lie just
    // outside the allowed range of 3 to 100.
    struct Case {
        const char *name, *width, *height, *message;
    } cases[] = {
        {"", "16", "16", "Введите данные"},
        {"Имя", "2", "16", "Не верно указана ширина, разрешено от 3 до 100"},
        {"Имя", "16", "101", "Не верно указана высота, разрешено от 3 до 100"},
        {"Имя", "20", "30", nullptr},
    };
    for (const Case &c : cases) {
        // A new task for each case, so the count starts from 0 and the accepted list gets number
        // 1.
        TTask task;
        kvtest::TMessageBoxAnswerer boxes;
        // QPointer becomes null when the dialog is destroyed, so the delayed click below cannot
        // reach a window that is already gone.
        QPointer<TAddImageListDialog> shown;
        // refused: the window stays after the message, and the person cancels it
        boxes.Answer = [&shown](const QString &) {
            // The answer is given while the message is still being handled, so Cancel is put off
            // to the event loop. Without that click the refused dialog would stay open and AddList
            // would not return.
            QTimer::singleShot(0, [&shown] {
                if (shown)
                    shown->CancelButton->Click();
            });
            return IDOK;
        };
        kvtest::TShownWatcher<TAddImageListDialog> fill([&](TAddImageListDialog *d) {
            // Stored before OK is clicked, because a refusal calls the answer above from within
            // that click.
            shown = d;
            d->EditName->SetText(QString::fromUtf8(c.name));
            d->EditWidth->SetText(QString::fromUtf8(c.width));
            d->EditHeight->SetText(QString::fromUtf8(c.height));
            d->OKButton->Click();
        });
        runWindow(&task, [](TTaskImageListDialog *d) { d->AddList(); });
        if (c.message) {
            ASSERT_EQ(boxes.Boxes.size(), 1u) << c.message;
            EXPECT_EQ(boxes.Boxes[0].text, QString::fromUtf8(c.message));
            EXPECT_EQ(task.Options()->ImageListItems()->Count(), 0);
        } else {
            EXPECT_TRUE(boxes.Boxes.empty());
            ASSERT_EQ(task.Options()->ImageListItems()->Count(), 1);
            // Width and height differ in this case, so swapping them would show in the caption.
            EXPECT_EQ(task.Options()->ImageListItems()->GetItem(0)->GetCaption(), QStringLiteral("1 - (20x30) Имя"));
        }
    }
}
