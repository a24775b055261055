#pragma once
// The one message box of the task run time: a tool window with the icon of the message kind, the
// word-wrapped message and, below it, an optional read-only text (the SQL of a failed script, then
// with SQL colouring). Task objects report through ShowTaskMessage, which hands the message to the
// task frame that owns them; everybody else shows it with ShowMessageDialog.
#include "components/BaseForms.h"

#include <QObject>
#include <QString>

namespace kv {

class TBaseLabel;
class TImage;
class TMSpeedButton;
class TSynMemo;

// The kind of every logged or shown task message (by its value name in error reports).
namespace MessageEnums {
Q_NAMESPACE
enum TMessageType { msgNone = 0, msgError = 1, msgInformation = 2, msgQuestion = 3, msgWarning = 4 };
Q_ENUM_NS(TMessageType)
} // namespace MessageEnums
using namespace MessageEnums;

class TMessageDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TMessageDialog(TComponent *owner = nullptr);

    TPanel *TopPanel = nullptr;
    TBaseLabel *MessageLabel = nullptr;
    // Made by Execute when asked for; no caller of the program asks for it.
    TMSpeedButton *SendButton = nullptr;
    // Set before Execute: the details are shown with SQL colouring.
    bool SQLHighlight = false;
    // Made by Execute: the icon of the kind (none for msgNone) and the details memo (none without details).
    TImage *Image = nullptr;
    TSynMemo *ScriptMemo = nullptr;

    // Builds the rest of the dialog for the message, shows it modally; true when closed with OK.
    bool Execute(const QString &message, const QString &details, bool sendButton, const QString &caption, int type);
    // Everything Execute does before the modal loop (icon, caption, details, the height rules).
    void Prepare(const QString &message, const QString &details, bool sendButton, const QString &caption, int type);

    void Resize() override;

    // The caption a kind gets when none is given: "Ошибка" for errors, "Внимание" for the other kinds.
    static QString DefaultCaption(int type);
};

// A message dialog without owner and without Cancel (OK also answers Escape); true on OK.
bool ShowMessageDialog(const QString &message, const QString &details, int type, bool sendButton,
                       const QString &caption);

// What a task frame offers the objects it owns: the message intake, which logs the message when the
// task belongs to a domain and shows it; returns the dialog's answer.
class TTaskMessageIntake {
public:
    virtual ~TTaskMessageIntake() = default;
    virtual int AddMessage(int objectId, const QString &message, int type, const QString &details) = 0;
};

// Hands the message of a task object to the first owner of component (not the component itself,
// never past the application object) that is a task frame; 0 and nothing shown when there is none.
int ShowTaskMessage(const TComponent *component, int objectId, const QString &message, int type,
                    const QString &details);

} // namespace kv
