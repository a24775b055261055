/*
 * Tests the HTML viewer, its data-aware form and the editor dialog against a SQLite table that
 * holds pages both as text and as a blob. A record reaches the browser through the data source, F4
 * opens the dialog on the bound field, and only a save puts text back into the record. Dialogs run
 * modal loops, so whatever closes or answers one has to be armed before the call that opens it.
 * Links and messages go to catchers, and files go into the sandbox directory or to temporary
 * pages.
 */
#include "components/ToolBar.h"
#include "components/WebView.h"
#include "Modal.h"
#include "NotifyCapture.h"
#include "Sandbox.h"
#include "SqliteTable.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"

#include "tests/common/ModalAnswers.h"
#include "tests/common/UrlCatcher.h"
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTest>

using namespace kv;

namespace {

// The 300 Cyrillic letters take two bytes each in UTF-8, so a length counted in characters where
// bytes are meant would cut the page short.
const QString kPage = QStringLiteral("<html><body><h1>Заголовок</h1><p>%1</p>"
                                     "<a href=\"https://example.org/x\">web</a></body></html>")
                          .arg(QString(300, QChar(u'ю')));

QByteArray Cp1251(const QString &text)
{
    QStringEncoder enc("windows-1251");
    return enc.encode(text);
}

// A file that can't be opened gives the same empty array as an empty one; the callers compare with
// text that isn't empty.
QByteArray ReadSaved(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


class WebViewTest : public test::SettingsSandbox {
protected:
    void SetUp() override
    {
        test::SettingsSandbox::SetUp();
        db = std::make_unique<test::SqliteTable>(
            QStringLiteral("create table pages (id integer primary key, body text, raw blob)"),
            QStringLiteral("select id, body, raw from pages order by id"));
        // Row 1 holds one page twice, as text and as UTF-8 bytes; row 2 has Windows-1251 bytes in
        // the blob, so both ways of decoding are met in the same column.
        db->Exec(QStringLiteral("insert into pages values (1, :V1, :V2)"), {kPage, kPage.toUtf8()});
        db->Exec(QStringLiteral("insert into pages values (2, '<b>два</b>', :V1)"), {Cp1251(QStringLiteral("<i>три</i>"))});
        db->DataSet->Open();
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 500, 400);
    }
    void TearDown() override
    {
        // The browsers on the form point at db->Source, so the form goes first and the table after
        // it.
        Free(form);
        db.reset();
        test::SettingsSandbox::TearDown();
    }
    TField *Field(const char *name) const { return db->DataSet->FieldByName(QString::fromLatin1(name)); }
    TDBWebBrowser *NewBrowser(const char *field)
    {
        auto *b = new TDBWebBrowser(form);
        b->SetDataSource(&db->Source);
        b->SetDataField(QString::fromLatin1(field));
        b->SetParent(form);
        return b;
    }
    QString File(const QString &name) const { return Dir() + QLatin1Char('/') + name; }
    // Runs the editor on the field; act works inside it and chooses how it closes.
    bool Edit(TWebDialog *d, TField *field, std::function<void(TWebDialog *)> act)
    {
        // The link is local, so the dialog may use it only during EditField. The answer is handed
        // to OnModal first because EditField returns only when the dialog has closed.
        TFieldDataLink link;
        link.SetDataSource(&db->Source);
        link.SetFieldName(field->FieldName());
        test::OnModal([d, act](TControl *) { act(d); });
        return d->EditField(&link);
    }

    std::unique_ptr<test::SqliteTable> db;
    TForm *form = nullptr;
    kvtest::UrlCatcher Urls;
    // Bound to a member of Urls, so Urls has to stay declared above it: members are initialised in
    // the order of declaration.
    QList<QUrl> &Opened = Urls.Opened;
};

} // namespace

