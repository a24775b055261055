/*
 * Shows HTML text in a text browser and lets the user edit it in a modal dialog. The data-bound
 * viewer reloads when its field link reports a change; F4 or the edit bar's button runs the edit
 * action, which opens the dialog on the same link. The dialog keeps the working text in one string
 * that both of its views read, and on confirmation writes it to the field and posts the record.
 * Temporary pages written for an external browser are removed when editing ends or the dialog is
 * destroyed.
 */
#include "components/WebView.h"

#include "components/ControlBuilders.h"
#include "components/DBImage.h"
#include "components/ImageFrame.h"
#include "components/ToolBar.h"
#include "components/UrlLabel.h"
#include "foundation/Files.h"
#include "platform/core/Notifier.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Links.h"
#include "platform/ui/StdCtrls.h"

#include <QDesktopServices>
#include <algorithm>
#include <QDir>
#include <QFile>

namespace kv {

namespace {

const QString &HtmlFilter()
{
    static const QString f = QStringLiteral("Формат (*.html)|*.html");
    return f;
}

bool IsMemoBlob(const TField *field)
{
    return field->DataType() == ftMemo || field->DataType() == ftWideMemo;
}

bool NoModifier(Qt::KeyboardModifiers mods)
{
    return !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

// The document area of the viewer; F4 reaches the viewer after the area's own key handling.
class THtmlArea : public QTextBrowser {
public:
    explicit THtmlArea(THtmlViewer *viewer) : QTextBrowser(viewer), m_viewer(viewer)
    {
        // With both switched off, a click just emits anchorClicked, and the viewer decides whether
        // to scroll or to hand the link to the desktop.
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        // The base handler may run code that destroys this widget; the guarded pointer then turns
        // null and the viewer, its parent, is not touched.
        QPointer<QWidget> guard(this);
        QTextBrowser::keyPressEvent(e);
        if (guard)
            SafeCall([&] { m_viewer->BrowserKey(e); });
    }

private:
    THtmlViewer *m_viewer;
};

} // namespace

QString HtmlTextOfField(TField *field)
{
    // A null field reads as empty text, while a non-memo blob without a dataset raises an error
    // because no stream can be made for it.
    if (!field)
        return QString();
    if (!field->IsBlob() || IsMemoBlob(field))
        return field->AsString();
    TDataSet *ds = field->DataSet();
    if (!ds)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(field->FieldName()));
    return TStrings::DecodeSystemText(ds->CreateBlobStream(field, bmRead)->readAll());
}

void SetHtmlTextOfField(TField *field, const QString &text)
{
    if (!field->IsBlob() || IsMemoBlob(field)) {
        field->SetAsString(text);
        return;
    }
    TDataSet *ds = field->DataSet();
    if (!ds)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(field->FieldName()));
    auto out = ds->CreateBlobStream(field, bmWrite);
    out->write(text.toUtf8());
    out->close();
}

// ---- THtmlViewer ----

THtmlViewer::THtmlViewer(TComponent *owner) : TControlT<QWidget>(owner)
{
    auto *area = new THtmlArea(this);
    m_browser = area;
    setFocusProxy(area);
    SetTabStop(true);
    SetBorderStyle(m_borderStyle);
    SetScrollBars(m_scrollBars);
    // A link such as #part has neither scheme nor path and scrolls within the page; page.html#part
    // has a path, so it goes to OpenLink.
    QObject::connect(area, &QTextBrowser::anchorClicked, this, [this](const QUrl &url) {
        SafeCall([&] {
            if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment())
                m_browser->scrollToAnchor(url.fragment());
            else
                OpenLink(url);
        });
    });

    m_images = CreateEditDotsImages(this);
    m_editAction = CreateAction(this, QString(), QString(), nullptr, [this](QObject *s) { EditExecute(s); }, 0,
                                QStringLiteral("Редактор (F4)"));
}

THtmlViewer::~THtmlViewer() = default;

void THtmlViewer::BoundsChanged(bool sizeChanged)
{
    TControlT<QWidget>::BoundsChanged(sizeChanged);
    LayoutArea();
}

