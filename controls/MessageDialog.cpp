/*
 * Builds and shows a modal message box, and routes the messages of task objects to the frame that
 * takes them in. The constructor makes only the fixed parts, the top panel and the label. Prepare
 * adds the icon, the send button and the details memo as its arguments ask, then derives the
 * heights from the wrapped message, and Execute calls it before the modal loop. ShowMessageDialog
 * makes a new dialog for each message and frees it afterwards, so Prepare can create its controls
 * without looking for earlier ones.
 */
#include "controls/MessageDialog.h"

#include "components/BaseControls.h"
#include "components/ControlBuilders.h"
#include "components/SpeedButton.h"
#include "components/SqlMemo.h"
#include "platform/db/SqlTokens.h"
#include "platform/ui/ExtCtrls.h"

#include <QApplication>
#include <QSet>
#include <QStyle>

namespace kv {

namespace {

// Least height of the top panel: the icon starts at 10 and is 40 high, so it ends at 50 and still
// has 5 pixels below it.
constexpr int kMinTopPanel = 55;

// The roles of the details' SQL colouring: comments, key words, bind variables and blanks; the rest is text.
std::vector<views::TSqlRole> DetailsSqlRoles(const QString &text)
{
    // Filled on the first call and kept for the whole run. Words are lower-cased before the
    // lookup, so a key word is found only if the list gives it in lower case.
    static const QSet<QString> keywords = [] {
        const QStringList words = views::Views().SqlKeywords();
        return QSet<QString>(words.begin(), words.end());
    }();
    // One role per character, so the result is exactly as long as the text; characters outside
    // every token keep the text or blank role set here.
    std::vector<views::TSqlRole> roles(size_t(text.size()), views::srText);
    for (int i = 0; i < text.size(); ++i)
        if (text[i].isSpace())
            roles[size_t(i)] = views::srSpace;
    for (const TSqlToken &t : TokenizeSql(text, TDbEngine::None)) {
        views::TSqlRole role = views::srText;
        if (t.Kind == TSqlTokenKind::Comment)
            role = views::srComment;
        else if (t.Kind == TSqlTokenKind::Parameter)
            role = views::srVariable;
        else if (t.Kind == TSqlTokenKind::Word && keywords.contains(t.Text(text).toString().toLower()))
            role = views::srKeyword;
        // Blanks inside a comment keep srSpace, so the comment role lands only on its visible
        // characters; in tokens of other kinds blanks take the token's role.
        for (int i = t.Start; i < t.End(); ++i)
            if (role != views::srComment || !text[i].isSpace())
                roles[size_t(i)] = role;
    }
    return roles;
}

QStyle::StandardPixmap IconOf(int type)
{
    switch (type) {
    case msgError: return QStyle::SP_MessageBoxCritical;
    case msgInformation: return QStyle::SP_MessageBoxInformation;
    case msgQuestion: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_MessageBoxWarning;
    }
}

// Relies on the kinds from msgError (1) to msgWarning (4) being consecutive; msgNone (0) and
// values outside the range get no icon.
bool HasIcon(int type) { return type >= msgError && type <= msgWarning; }

} // namespace

TMessageDialog::TMessageDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("MessageDialog"));
    // Ends the settings key of the dialog's parts here.
    SetTag(1111);
    SetBorderStyle(bsToolWindow);
    SetBounds(Left(), Top(), 600, 130);
    Constraints()->SetMinWidth(400);
    Constraints()->SetMinHeight(130);
    BPanel->SetBevelOuter(bvNone);

    TopPanel = new TPanel(this);
    SetupControl(TopPanel, QStringLiteral("TopPanel"), this, alTop);
    TopPanel->SetHeight(70);
    TopPanel->SetCaption(QString());
    TopPanel->SetBevelOuter(bvNone);

    MessageLabel = new TBaseLabel(this);
    SetupControl(MessageLabel, QStringLiteral("MessageLabel"), TopPanel, alNone);
    MessageLabel->SetTop(5);
    // Leaves room for the icon, which covers 10 to 50; Prepare moves the label to 10 when there is
    // none.
    MessageLabel->SetLeft(60);
    MessageLabel->SetWordWrap(true);
}

QString TMessageDialog::DefaultCaption(int type)
{
    if (type == msgError)
        return QStringLiteral("Ошибка");
    if (HasIcon(type))
        return QStringLiteral("Внимание");
    return QString();
}