TEST_F(WebViewTest, FieldTextByItsKind)
{
    TDataSet memory;
    auto *memo = new TMemoField(&memory);
    memo->SetFieldName(QStringLiteral("M"));
    memo->SetDataSet(&memory);
    memory.Open();
    // The new record is not posted; it stays in the insert state until Cancel at the end drops it.
    memory.Append();
    memo->SetAsString(QStringLiteral("<p>память</p>"));

    struct Case { const char *what; TField *field; QString text; };
    db->DataSet->First();
    std::vector<Case> cases{
        {"text column", Field("BODY"), kPage},
        {"blob of UTF-8 bytes", Field("RAW"), kPage},
        {"memo blob", memo, QStringLiteral("<p>память</p>")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlTextOfField(c.field), c.text) << c.what;
    db->DataSet->Next();
    // In Windows-1251 the three letters are the bytes F2 F0 E8. F2 would open a UTF-8 sequence
    // that F0 can't continue, so the bytes can't pass as UTF-8 and have to be read the older way.
    EXPECT_EQ(HtmlTextOfField(Field("RAW")), QStringLiteral("<i>три</i>")) << "older Windows-1251 bytes";

    // Written back the same way: a blob gets UTF-8 bytes.
    db->DataSet->Edit();
    SetHtmlTextOfField(Field("RAW"), QStringLiteral("<u>четыре</u>"));
    db->DataSet->Post();
    // The query goes to the table itself, past the field, and compares bytes: the row held
    // Windows-1251 before and holds UTF-8 now.
    EXPECT_EQ(db->Value(QStringLiteral("select raw from pages where id = 2")).toByteArray(),
              QStringLiteral("<u>четыре</u>").toUtf8());
    memory.Cancel();
}

TEST_F(WebViewTest, BrowserShowsTheRecordAndCarriesTheEditBar)
{
    auto *b = NewBrowser("BODY");
    form->Show();
    EXPECT_EQ(b->Width(), 250);
    EXPECT_EQ(b->Height(), 200);
    EXPECT_TRUE(b->EditPanel());
    db->DataSet->First();
    EXPECT_EQ(b->Html(), kPage);
    EXPECT_TRUE(b->Browser()->toPlainText().contains(QStringLiteral("Заголовок")));
    db->DataSet->Next();
    EXPECT_EQ(b->Browser()->toPlainText(), QStringLiteral("два"));

    ASSERT_NE(b->EditBar(), nullptr);
    EXPECT_EQ(b->EditBar()->Align(), alRight);
    EXPECT_EQ(b->EditBar()->Width(), 15);
    EXPECT_EQ(b->EditBar()->ButtonCount(), 1);
    EXPECT_EQ(b->EditAction()->Hint(), QStringLiteral("Редактор (F4)"));
    // 250 - 15 = 235 pixels remain for the document; after the resize to 300 it is 285, and
    // without the bar the full width again.
    EXPECT_EQ(b->Browser()->width(), b->Width() - 15) << "the document gets the width left by the bar";
    b->SetBounds(0, 0, 300, 180);
    EXPECT_EQ(b->Browser()->geometry(), QRect(0, 0, 285, 180));
    b->SetEditPanel(false);
    EXPECT_EQ(b->EditBar(), nullptr);
    EXPECT_EQ(b->Browser()->width(), b->Width());

    // A plain viewer has no bar until asked, and builds it only once it has a parent.
    auto *plain = new THtmlViewer(form);
    EXPECT_FALSE(plain->EditPanel());
    plain->SetEditPanel(true);
    EXPECT_EQ(plain->EditBar(), nullptr);
    plain->SetParent(form);
    EXPECT_NE(plain->EditBar(), nullptr);
}

TEST_F(WebViewTest, StoredViewerPropertiesReachTheDocumentArea)
{
    auto *v = new THtmlViewer(form);
    v->SetParent(form);
    // Published by name, as stored task texts set them.
    EXPECT_TRUE(v->setProperty("ScrollBars", QVariant::fromValue(ssVertical)));
    // setProperty returns true only for a declared property whose value converts; an unknown name
    // would be stored as a dynamic property and give false.
    EXPECT_TRUE(v->setProperty("BorderStyle", QVariant::fromValue(THtmlViewer::htNone)));
    EXPECT_TRUE(v->setProperty("QuirksMode", QVariant::fromValue(THtmlViewer::qmQuirks)));
    EXPECT_TRUE(v->setProperty("HtOptions", QVariant::fromValue(THtmlViewer::THtmlViewerOptions(
                                                THtmlViewer::htOverLinksActive | THtmlViewer::htNoFocusRect))));
    EXPECT_EQ(v->QuirksMode(), THtmlViewer::qmQuirks);
    EXPECT_TRUE(v->HtOptions().testFlag(THtmlViewer::htNoFocusRect));
    EXPECT_EQ(v->Browser()->frameShape(), QFrame::NoFrame);
    struct Case { TScrollStyle style; Qt::ScrollBarPolicy vert, horz; };
    // A scroll bar the style allows appears as needed, not permanently; one it leaves out is
    // switched off.
    for (const Case &c : std::vector<Case>{{ssNone, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff},
                                           {ssVertical, Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff},
                                           {ssHorizontal, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded},
                                           {ssBoth, Qt::ScrollBarAsNeeded, Qt::ScrollBarAsNeeded}}) {
        v->SetScrollBars(c.style);
        EXPECT_EQ(v->Browser()->verticalScrollBarPolicy(), c.vert) << int(c.style);
        EXPECT_EQ(v->Browser()->horizontalScrollBarPolicy(), c.horz) << int(c.style);
    }
    v->SetBorderStyle(THtmlViewer::htSingle);
    EXPECT_NE(v->Browser()->frameShape(), QFrame::NoFrame);
}

TEST_F(WebViewTest, F4OpensTheEditorOnlyWithoutModifiersAndWithTheBar)
{
    auto *b = NewBrowser("BODY");
    form->Show();
    db->DataSet->First();
    int opened = 0;
    // The closer fires every 5 ms, also inside the modal loop that F4 starts, and cancels the
    // editor it finds there. Without it the first F4 to open a dialog would block the test.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        auto *d = w ? dynamic_cast<TWebDialog *>(TControl::FromWidget(w)) : nullptr;
        // A dialog that already has a result is on its way out; skipping it keeps a second tick
        // from counting it twice.
        if (!d || d->ModalResult() != 0)
            return;
        ++opened;
        EXPECT_EQ(d->Text(), kPage);
        d->SetModalResult(mrCancel);
    });
    closer.start();
    for (Qt::KeyboardModifier mod : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(b->Browser(), Qt::Key_F4, mod);
    EXPECT_EQ(opened, 0);
    QTest::keyClick(b->Browser(), Qt::Key_F4);
    EXPECT_EQ(opened, 1);
    b->SetEditPanel(false);
    QTest::keyClick(b->Browser(), Qt::Key_F4);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(db->DataSet->State(), dsBrowse);
    // The dialog is looked for by name among the browser's components: it must be gone after
    // closing, not left over for the next F4.
    EXPECT_EQ(b->FindComponent(QStringLiteral("WebDialog")), nullptr);
}