void THtmlViewer::LayoutArea()
{
    // The document gets the width the edit bar leaves.
    const int bar = m_bar ? m_bar->Width() : 0;
    // A viewer 250 wide with a bar 15 wide gives the document 235; a viewer narrower than its bar
    // gives it 0 and not a negative width.
    m_browser->setGeometry(0, 0, std::max(0, Width() - bar), Height());
}

void THtmlViewer::SetBorderStyle(THTMLBorderStyle v)
{
    m_borderStyle = v;
    m_browser->setFrameShape(v == htNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void THtmlViewer::SetScrollBars(TScrollStyle v)
{
    m_scrollBars = v;
    const bool vert = v == ssVertical || v == ssBoth;
    const bool horz = v == ssHorizontal || v == ssBoth;
    m_browser->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_browser->setHorizontalScrollBarPolicy(horz ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void THtmlViewer::LoadFromString(const QString &html)
{
    // The source is kept as given, because the browser holds a parsed document and not the
    // original string. Search paths and base URL are cleared so that relative references do not
    // resolve against an earlier location.
    m_html = html;
    m_browser->setSearchPaths({});
    m_browser->document()->setBaseUrl(QUrl());
    m_browser->setHtml(html);
}

bool THtmlViewer::OpenWithDesktop(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

bool THtmlViewer::OpenLink(const QUrl &url)
{
    const QString target = url.toString();
    if (!IsOpenableUrl(target)) {
        // A path or a program named by a document is not run.
        NotifyInfo(target);
        return false;
    }
    return OpenWithDesktop(url);
}

void THtmlViewer::CreateEditPanel()
{
    // SetEditPanel and SetParent can both arrive here; an existing bar is kept, so there is at
    // most one.
    if (m_bar)
        return;
    m_bar = new TToolBar(this);
    m_bar->SetAlign(alRight);
    m_bar->SetImages(m_images);
    m_bar->SetButtonWidth(15);
    m_bar->SetButtonHeight(15);
    m_bar->SetWidth(15);
    m_bar->SetShowHint(true);
    auto *b = new TToolButton(m_bar);
    b->SetStyle(tbsButton);
    b->SetAction(m_editAction);
    b->SetParent(m_bar);
    m_bar->SetParent(this);
    LayoutArea();
}

void THtmlViewer::SetEditPanel(bool v)
{
    // Without a parent only the flag is stored, and SetParent builds the bar later; switching off
    // removes an existing bar at once.
    m_editPanel = v;
    if (!v) {
        if (m_bar) {
            // The member is cleared before the bar is freed, so a layout triggered by the removal
            // does not ask a dying bar for its width.
            TToolBar *bar = m_bar;
            m_bar = nullptr;
            Free(bar);
            LayoutArea();
        }
    } else if (Parent()) {
        CreateEditPanel();
    }
    Repaint();
}

void THtmlViewer::SetParent(TWinControl *parent)
{
    TControlT<QWidget>::SetParent(parent);
    if (parent && m_editPanel)
        CreateEditPanel();
}

void THtmlViewer::EditExecute(QObject *sender)
{
    DoEditExecute(sender);
}

void THtmlViewer::DoEditExecute(QObject *) {}

void THtmlViewer::BrowserKey(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F4 && NoModifier(e->modifiers()) && m_editPanel)
        m_editAction->Execute();
}

// ---- TDBWebBrowser ----

TDBWebBrowser::TDBWebBrowser(TComponent *owner) : THtmlViewer(owner), m_link(new TFieldDataLink)
{
    m_link->SetControl(this);
    m_link->OnDataChange = [this](TFieldDataLink *) { ShowField(); };
    SetBounds(Left(), Top(), 250, 200);
    SetEditPanel(true);
}

TDBWebBrowser::~TDBWebBrowser() = default;

TDataSource *TDBWebBrowser::DataSource() const
{
    return m_link->DataSource();
}

void TDBWebBrowser::SetDataSource(TDataSource *ds)
{
    // While the component is loading, a link whose source is marked fixed keeps it, so a stored
    // value does not replace it.
    if (m_link->DataSourceFixed() && (ComponentState() & csLoading))
        return;
    m_link->SetDataSource(ds);
    if (ds)
        ds->FreeNotification(this);
}

QString TDBWebBrowser::DataField() const
{
    return m_link->FieldName();
}

void TDBWebBrowser::SetDataField(const QString &name)
{
    if (m_link->FieldName() != name)
        m_link->SetFieldName(name);
}

void TDBWebBrowser::Notification(TComponent *component, TOperation operation)
{
    THtmlViewer::Notification(component, operation);
    if (operation == opRemove && component && component == m_link->DataSource())
        m_link->SetDataSource(nullptr);
}

void TDBWebBrowser::ShowField()
{
    // With no dataset or field to read, the viewer keeps the page it last showed.
    if (!m_link->DataSet() || !m_link->Field())
        return;
    LoadFromString(HtmlTextOfField(m_link->Field()));
}

void TDBWebBrowser::DoEditExecute(QObject *)
{
    auto *dlg = Create<TWebDialog>(this);
    // The guard frees the dialog on every way out of this method, including an exception from
    // editing or posting.
    struct Guard {
        TWebDialog *d;
        ~Guard() { Free(d); }
    } guard{dlg};
    dlg->EditField(m_link.get());
}

// ---- TWebDialog ----

TWebDialog::TWebDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("WebDialog"));
    SetCaption(QStringLiteral("Редактор"));
    SetTag(1111);
    SetBorderStyle(bsSizeable);
    Constraints()->SetMinHeight(300);
    Constraints()->SetMinWidth(450);
    OKButton->SetCaption(QStringLiteral("Сохранить"));

    Viewer = new TRadioGroup(this);
    Viewer->SetName(QStringLiteral("Viewer"));
    Viewer->SetCaption(QString());
    Viewer->SetBounds(2, 2, 220, BPanel->Height() - 4);
    Viewer->SetColumns(2);
    Viewer->Items()->Add(QStringLiteral("Просмотр"));
    Viewer->Items()->Add(QStringLiteral("Исходный код"));
    Viewer->SetItemIndex(0);
    Viewer->SetParent(BPanel);
    // Attached after the index is set, so the setup above cannot run ShowView, which ends in
    // ActionsUpdate and needs the actions created below.
    Viewer->OnClick = [this](QObject *) { ShowView(); };

    ShowAction = CreateAction(this, QStringLiteral("ShowAction"), QString(), nullptr,
                              [this](QObject *) { ShowInBrowser(); }, 13, QStringLiteral("Показать"));
    const TFileCommands c = CreateFileCommands(
        this, [this](QObject *) { LoadFromFile(); }, [this](QObject *) { SaveToFile(); },
        [this](QObject *) { SetText(QString()); }, [this](QObject *) { ActionsUpdate(); }, {ShowAction});
    m_actions = c.List;
    LoadAction = c.Load;
    SaveAction = c.Save;
    DeleteAction = c.Delete;
    ToolBar = c.Bar;
    ActionsUpdate();
}

TWebDialog::~TWebDialog()
{
    RemoveTempFiles();
    // The views have no owner (their names repeat the radio group's): freed here.
    if (m_view) {
        TControl *v = m_view;
        m_view = nullptr;
        Free(v);
    }
}

void TWebDialog::RemoveTempFiles()
{
    for (const QString &f : std::as_const(m_tempFiles))
        QFile::remove(f);
    m_tempFiles.clear();
}

void TWebDialog::SetText(const QString &text)
{
    m_text = text;
    ShowView();
}

void TWebDialog::SetReadOnly(bool v)
{
    m_readOnly = v;
    OKButton->SetEnabled(!v);
    // The cast gives null when no view exists yet or the preview is shown; ShowView passes the
    // flag to a memo created later.
    if (auto *memo = dynamic_cast<TMemo *>(m_view))
        memo->SetReadOnly(v);
    ActionsUpdate();
}

void TWebDialog::ShowView()
{
    const int index = Viewer->ItemIndex();
    // m_lastView starts at -1, so the first call builds a view; afterwards the control is rebuilt
    // only when the radio index changes, with 1 for the source memo and 0 for the preview.
    if (index != m_lastView) {
        if (m_view) {
            TControl *old = m_view;
            m_view = nullptr;
            Free(old);
        }
        if (index == 1) {
            auto *memo = new TMemo(nullptr);
            memo->SetName(QStringLiteral("Memo"));
            memo->SetScrollBars(ssBoth);
            memo->SetReadOnly(m_readOnly);
            memo->SetText(m_text);
            // Attached after the first SetText so that filling the memo does not report a change.
            // From here on edits go straight to m_text, which is why switching views keeps what
            // was typed.
            memo->OnChange = [this, memo](QObject *) { m_text = memo->Text(); };
            SetupControl(memo, QStringLiteral("Memo"), this, alClient);
            m_view = memo;
        } else {
            auto *viewer = new THtmlViewer(nullptr);
            SetupControl(viewer, QStringLiteral("Viewer"), this, alClient);
            m_view = viewer;
        }
        m_lastView = index;
    }
    if (auto *memo = dynamic_cast<TMemo *>(m_view)) {
        // An equal text is not set again, as that could disturb the caret and selection while the
        // user works in the memo.
        if (memo->Text() != m_text)
            memo->SetText(m_text);
    } else if (auto *viewer = dynamic_cast<THtmlViewer *>(m_view)) {
        viewer->LoadFromString(m_text);
    }
    ActionsUpdate();
}

bool TWebDialog::EditField(TFieldDataLink *link)
{
    TField *field = link ? link->Field() : nullptr;
    if (!field)
        return false;
    Load();
    TDataSet *ds = field->DataSet();
    // A missing dataset makes the dialog read-only. The test after ShowModal returns in that case,
    // which is what allows ds to be used unchecked below.
    SetReadOnly(!ds || !ds->CanModify() || field->ReadOnly());
    m_text = HtmlTextOfField(field);
    ShowView();
    struct TempGuard {
        TWebDialog *d;
        ~TempGuard() { d->RemoveTempFiles(); }
    } guard{this};
    if (ShowModal() != mrOk || m_readOnly)
        return false;
    // A dataset already in an edit or insert state is used as it is; Edit is called only from
    // browse.
    if (ds->State() == dsBrowse)
        ds->Edit();
    SetHtmlTextOfField(field, m_text);
    ds->Post();
    return true;
}

void TWebDialog::LoadFromFile()
{
    const QString name = AskFileName(false, HtmlFilter());
    if (!name.isEmpty())
        SetText(TStrings::DecodeSystemText(ReadFileBytes(name)));
}

void TWebDialog::SaveToFile()
{
    QString name = AskFileName(true, HtmlFilter());
    if (name.isEmpty())
        return;
    if (!name.contains(QLatin1String(".html")))
        name = QStringLiteral("%1.html").arg(name);
    WriteFileBytes(name, m_text.toUtf8());
}

void TWebDialog::ShowInBrowser()
{
    const QString reserved = GetTempFile(GetTempDir(), QStringLiteral("web"));
    if (reserved.isEmpty())
        throw EFileError(QStringLiteral("Cannot create a temporary file in \"%1\"").arg(GetTempDir()));
    // The empty file that reserved the name goes with the page.
    m_tempFiles.append(reserved);
    // If the reserved file is /tmp/web1, the page is /tmp/web1.html; the suffix lets the desktop
    // pick a program for HTML.
    const QString name = QStringLiteral("%1.html").arg(reserved);
    QFile f(name);
    // Private to the user, and never through a file someone else put there.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(name, f.errorString()));
    // Recorded only after the open succeeded, so cleanup does not delete a file that already
    // existed, and before the write, so a failed write is still cleaned up.
    m_tempFiles.append(name);
    const QByteArray bytes = m_text.toUtf8();
    // Output is buffered, so a full disk may show only at the flush; both results are checked
    // before the page is opened.
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(name, f.errorString()));
    f.close();
    THtmlViewer::OpenWithDesktop(QUrl::fromLocalFile(name));
}

void TWebDialog::ActionsUpdate()
{
    // Save depends on the text alone, Show copies it, and Delete also needs write access. With
    // empty text in an editable dialog only Load is enabled.
    SaveAction->SetEnabled(!m_text.isEmpty());
    ShowAction->SetEnabled(SaveAction->Enabled());
    DeleteAction->SetEnabled(SaveAction->Enabled() && !m_readOnly);
    LoadAction->SetEnabled(!m_readOnly);
}

} // namespace kv
