/*
 * Builds a small form whose tree lists the steps of a long job, and a holder object that creates,
 * widens and frees that form. TSplash::Show replaces the held window; TSplash::AddStep measures
 * the text, widens the form if needed and passes the line on to the form's own AddStep, which adds
 * a node and runs pending events. Those events deliver a cancel click or Esc, which just set a
 * flag, so the working code has to poll Cancelled between steps.
 */
#include "components/Splash.h"

#include "components/ControlBuilders.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>

namespace kv {

namespace {
constexpr int kFirstLineImage = 54;
const QString &WaitText()
{
    static const QString t = QStringLiteral("Подождите пожалуйста...");
    return t;
}
} // namespace

// ---- TMSplashWindow ----

TMSplashWindow::TMSplashWindow(TComponent *owner, const QString &text) : TForm(owner)
{
    SetBorderIcons(TBorderIcons());
    SetBorderStyle(bsToolWindow);
    SetColor(clBtnFace);
    SetPosition(poScreenCenter);
    SetClientWidth(355);
    SetClientHeight(106);
    SetCaption(QString());

    BitmapPanel = new TPanel(this);
    BitmapPanel->SetName(QStringLiteral("BitmapPanel"));
    BitmapPanel->SetCaption(QString());
    BitmapPanel->SetBevelOuter(bvNone);
    BitmapPanel->SetAlign(alLeft);
    BitmapPanel->SetWidth(46);
    BitmapPanel->SetParent(this);

    ImageBevel = new TBevel(this);
    ImageBevel->SetName(QStringLiteral("ImageBevel"));
    ImageBevel->SetBounds(2, 4, 42, 42);
    ImageBevel->SetParent(BitmapPanel);

    IconImage = new TImage(this);
    IconImage->SetName(QStringLiteral("IconImage"));
    IconImage->SetBounds(7, 9, 32, 32);
    IconImage->SetCenter(true);
    IconImage->SetParent(BitmapPanel);

    ProgressTree = new TTreeView(this);
    ProgressTree->SetName(QStringLiteral("ProgressTree"));
    ProgressTree->SetBorderStyle(bsNone);
    ProgressTree->SetColor(clBtnFace);
    ProgressTree->SetHotTrack(true);
    ProgressTree->SetIndent(19);
    ProgressTree->SetReadOnly(true);
    ProgressTree->SetAlign(alClient);
    ProgressTree->SetParent(this);

    const QIcon icon = Application()->Icon().isNull() ? QApplication::windowIcon() : Application()->Icon();
    if (!icon.isNull())
        IconImage->Picture()->SetImage(icon.pixmap(32, 32).toImage());
    IconImage->SetAutoSize(true);
    ProgressTree->SetImages(GetImageList(16));
    // Comes last because AddStep needs the finished tree; it also runs pending events while the
    // constructor is still active.
    if (!text.isEmpty())
        AddStep(text, nullptr, kFirstLineImage);
}

TTreeNode *TMSplashWindow::AddStep(const QString &text, TTreeNode *parent, int imageIndex)
{
    TTreeNode *node = parent ? ProgressTree->AddChild(parent, text) : ProgressTree->Add(nullptr, text);
    node->SetImageIndex(imageIndex);
    // The new node is selected at once, so both indexes must match or its icon would change.
    node->SetSelectedIndex(imageIndex);
    ProgressTree->SetSelected(node);
    if (parent)
        parent->Expand(false);
    // Pending handlers can run here, including the cancel button's, before the caller gets its
    // node.
    Application()->ProcessMessages();
    return node;
}

void TMSplashWindow::SetImageTop(int top)
{
    ImageBevel->SetTop(top);
    // Centres the 32-pixel icon in the 42-pixel bevel: (42 - 32) / 2 = 5.
    IconImage->SetTop(top + 5);
}

void TMSplashWindow::SetImageLeft(int left)
{
    ImageBevel->SetLeft(left);
    IconImage->SetLeft(left + 5);
}

void TMSplashWindow::AllowCancel()
{
    // A second call must not add another panel or grow the window again.
    if (CancelButton)
        return;
    CancelPanel = new TPanel(this);
    CancelPanel->SetName(QStringLiteral("CancelPanel"));
    CancelPanel->SetCaption(QString());
    CancelPanel->SetBevelOuter(bvNone);
    CancelPanel->SetAlign(alBottom);
    CancelPanel->SetHeight(31);
    CancelPanel->SetParent(this);
    CancelButton = new TButton(this);
    CancelButton->SetName(QStringLiteral("CancelButton"));
    CancelButton->SetCaption(QStringLiteral("Прервать"));
    CancelButton->SetBounds(CancelPanel->Width() - 85, 3, 75, 25);
    CancelButton->SetAnchors(TAnchors(akTop) | akRight);
    CancelButton->SetParent(CancelPanel);
    CancelButton->OnClick = [this](QObject *) {
        m_cancelled = true;
        CancelButton->SetEnabled(false);
    };
    // The form grows by the panel's height so the tree keeps its room.
    SetClientHeight(ClientHeight() + CancelPanel->Height());
}

void TMSplashWindow::keyPressEvent(QKeyEvent *e)
{
    if (CancelButton && e->key() == Qt::Key_Escape) {
        m_cancelled = true;
        CancelButton->SetEnabled(false);
        return;
    }
    TForm::keyPressEvent(e);
}

bool TMSplashWindow::CloseQuery()
{
    // The base answer is dropped and closing is refused; TSplash removes the window through Free.
    TForm::CloseQuery();
    return false;
}

// ---- TSplash ----

TSplash::TSplash(const QString &text, TComponent *owner, bool show)
{
    if (show)
        Show(text, owner);
}

TSplash::~TSplash()
{
    // The QPointer is null if the window was already destroyed, for example along with its owner.
    if (m_window)
        Free(m_window);
}

void TSplash::Show(const QString &text, TComponent *owner)
{
    Application()->ProcessMessages();
    if (!owner)
        owner = Application()->MainForm();
    auto *window = Create<TMSplashWindow>(owner, text.isEmpty() ? WaitText() : text);
    if (m_window)
        Free(m_window);
    m_window = window;
    window->Show();
    window->Repaint();
    // Both are set on each Show, so a caller's own values must be assigned afterwards.
    AutoWiden = true;
    Margin = window->BitmapPanel->Width() + 60;
}

TTreeNode *TSplash::AddStep(const QString &text, TTreeNode *parent, int imageIndex)
{
    if (!m_window)
        return nullptr;
    if (AutoWiden) {
        // With the 46-pixel panel Margin is 106, so a 300-pixel text asks for 406; the window
        // grows but does not shrink here.
        const int need = QFontMetrics(m_window->ProgressTree->font()).horizontalAdvance(text) + Margin;
        if (m_window->Width() < need)
            m_window->SetWidth(need);
    }
    return m_window->AddStep(text, parent, imageIndex);
}

int TSplash::GetWidth() const
{
    return m_window ? m_window->Width() : 0;
}

void TSplash::SetWidth(int width)
{
    if (m_window)
        m_window->SetWidth(width);
}

} // namespace kv
