/*
 * Builds the set of callbacks through which an import puts its questions to the person at the
 * window. The file name is captured by value but the host by address, so the host must outlive the
 * returned set.
 */
#include "app/ImportQuestions.h"

#include "app/PasswordDialog.h"
#include "components/CodeDialogs.h"
#include "platform/core/Notifier.h"
#include "platform/ui/Forms.h"
#include "foundation/Host.h"

#include <QFileInfo>

#include <memory>

namespace kv {

TImportQuestions InteractiveImportQuestions(const THost &host, const QString &fileName)
{
    TImportQuestions questions;
    // Yes gives 1, No gives 2, and Cancel or a closed box gives 0. The third button is the
    // default, so a stray Enter cancels.
    questions.AskReplace = [](const QString &text) {
        switch (Application()->MessageBox(text, QStringLiteral("Внимание"),
                                          MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3)) {
        case IDYES: return 1;
        case IDNO: return 2;
        default: return 0;
        }
    };
    const THost *where = &host;
    questions.ChooseFolder = [where](int excludeTagId) {
        std::unique_ptr<TTreeFolderDialog> dialog(new TTreeFolderDialog(nullptr));
        // A tag of 0 excludes nothing and is passed as an empty string; a cancelled dialog answers
        // with an empty id.
        if (!dialog->Execute(*where, excludeTagId ? QString::number(excludeTagId) : QString()))
            return QString();
        return dialog->ID();
    };
    const QString shown = QFileInfo(fileName).fileName();
    questions.AskPassphrase = [shown] { return TPassphraseDialog::Ask(false, shown); };
    // the loading scripts run with the importer's rights: he sees them first
    questions.ConfirmScripts = [](const QString &scripts) {
        return AskQuestion(QStringLiteral("Выполнить скрипты загрузки из файла?\n\n") + scripts);
    };
    questions.ConfirmUnmarkedFile = [](const QString &text) { return AskQuestion(text); };
    return questions;
}

} // namespace kv