TEST_F(WebViewTest, OnlyWebMailAndFtpLinksGoToTheDesktop)
{
    test::NotifyCapture cap;
    struct Case { QString url; bool opens; };
    // The last two have no scheme at all and are refused just as the file address is.
    const std::vector<Case> cases{
        {QStringLiteral("https://example.org/a"), true},
        {QStringLiteral("http://example.org"), true},
        {QStringLiteral("mailto:a@b.org"), true},
        {QStringLiteral("ftp://files.example.org/f"), true},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("/usr/bin/xterm"), false},
        {QStringLiteral("page.html"), false},
    };
    for (const Case &c : cases) {
        Opened.clear();
        cap.Texts.clear();
        EXPECT_EQ(THtmlViewer::OpenLink(QUrl(c.url)), c.opens) << c.url.toStdString();
        EXPECT_EQ(Opened.size(), c.opens ? 1 : 0) << c.url.toStdString();
        EXPECT_EQ(cap.Texts.size(), c.opens ? 0 : 1) << "shown instead: " << c.url.toStdString();
    }
    // A click on a link in a document takes the same way.
    auto *v = new THtmlViewer(form);
    v->SetParent(form);
    v->LoadFromString(QStringLiteral("<a href=\"file:///bin/sh\">x</a>"));
    Opened.clear();
    // The signal is emitted by hand, which spares finding the link's place on screen but still
    // runs the connected handler.
    emit v->Browser()->anchorClicked(QUrl(QStringLiteral("file:///bin/sh")));
    EXPECT_TRUE(Opened.isEmpty());
    emit v->Browser()->anchorClicked(QUrl(QStringLiteral("https://example.org")));
    EXPECT_EQ(Opened.size(), 1);
}

