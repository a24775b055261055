#pragma once
// A user at the task designer: presses its save (or cancel) button once it is shown, answers the change
// comment dialog as told, and closes a window that stayed open (a refused save) unsaved, confirming
// through whatever Confirm queues for the next question.
#include "designer/ChangeCommentDialog.h"
#include "designer/SavedMeanwhileDialog.h"
#include "designer/TaskDesigner.h"
#include "components/BaseControls.h"
#include "components/SpeedButton.h"
#include "platform/ui/StdCtrls.h"
#include "tests/common/ModalAnswers.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace kvtest {

// The answer to the comment dialog: the text left in its memo (unchanged when empty), the check box, OK or
// Cancel; and what the user saw.
struct TCommentAnswer {
    QString Text;
    bool Keep = false;
    bool Ok = true;
    QString SeenTitle, SeenMemo, SeenCaption;
    int Shown = 0;
    int LeftOpen = 0; // times the window stayed open after the click
};

class TDesignerAnswerer {
public:
    // What the user does in the window before the click (select, edit, look).
    std::function<void(kv::TTaskDesignerDialog *)> Work;

    TDesignerAnswerer(TCommentAnswer &answer, bool save, std::function<void()> confirm)
        : m_comments([&answer](kv::TCommentDialog *d) {
              ++answer.Shown;
              answer.SeenTitle = d->MessageLabel->Caption();
              answer.SeenCaption = d->windowTitle();
              answer.SeenMemo = d->Memo->Text();
              if (!answer.Text.isEmpty())
                  d->Memo->SetText(answer.Text);
              d->CheckBox->SetChecked(answer.Keep);
              AnswerButton(d, answer.Ok)->Click();
          }),
          m_designers([this, save, confirm, &answer](kv::TTaskDesignerDialog *d) {
              if (Work)
                  Work(d);
              AnswerButton(d, save)->Click();
              CloseWhenIdle(d, confirm, answer);
          })
    {
    }

private:
    // Once the click has been handled, the window still open and the only modal one, the user closes it unsaved.
    static void CloseWhenIdle(kv::TTaskDesignerDialog *d, std::function<void()> confirm, TCommentAnswer &answer)
    {
        QPointer<kv::TTaskDesignerDialog> p(d);
        QTimer::singleShot(20, [p, confirm, &answer] {
            if (!p || !p->IsModal())
                return;
            // still closing (a result pending, a question or the save under way) or under another window
            if (p->ModalResult() != 0 || QApplication::activeModalWidget() != p->Widget()) {
                CloseWhenIdle(p, confirm, answer);
                return;
            }
            ++answer.LeftOpen;
            if (confirm)
                confirm();
            p->CancelButton->Click();
        });
    }
    TShownWatcher<kv::TCommentDialog> m_comments;
    TShownWatcher<kv::TTaskDesignerDialog> m_designers;
};

// The offer a save refused over another designer's version makes: its message kept, and the user goes back
// to the window ("Вернуться").
class TRefusalAnswerer {
public:
    TRefusalAnswerer()
        : m_offers([this](kv::TSavedMeanwhileDialog *o) {
              Message = o->MessageLabel->Caption();
              o->CancelButton->Click();
          })
    {
    }
    QString Message;

private:
    TShownWatcher<kv::TSavedMeanwhileDialog> m_offers;
};

} // namespace kvtest
