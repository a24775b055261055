// Qt's own texts speak Russian once the program loads Qt's catalogues: the buttons of a message box
// and of a file dialog. Tried in a child process, so the other tests keep Qt's texts as they were.
#include "platform/ui/Dialogs.h"
#include "platform/ui/QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QCheckBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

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
    return 0;
}

} // namespace

TEST(QtTranslations, MessageBoxFileAndFontDialogTextsAreRussian)
{
    EXPECT_EXIT(std::exit(CheckTexts()), testing::ExitedWithCode(0), "");
}