TEST_F(WebViewTest, EditorPartsViewsAndFiles)
{
    auto *d = Create<TWebDialog>(form);
    EXPECT_EQ(d->Name(), QStringLiteral("WebDialog"));
    EXPECT_EQ(d->Caption(), QStringLiteral("Редактор"));
    EXPECT_EQ(d->Tag(), 1111);
    EXPECT_EQ(d->BorderStyle(), bsSizeable);
    EXPECT_EQ(d->Constraints()->MinHeight(), 300);
    EXPECT_EQ(d->Constraints()->MinWidth(), 450);
    EXPECT_EQ(d->OKButton->Caption(), QStringLiteral("Сохранить"));
    EXPECT_EQ(d->Viewer->Parent(), d->BPanel);
    EXPECT_EQ(d->Viewer->Columns(), 2);
    EXPECT_EQ(d->Viewer->Items()->Count(), 2);
    EXPECT_EQ(d->Viewer->ItemIndex(), 0);
    EXPECT_EQ(d->Viewer->Width(), 220);
    // Added as separator, show, separator, delete, save, load, each in front of the ones before.
    ASSERT_EQ(d->ToolBar->ButtonCount(), 6);
    const std::vector<TAction *> order{d->LoadAction, d->SaveAction, d->DeleteAction, nullptr, d->ShowAction, nullptr};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d->ToolBar->Buttons(i)->Action(), order[size_t(i)]) << i;
    EXPECT_EQ(d->ShowAction->ImageIndex(), 13);
    EXPECT_EQ(d->ShowAction->Hint(), QStringLiteral("Показать"));

    d->SetText(QStringLiteral("<p>раз</p>"));
    // View gives whichever control is current, the preview at index 0 or the source memo at 1, so
    // it is asked for anew after each switch, and the cast gives null when the wrong one is shown.
    auto *preview = dynamic_cast<THtmlViewer *>(d->View());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Name(), QStringLiteral("Viewer"));
    EXPECT_EQ(preview->Browser()->toPlainText(), QStringLiteral("раз"));

    // Edits in the source survive a switch to the preview and back.
    d->Viewer->SetItemIndex(1);
    auto *memo = dynamic_cast<TMemo *>(d->View());
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Name(), QStringLiteral("Memo"));
    EXPECT_EQ(memo->Text(), QStringLiteral("<p>раз</p>"));
    // Typed text goes in at the cursor, so it is moved to the end for the new paragraph to follow
    // the old.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClicks(memo, QStringLiteral("<p>two</p>"));
    EXPECT_EQ(d->Text(), QStringLiteral("<p>раз</p><p>two</p>"));
    d->Viewer->SetItemIndex(0);
    EXPECT_EQ(dynamic_cast<THtmlViewer *>(d->View())->Browser()->toPlainText(), QStringLiteral("раз\ntwo"));
    d->Viewer->SetItemIndex(1);
    EXPECT_EQ(dynamic_cast<TMemo *>(d->View())->Text(), QStringLiteral("<p>раз</p><p>two</p>"));

    // Saving: ".html" appended unless the name already holds it somewhere.
    struct SaveCase { QString chosen; QString written; };
    for (const SaveCase &c : std::vector<SaveCase>{{QStringLiteral("a"), QStringLiteral("a.html")},
                                                   {QStringLiteral("b.html.txt"), QStringLiteral("b.html.txt")},
                                                   {QStringLiteral("c.html"), QStringLiteral("c.html")}}) {
        // The answerer has to exist before Execute, which waits in the file dialog; its scope ends
        // with the case, so each case gets a new one.
        kvtest::TFileDialogAnswerer answer(File(c.chosen));
        d->SaveAction->Execute();
        EXPECT_EQ(answer.Seen.NameFilters, QStringList{QStringLiteral("Формат (*.html)")});
        EXPECT_EQ(ReadSaved(File(c.written)), QStringLiteral("<p>раз</p><p>two</p>").toUtf8()) << c.written.toStdString();
    }
    // Loading reads the system code page and refreshes the view.
    {
        // The block closes the file, and so flushes it, before the load reads it.
        QFile f(File(QStringLiteral("old.html")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp1251(QStringLiteral("<p>старый</p>")));
    }
    {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("old.html")));
        d->LoadAction->Execute();
    }
    EXPECT_EQ(d->Text(), QStringLiteral("<p>старый</p>"));
    EXPECT_EQ(dynamic_cast<TMemo *>(d->View())->Text(), QStringLiteral("<p>старый</p>"));
    {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("none.html")));
        // Called directly rather than through the action, so the exception reaches the test.
        EXPECT_THROW(d->LoadFromFile(), EFileError);
    }
    // An empty text leaves nothing to save, show or delete; only loading makes sense then.
    d->DeleteAction->Execute();
    EXPECT_TRUE(d->Text().isEmpty());
    EXPECT_FALSE(d->SaveAction->Enabled());
    EXPECT_FALSE(d->ShowAction->Enabled());
    EXPECT_FALSE(d->DeleteAction->Enabled());
    EXPECT_TRUE(d->LoadAction->Enabled());
    Free(d);
}

