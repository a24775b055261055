// Qt's own texts speak Russian once the program loads Qt's catalogues: the buttons of a message box
// and of a file dialog, and the columns of a file dialog that Qt fills from the machine's locale. Tried in a child process, so the other tests keep Qt's texts as they were.
#include "platform/ui/Dialogs.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The program's file dialogs without a title of their own, over a folder holding a file of a type nobody knows:
// the window says what it does, every column (the type, the size, the time) in Russian; Esc closes it.
int CheckFileDialogs()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("данные.zzqq")));
    if (!file.open(QIODevice::WriteOnly) || file.write("abc") != 3)
        return 10;
    file.close();
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    int failed = 0;
    for (const bool save : {false, true}) {
        QStringList seen;
        QString title;
        QTimer::singleShot(0, [&] {
            QWidget *shown = QApplication::activeModalWidget();
            auto *dialog = qobject_cast<QFileDialog *>(shown);
            if (!dialog)
                return;
            title = dialog->windowTitle();
            // the details view, as a click on its button shows it
            if (auto *details = dialog->findChild<QToolButton *>(QStringLiteral("detailModeButton")))
                QTest::mouseClick(details, Qt::LeftButton);
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            for (int wait = 0; view && wait < 200 && seen.isEmpty(); ++wait) {
                QTest::qWait(10);
                const QAbstractItemModel *m = view->model();
                for (int row = 0; row < m->rowCount(view->rootIndex()); ++row) {
                    const QModelIndex name = m->index(row, 0, view->rootIndex());
                    if (name.data().toString() != QStringLiteral("данные.zzqq"))
                        continue;
                    for (int c = 1; c < m->columnCount(view->rootIndex()); ++c) {
                        seen << name.siblingAtColumn(c).data().toString();
                        // shown whole in its column
                        if (view->columnWidth(c) < view->header()->sectionSizeHint(c) ||
                            view->columnWidth(c) < static_cast<QAbstractItemView *>(view)->sizeHintForColumn(c))
                            seen << QStringLiteral("cut column %1").arg(c);
                    }
                    for (int c = 0; c < m->columnCount(view->rootIndex()); ++c)
                        seen << m->headerData(c, Qt::Horizontal).toString();
                }
            }
            QTest::keyClick(view ? static_cast<QWidget *>(view) : shown, Qt::Key_Escape);
        });
        kv::TOpenDialog *dialog = save ? new kv::TSaveDialog(nullptr) : new kv::TOpenDialog(nullptr);
        dialog->SetInitialDir(dir.path());
        dialog->Execute();
        delete dialog;
        const QString want = save ? QStringLiteral("Сохранить файл") : QStringLiteral("Открыть файл");
        bool english = seen.isEmpty();
        for (const QString &text : seen)
            english = english || latin.match(text).hasMatch();
        if (title != want || english || !seen.join(u',').contains(QStringLiteral("байт"))) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(seen.join(u',')));
            failed = 11;
        }
    }
    return failed;
}

int CheckTexts()
{
    if (!kv::InstallQtTranslations())
        return 2;
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("t"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const QStringList want{QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")};
    const QStringList got{box.button(QMessageBox::Yes)->text().remove(u'&'), box.button(QMessageBox::No)->text().remove(u'&'),
                          box.button(QMessageBox::Cancel)->text().remove(u'&')};
    if (got != want) {
        std::fprintf(stderr, "%s\n", qPrintable(got.join(u',')));
        return 3;
    }
    QFileDialog dlg;
    kv::PrepareFileDialog(dlg);
    auto *buttons = dlg.findChild<QDialogButtonBox *>();
    if (!buttons || buttons->button(QDialogButtonBox::Cancel)->text().remove(u'&') != QStringLiteral("Отмена"))
        return 4;
    // the font dialog Qt draws itself: every caption, box title and button in the user's words
    QFontDialog font;
    font.setOption(QFontDialog::DontUseNativeDialog);
    QStringList english;
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    auto check = [&](const QString &text) {
        const QString shown = QString(text).remove(u'&');
        if (latin.match(shown).hasMatch())
            english << shown;
    };
    for (QLabel *l : font.findChildren<QLabel *>())
        if (!l->text().isEmpty() && !l->objectName().contains(QStringLiteral("sample"), Qt::CaseInsensitive))
            check(l->text());
    for (QGroupBox *g : font.findChildren<QGroupBox *>())
        check(g->title());
    for (QAbstractButton *b : font.findChildren<QAbstractButton *>())
        check(b->text());
    if (!english.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(english.join(u',')));
        return 5;
    }
    return CheckFileDialogs();
}

} // namespace

TEST(QtTranslations, MessageBoxFileAndFontDialogTextsAreRussian)
{
    EXPECT_EXIT(std::exit(CheckTexts()), testing::ExitedWithCode(0), "");
}
