#pragma once
// Tests answer the program's own modal windows (message boxes, file dialogs, log-on forms) the way a
// user would: the window is really shown, read and clicked. Nothing in the program is replaced.
#include "ModalWatch.h"
#include "platform/ui/Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <vector>

namespace kvtest {

// Calls Fn on every widget of type W shown while the watcher lives, once its show is handled (the
// modal loop runs by then).
template <class W>
class TShownWatcher : public QObject {
public:
    explicit TShownWatcher(std::function<void(W *)> fn = {}) : Fn(std::move(fn)) { qApp->installEventFilter(this); }
    ~TShownWatcher() override { qApp->removeEventFilter(this); }
    std::function<void(W *)> Fn;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show)
            if (W *w = dynamic_cast<W *>(o); w && w->isWindow()) {
                QPointer<W> p(w);
                QTimer::singleShot(0, this, [this, p] {
                    if (p && p->isVisible() && Fn) {
                        p->setProperty(kAnsweredProperty, true);
                        Fn(p.data());
                        // an answer that left its window open (a refused OK, a button not found) hands it
                        // back to the watch, which names it instead of the test hanging on it
                        if (p)
                            p->setProperty(kAnsweredProperty, QVariant());
                    }
                });
            }
        return false;
    }
};

struct TBoxCall {
    QString text, caption;
    int flags = 0; // MB_* as the program asked: buttons, icon, default button
};

// Records every message box shown and presses the button Answer names (IDYES when unset; a box
// without that button gets its default one pressed, as Enter would).
class TMessageBoxAnswerer {
public:
    TMessageBoxAnswerer()
        : m_watch([this](QMessageBox *box) { Press(box); })
    {
    }
    std::vector<TBoxCall> Boxes;
    std::function<int(const QString &text)> Answer;

    static int FlagsOf(QMessageBox *box)
    {
        int flags = 0;
        const auto has = [box](QMessageBox::StandardButton b) { return box->button(b) != nullptr; };
        if (has(QMessageBox::Yes) && has(QMessageBox::No))
            flags = has(QMessageBox::Cancel) ? kv::MB_YESNOCANCEL : kv::MB_YESNO;
        else if (has(QMessageBox::Ok) && has(QMessageBox::Cancel))
            flags = kv::MB_OKCANCEL;
        switch (box->icon()) {
        case QMessageBox::Critical: flags |= kv::MB_ICONERROR; break;
        case QMessageBox::Question: flags |= kv::MB_ICONQUESTION; break;
        case QMessageBox::Warning: flags |= kv::MB_ICONWARNING; break;
        case QMessageBox::Information: flags |= kv::MB_ICONINFORMATION; break;
        default: break;
        }
        const QList<QAbstractButton *> buttons = box->buttons();
        std::vector<QAbstractButton *> ordered(buttons.begin(), buttons.end());
        std::sort(ordered.begin(), ordered.end(), [box](QAbstractButton *a, QAbstractButton *b) {
            return box->standardButton(a) < box->standardButton(b);
        });
        const int def = int(std::find(ordered.begin(), ordered.end(), box->defaultButton()) - ordered.begin());
        flags |= def == 1 ? kv::MB_DEFBUTTON2 : def == 2 ? kv::MB_DEFBUTTON3 : 0;
        return flags;
    }

private:
    void Press(QMessageBox *box)
    {
        Boxes.push_back({box->text(), box->windowTitle(), FlagsOf(box)});
        const int id = Answer ? Answer(box->text()) : kv::IDYES;
        QMessageBox::StandardButton wanted = QMessageBox::NoButton;
        switch (id) {
        case kv::IDOK: wanted = QMessageBox::Ok; break;
        case kv::IDCANCEL: wanted = QMessageBox::Cancel; break;
        case kv::IDYES: wanted = QMessageBox::Yes; break;
        case kv::IDNO: wanted = QMessageBox::No; break;
        default: break;
        }
        QAbstractButton *b = box->button(wanted);
        if (!b)
            b = box->defaultButton() ? static_cast<QAbstractButton *>(box->defaultButton()) : box->buttons().value(0);
        if (b)
            b->click();
        else
            box->reject();
    }
    TShownWatcher<QMessageBox> m_watch;
};

// The button of a dialog's OK and Cancel pair that the user's answer presses. A function of its own, not a `?:`
// at the call: UBSan's check of a virtual call made on a `?:` of two members reads the arm not taken (GCC warns).
template <class Dialog>
auto *AnswerButton(Dialog *d, bool ok)
{
    return ok ? d->OKButton : d->CancelButton;
}

// What a file dialog showed before the answer.
struct TFileDialogSeen {
    int Shown = 0;
    bool Saving = false;
    QStringList NameFilters;
    int FilterIndex = 0; // 1-based entry selected when it opened
    QString Directory;
};

// Answers the program's file dialogs as a user does: picks the filter entry (1-based; 0 keeps the
// one shown), types the name and confirms; an empty name cancels. A dialog that refuses the name
// (a file that must exist and does not) is cancelled after its warning is answered. Names in Then
// answer the dialogs that follow the first, one each, in order.
class TFileDialogAnswerer {
public:
    explicit TFileDialogAnswerer(QString file, int filter = 0)
        : File(std::move(file)), Filter(filter), m_watch([this](QFileDialog *d) { Answer(d); })
    {
    }
    QString File;
    int Filter;
    QStringList Then;
    TFileDialogSeen Seen;
    TMessageBoxAnswerer Boxes; // the dialog's own questions (overwrite, not found)

private:
    void Answer(QFileDialog *d)
    {
        ++Seen.Shown;
        const QString file = File;
        if (!Then.isEmpty())
            File = Then.takeFirst();
        Seen.Saving = d->acceptMode() == QFileDialog::AcceptSave;
        Seen.NameFilters = d->nameFilters();
        Seen.FilterIndex = int(Seen.NameFilters.indexOf(d->selectedNameFilter())) + 1;
        Seen.Directory = d->directory().absolutePath();
        if (file.isEmpty()) {
            d->reject();
            return;
        }
        if (Filter > 0)
            if (auto *combo = d->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
                combo->setCurrentIndex(Filter - 1);
                emit combo->activated(Filter - 1);
                emit combo->textActivated(combo->currentText());
            }
        d->selectFile(file);
        static_cast<QDialog *>(d)->accept(); // as the dialog's own button does
        if (d->isVisible())
            d->reject();
    }
    TShownWatcher<QFileDialog> m_watch;
};

} // namespace kvtest