TEST_F(WebViewTest, ShowWritesPrivateTemporaryPagesThatGoWithTheEditor)
{
    auto *d = Create<TWebDialog>(form);
    db->DataSet->First();
    QStringList pages;
    EXPECT_FALSE(Edit(d, Field("BODY"), [&](TWebDialog *w) {
        w->ShowAction->Execute();
        w->ShowAction->Execute();
        // Only the pages are taken from the list, and they are copied now because it is empty once
        // the editor has closed.
        for (const QString &f : w->TempFiles())
            if (f.endsWith(QLatin1String(".html")))
                pages << f;
        w->SetModalResult(mrCancel);
    }));
    ASSERT_EQ(pages.size(), 2) << "each Show writes a page of its own";
    EXPECT_NE(pages[0], pages[1]);
    ASSERT_EQ(Opened.size(), 2);
    // The page goes to the desktop as a file address, which OpenLink refuses in the test above, so
    // Show can't take that way.
    EXPECT_EQ(Opened[0], QUrl::fromLocalFile(pages[0]));
    EXPECT_TRUE(QFileInfo(pages[0]).fileName().startsWith(QLatin1String("web")));
    // Gone once the editor closed, together with the names they reserved.
    EXPECT_TRUE(d->TempFiles().isEmpty());
    for (const QString &p : pages) {
        EXPECT_FALSE(QFile::exists(p)) << p.toStdString();
        // Dropping five characters takes ".html" off, so "web1.html" gives "web1", the name
        // reserved for the page.
        EXPECT_FALSE(QFile::exists(p.chopped(5))) << p.toStdString();
    }

    // While open: private to the user and holding the text.
    QFile::Permissions perms;
    QByteArray content;
    Edit(d, Field("BODY"), [&](TWebDialog *w) {
        w->ShowAction->Execute();
        const QString page = w->TempFiles().last();
        // Read inside the callback, because the page is deleted when the editor closes.
        perms = QFile::permissions(page);
        content = ReadSaved(page);
        w->SetModalResult(mrCancel);
    });
    // The mask keeps only the group and other bits; an empty result means that neither may read or
    // write the page.
    EXPECT_EQ(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
    EXPECT_TRUE(perms & QFile::ReadOwner);
    EXPECT_EQ(content, kPage.toUtf8());
    Free(d);
}

TEST_F(WebViewTest, EditorWritesBackOnlyOnSaveAndNotForReadOnlyFields)
{
    auto *d = Create<TWebDialog>(form);
    db->DataSet->First();
    const QString newText = QStringLiteral("<p>новый</p>");

    EXPECT_FALSE(Edit(d, Field("BODY"), [&](TWebDialog *w) {
        EXPECT_TRUE(w->OKButton->Enabled());
        w->SetText(newText);
        w->SetModalResult(mrCancel);
    }));
    EXPECT_EQ(db->DataSet->State(), dsBrowse);
    EXPECT_EQ(db->Value(QStringLiteral("select body from pages where id = 1")).toString(), kPage);

    for (const char *name : {"BODY", "RAW"}) {
        EXPECT_TRUE(Edit(d, Field(name), [&](TWebDialog *w) {
            // The record isn't put into the edit state while the dialog is open; that comes with
            // the save, which also has to post, as the state is dsBrowse again after it.
            EXPECT_EQ(db->DataSet->State(), dsBrowse);
            w->SetText(newText);
            w->SetModalResult(mrOk);
        })) << name;
        EXPECT_EQ(db->DataSet->State(), dsBrowse);
    }
    EXPECT_EQ(db->Value(QStringLiteral("select body from pages where id = 1")).toString(), newText);
    EXPECT_EQ(db->Value(QStringLiteral("select raw from pages where id = 1")).toByteArray(), newText.toUtf8());

    // Read-only: no saving into the field, no loading or deleting; showing and saving a copy stay.
    Field("BODY")->SetReadOnly(true);
    // False although the callback closes with mrOk: for a read-only field the modal result alone
    // must not lead to a write.
    EXPECT_FALSE(Edit(d, Field("BODY"), [&](TWebDialog *w) {
        EXPECT_TRUE(w->ReadOnly());
        EXPECT_FALSE(w->OKButton->Enabled());
        EXPECT_FALSE(w->LoadAction->Enabled());
        EXPECT_FALSE(w->DeleteAction->Enabled());
        EXPECT_TRUE(w->ShowAction->Enabled());
        EXPECT_TRUE(w->SaveAction->Enabled());
        w->Viewer->SetItemIndex(1);
        EXPECT_TRUE(dynamic_cast<TMemo *>(w->View())->ReadOnly());
        w->SetModalResult(mrOk);
    }));
    EXPECT_EQ(db->Value(QStringLiteral("select body from pages where id = 1")).toString(), newText);
    Free(d);
}