void TMessageDialog::Prepare(const QString &message, const QString &details, bool sendButton, const QString &caption,
                             int type)
{
    QString title = caption;
    if (HasIcon(type)) {
        Image = new TImage(this);
        SetupControl(Image, QStringLiteral("Image"), TopPanel, alNone);
        Image->SetBounds(10, 10, 40, 40);
        Image->SetTransparent(true);
        const QIcon icon = QApplication::style()->standardIcon(IconOf(type));
        Image->Picture()->SetImage(icon.pixmap(40, 40).toImage());
        // A caption given by the caller wins; without icon and caption the title stays empty.
        if (title.isEmpty())
            title = DefaultCaption(type);
    } else {
        MessageLabel->SetLeft(10);
    }

    if (sendButton) {
        SendButton = new TMSpeedButton(this);
        SetupControl(SendButton, QStringLiteral("SendButton"), TopPanel, alNone);
        SendButton->SetBounds(Width() - 60 - 15, 5, 60, 40);
        SendButton->SetImages(GetImageList(16));
        SendButton->SetImageIndex(115);
        SendButton->SetLayout(TMSpeedButton::blGlyphTop);
        SendButton->SetCaption(QStringLiteral("Отправить"));
        SendButton->SetHint(QStringLiteral("Отправить сообщение разработчику"));
        SendButton->SetShowHint(true);
    }

    const bool hasDetails = !details.isEmpty();
    if (hasDetails) {
        // The details need more room, so the minimum is raised before the height is set. The panel
        // limit further down subtracts the same 250.
        Constraints()->SetMinHeight(250);
        SetHeight(400);
        ScriptMemo = new TSynMemo(this);
        SetupControl(ScriptMemo, QStringLiteral("ScriptMemo"), this, alClient);
        ScriptMemo->Editor()->HideMargins();
        // comments silver, key words lime, bind variables light red and blanks green on black, the rest aqua
        if (SQLHighlight)
            ScriptMemo->Editor()->SetRoleColouring(SqlColours(ColorToQColor(clBlack), ColorToQColor(clAqua)),
                                                   DetailsSqlRoles);
        ScriptMemo->SetText(details);
        ScriptMemo->SetReadOnly(true);
        // The constructor picks bsToolWindow, so this applies only if the border was made sizeable
        // before Prepare. It runs ahead of the height rules, which then work from the height it
        // leaves.
        if (BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin)
            Load();
    }

    SetCaption(title);
    // Width and text come before the height rules, because those read the height of the wrapped
    // label.
    MessageLabel->SetWidth(Width() - MessageLabel->Left() - 10);
    MessageLabel->SetCaption(message);
    // Resize has already narrowed the label for a send button; keep that.
    if (SendButton)
        Resize();

    // A label 20 high asks for 30, so the panel becomes 55 and the label is centred at 27 - 10 =
    // 17. With details in a window 400 high the panel is cut at 150: a label of 200 asks for 210
    // and gets 150, leaving 250 for the rest.
    int panelHeight = MessageLabel->Height() + 10;
    if (panelHeight < kMinTopPanel) {
        panelHeight = kMinTopPanel;
        MessageLabel->SetTop(panelHeight / 2 - MessageLabel->Height() / 2);
    } else if (hasDetails && Height() - 250 < panelHeight) {
        panelHeight = Height() - 250;
    }
    TopPanel->SetHeight(panelHeight);
    if (!hasDetails)
        SetHeight(panelHeight + 60);
    // Comes last so that it limits both forms of the dialog: on a screen 1080 high the window gets
    // at most 880.
    if (Screen()->Height() - 200 < Height())
        SetHeight(Screen()->Height() - 200);
}

bool TMessageDialog::Execute(const QString &message, const QString &details, bool sendButton, const QString &caption,
                             int type)
{
    Prepare(message, details, sendButton, caption, type);
    return ShowModal() == mrOk;
}

void TMessageDialog::Resize()
{
    TMDialog::Resize();
    // SetBounds in the constructor can bring a resize before the label exists; the pointer is
    // still null then.
    if (!MessageLabel)
        return;
    // At width 600 with the label at 60 the label gets 530. A send button 60 wide moves to 525 and
    // takes 70 off, so the label ends at 520, 5 pixels short of it.
    int width = Width() - MessageLabel->Left() - 10;
    if (SendButton) {
        SendButton->SetLeft(Width() - SendButton->Width() - 15);
        width -= SendButton->Width() + 10;
    }
    MessageLabel->SetWidth(width);
}

bool ShowMessageDialog(const QString &message, const QString &details, int type, bool sendButton,
                       const QString &caption)
{
    auto *dialog = Create<TMessageDialog>(nullptr);
    bool result = false;
    try {
        dialog->CancelButton->SetVisible(false);
        // Run after Cancel is hidden, so that the buttons are arranged for the one that is left.
        dialog->AlignButtons();
        // OK answers Escape as well, whatever the button layout.
        dialog->OKButton->SetCancel(true);
        result = dialog->Execute(message, details, sendButton, caption, type);
    } catch (...) {
        // The dialog has no owner to free it, so it is freed here as well before the exception
        // goes on.
        Free(dialog);
        throw;
    }
    Free(dialog);
    return result;
}

int ShowTaskMessage(const TComponent *component, int objectId, const QString &message, int type,
                    const QString &details)
{
    if (!component)
        return 0;
    for (TComponent *owner = component->Owner(); owner; owner = owner->Owner()) {
        // Tested before the intake, so the search ends at the application object even if that
        // could take messages.
        if (dynamic_cast<TApplication *>(owner))
            break;
        // The intake is a plain interface outside the component classes, hence the dynamic cast.
        // With nested frames the nearest one gets the message.
        if (auto *frame = dynamic_cast<TTaskMessageIntake *>(owner))
            return frame->AddMessage(objectId, message, type, details);
    }
    return 0;
}

} // namespace kv
