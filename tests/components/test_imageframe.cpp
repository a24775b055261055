/*
 * Tests the picture frame, the dialog that edits a picture field with it, and the data-aware image
 * that opens this dialog. The fixture supplies a SQLite table with one picture and one null, plus
 * a form to hold the controls. The frame works on its own copy of the bytes, and the record
 * changes when the dialog ends with OK. File and modal dialogs block, so whatever answers them is
 * set up before the action is run.
 */
#include "components/DBImage.h"
#include "components/ImageFrame.h"
#include "components/ToolBar.h"
#include "Modal.h"
#include "Sandbox.h"
#include "SqliteTable.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"

#include "tests/common/ModalAnswers.h"
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace kv;

namespace {

// Encodes a plain blue picture in memory, so the tests need no picture files of their own. Width
// and height are chosen per test to tell one picture from another.
QByteArray Picture(const char *format, int w = 6, int h = 4)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return bytes;
}

// A file that cannot be opened gives an empty array, the same as an empty file, so callers check
// for emptiness before comparing.
QByteArray ReadFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    // A fatal assertion needs a void function and leaves just this helper; the calling test
    // carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}


// Holds the table and the form for one test. The form is a raw pointer freed in TearDown, and the
// frames it owns go with it.
class ImageFrameTest : public test::SettingsSandbox {
protected:
    void SetUp() override
    {
        test::SettingsSandbox::SetUp();
        db = std::make_unique<test::SqliteTable>(
            QStringLiteral("create table pics (id integer primary key, pic blob)"),
            QStringLiteral("select id, pic from pics order by id"));
        // Row 1 holds a 6 by 4 JPEG and row 2 a null, so First() gives a test a picture and Last()
        // an empty field.
        db->Exec(QStringLiteral("insert into pics (id, pic) values (1, :V1)"), {Picture("JPG")});
        db->Exec(QStringLiteral("insert into pics (id, pic) values (2, null)"));
        db->DataSet->Open();
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 300);
    }
    void TearDown() override
    {
        // The form goes before the table, because the controls on it refer to the table's fields
        // and data source.
        Free(form);
        db.reset();
        test::SettingsSandbox::TearDown();
    }
    TField *Pic() const { return db->DataSet->FieldByName(QStringLiteral("PIC")); }
    TImageFrame *NewFrame(TField *field)
    {
        auto *f = new TImageFrame(form);
        SetupControl(f, QStringLiteral("Frame"), form, alClient);
        f->SetField(field);
        return f;
    }
    QString File(const QString &name) const { return Dir() + QLatin1Char('/') + name; }

    std::unique_ptr<test::SqliteTable> db;
    TForm *form = nullptr;
};

} // namespace

TEST(ImageFrame, FilterIndexFromTheFirstTwoBytes)
{
    struct Case { QByteArray bytes; int index; };
    // JPEG gives 1, bitmap 2 and anything else 0. The last two cases hold just the first byte of a
    // JPEG or bitmap signature, which is not enough to decide.
    const std::vector<Case> cases{
        {Picture("JPG"), 1},
        {Picture("BMP"), 2},
        {Picture("PNG"), 0},
        {QByteArray(), 0},
        {QByteArray("\xFF"), 0},
        {QByteArray("B"), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TImageFrame::FilterIndexOf(c.bytes), c.index) << c.bytes.left(4).toHex().constData();
}

TEST_F(ImageFrameTest, PartsAndWhatTheActionsAllow)
{
    auto *f = NewFrame(nullptr);
    EXPECT_EQ(f->Image()->Name(), QStringLiteral("Image"));
    EXPECT_EQ(f->Image()->Align(), alClient);
    EXPECT_TRUE(f->Image()->Stretch());
    EXPECT_TRUE(f->Image()->Proportional());
    EXPECT_TRUE(f->Image()->Center());
    EXPECT_EQ(f->ToolBar()->Name(), QStringLiteral("ToolBar"));
    EXPECT_EQ(f->ToolBar()->Align(), alTop);
    struct ActionCase { TAction *action; const char *name; const char *hint; int image; };
    for (const ActionCase &c : std::vector<ActionCase>{{f->LoadAction, "LoadAction", "Загрузить файл", 20},
                                                       {f->SaveAction, "SaveAction", "Сохранить файл", 18},
                                                       {f->DeleteAction, "DeleteAction", "Удалить", 10}}) {
        EXPECT_EQ(c.action->Name(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.action->Hint(), QString::fromUtf8(c.hint));
        EXPECT_EQ(c.action->ImageIndex(), c.image);
        EXPECT_TRUE(c.action->Caption().isEmpty());
    }
    // Added as separator, delete, save, load; each new button goes in front, so the bar reads
    // load, save, delete from the left.
    ASSERT_EQ(f->ToolBar()->ButtonCount(), 4);
    EXPECT_EQ(f->ToolBar()->Buttons(0)->Action(), f->LoadAction);
    EXPECT_EQ(f->ToolBar()->Buttons(1)->Action(), f->SaveAction);
    EXPECT_EQ(f->ToolBar()->Buttons(2)->Action(), f->DeleteAction);
    EXPECT_EQ(f->ToolBar()->Buttons(3)->Style(), tbsSeparator);

    // No field: nothing to load into or delete from.
    EXPECT_FALSE(f->LoadAction->Enabled());
    EXPECT_FALSE(f->DeleteAction->Enabled());
    EXPECT_FALSE(f->SaveAction->Enabled());

    db->DataSet->First();
    // The frame takes the value of the current record, so the dataset is moved to the row with the
    // picture first.
    f->SetField(Pic());
    EXPECT_EQ(f->Image()->Picture()->Width(), 6);
    EXPECT_EQ(f->Stream(), qobject_cast<TBlobField *>(Pic())->AsBytes());
    EXPECT_TRUE(f->LoadAction->Enabled());
    EXPECT_TRUE(f->SaveAction->Enabled());
    EXPECT_TRUE(f->DeleteAction->Enabled());

    // A read-only field: only saving to a file is left.
    Pic()->SetReadOnly(true);
    // The read-only flag was set on the field, not through the frame, so the actions are refreshed
    // before their state is read.
    f->SaveAction->Update();
    EXPECT_TRUE(f->SaveAction->Enabled());
    EXPECT_FALSE(f->LoadAction->Enabled());
    EXPECT_FALSE(f->DeleteAction->Enabled());
    Pic()->SetReadOnly(false);

    f->Clear();
    EXPECT_TRUE(f->Stream().isEmpty());
    EXPECT_TRUE(f->Image()->Picture()->Empty());
    EXPECT_FALSE(f->SaveAction->Enabled());
    EXPECT_FALSE(f->DeleteAction->Enabled());
    EXPECT_TRUE(f->LoadAction->Enabled());
    // Clearing the frame does not touch the record.
    EXPECT_FALSE(qobject_cast<TBlobField *>(Pic())->AsBytes().isEmpty());
}

TEST_F(ImageFrameTest, SavingWritesTheLoadedBytesOrAConvertedPicture)
{
    const QByteArray jpeg = Picture("JPG", 9, 7);
    WriteFile(File(QStringLiteral("in.jpg")), jpeg);
    // The last row has no picture, so what the frame holds later can come from the file alone.
    db->DataSet->Last();
    auto *f = NewFrame(Pic());
    EXPECT_TRUE(f->Stream().isEmpty());
    {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("in.jpg")));
        f->LoadAction->Execute();
        EXPECT_FALSE(answer.Seen.Saving);
        EXPECT_EQ(answer.Seen.NameFilters, QStringList({QStringLiteral("Формат (*.jpg)"), QStringLiteral("Формат (*.bmp)")}));
        EXPECT_EQ(answer.Seen.Directory, QDir::currentPath());
    }
    EXPECT_EQ(f->Stream(), jpeg);
    EXPECT_EQ(f->Image()->Picture()->Width(), 9);

    struct Case { QString chosen; int filter; QString written; bool same; const char *signature; };
    // When the chosen filter matches the loaded format, the original bytes are written unchanged;
    // otherwise the picture is converted. The extension is added if the name lacks the one of the
    // filter, ignoring case: "b.JPG" stays as it is, while "d.jpg" saved as a bitmap becomes
    // "d.jpg.bmp".
    const std::vector<Case> cases{
        {QStringLiteral("a"), 1, QStringLiteral("a.jpg"), true, "\xFF\xD8"},
        {QStringLiteral("b.JPG"), 1, QStringLiteral("b.JPG"), true, "\xFF\xD8"},
        {QStringLiteral("c"), 2, QStringLiteral("c.bmp"), false, "BM"},
        {QStringLiteral("d.jpg"), 2, QStringLiteral("d.jpg.bmp"), false, "BM"},
    };
    for (const Case &c : cases) {
        kvtest::TFileDialogAnswerer answer(File(c.chosen), c.filter);
        f->SaveAction->Execute();
        EXPECT_TRUE(answer.Seen.Saving);
        // The dialog opens on the JPEG entry because JPEG bytes are loaded, also in the cases
        // where the answer then picks the bitmap.
        EXPECT_EQ(answer.Seen.FilterIndex, 1);
        const QByteArray out = ReadFile(File(c.written));
        ASSERT_FALSE(out.isEmpty()) << c.written.toStdString();
        EXPECT_EQ(out == jpeg, c.same) << c.written.toStdString();
        EXPECT_TRUE(out.startsWith(c.signature)) << c.written.toStdString();
        QImage back;
        EXPECT_TRUE(back.loadFromData(out));
        // Size is compared rather than pixels, since JPEG coding is lossy.
        EXPECT_EQ(back.size(), QSize(9, 7));
    }

    // Neither bitmap nor JPEG: no filter preset, so either choice converts.
    WriteFile(File(QStringLiteral("in.png")), Picture("PNG", 5, 5));
    {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("in.png")));
        f->LoadAction->Execute();
    }
    {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("p")), 1);
        f->SaveAction->Execute();
        EXPECT_EQ(answer.Seen.FilterIndex, 1); // nothing preset: the dialog shows its first entry
    }
    // The loaded bytes were PNG, so the JPEG signature shows that the picture was converted and
    // not just renamed.
    EXPECT_TRUE(ReadFile(File(QStringLiteral("p.jpg"))).startsWith("\xFF\xD8"));
}

TEST_F(ImageFrameTest, FilesThatCannotBeReadLeaveThePictureAsItWas)
{
    db->DataSet->Last();
    auto *f = NewFrame(Pic());
    const QByteArray png = Picture("PNG", 3, 3);
    WriteFile(File(QStringLiteral("good.png")), png);
    WriteFile(File(QStringLiteral("bad.jpg")), QByteArray("not a picture at all"));
    {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("good.png")));
        f->LoadFromFile();
    }
    {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("bad.jpg")));
        // The file exists but does not decode, which raises a different exception from the missing
        // file below.
        EXPECT_THROW(f->LoadFromFile(), EInvalidGraphic);
    }
    {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("missing.jpg")));
        EXPECT_THROW(f->LoadFromFile(), EFileError);
    }
    {
        // An empty name stands for a cancelled dialog. The braces matter: with round brackets this
        // line would declare a function.
        kvtest::TFileDialogAnswerer cancelled{QString()};
        f->LoadFromFile();
    }
    // Two failures and a cancel later, both the bytes and the shown picture are still those of the
    // good file.
    EXPECT_EQ(f->Stream(), png);
    EXPECT_EQ(f->Image()->Picture()->Width(), 3);
}

TEST_F(ImageFrameTest, DialogSavesIntoTheRecordOnlyWhenTheUserSaves)
{
    const QByteArray bmp = Picture("BMP", 8, 8);
    WriteFile(File(QStringLiteral("new.bmp")), bmp);
    db->DataSet->First();
    // Read with a query of its own, so the comparison is with the stored row and not with the
    // field's buffer.
    const QByteArray before = db->Value(QStringLiteral("select pic from pics where id = 1")).toByteArray();

    auto *d = Create<TImageDialog>(form);
    EXPECT_EQ(d->Name(), QStringLiteral("ImageDialog"));
    EXPECT_EQ(d->Caption(), QStringLiteral("Редактор"));
    EXPECT_EQ(d->Tag(), 1111);
    EXPECT_EQ(d->BorderStyle(), bsSizeable);
    EXPECT_EQ(d->OKButton->Caption(), QStringLiteral("Сохранить"));
    // Nothing is prepared to close a dialog here, so a null field has to be refused before
    // anything opens.
    EXPECT_FALSE(d->EditField(nullptr));

    // Cancel: the record stays as it was, still browsing.
    test::OnModal([&](TControl *) {
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("new.bmp")));
        d->Frame()->LoadAction->Execute();
        d->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(d->EditField(Pic()));
    EXPECT_EQ(db->DataSet->State(), dsBrowse);
    EXPECT_EQ(db->Value(QStringLiteral("select pic from pics where id = 1")).toByteArray(), before);
    // The frame exists just for the duration of an edit, so the callbacks ask the dialog for it
    // while it is open.
    EXPECT_EQ(d->Frame(), nullptr);

    // Save: the loaded bytes go into the field and the row.
    test::OnModal([&](TControl *) {
        EXPECT_EQ(d->Frame()->Name(), QStringLiteral("Image"));
        // The dataset is not put into edit mode while the user is still choosing; that waits for
        // the OK result.
        EXPECT_EQ(db->DataSet->State(), dsBrowse);
        kvtest::TFileDialogAnswerer answer(File(QStringLiteral("new.bmp")));
        d->Frame()->LoadAction->Execute();
        d->SetModalResult(mrOk);
    });
    EXPECT_TRUE(d->EditField(Pic()));
    EXPECT_EQ(db->DataSet->State(), dsBrowse);
    // Byte for byte what was in the file: the picture is not encoded again on its way to the row.
    EXPECT_EQ(db->Value(QStringLiteral("select pic from pics where id = 1")).toByteArray(), bmp);

    // Deleting the picture stores an empty value.
    test::OnModal([&](TControl *) {
        d->Frame()->DeleteAction->Execute();
        d->SetModalResult(mrOk);
    });
    EXPECT_TRUE(d->EditField(Pic()));
    EXPECT_TRUE(db->Value(QStringLiteral("select pic from pics where id = 1")).toByteArray().isEmpty());
    Free(d);
}

TEST_F(ImageFrameTest, DataAwareImageOpensTheEditorByF4WithoutModifiers)
{
    auto *im = new TMDBImage(form);
    im->SetDataSource(&db->Source);
    im->SetDataField(QStringLiteral("PIC"));
    im->SetParent(form);
    form->Show();
    db->DataSet->First();
    EXPECT_EQ(im->Image()->Picture()->Width(), 6);
    EXPECT_TRUE(im->EditAction()->EffectiveEnabled());

    // Whatever editor opens is counted and cancelled.
    int opened = 0;
    // A repeating timer, because the number of editors that open is exactly what is being
    // measured.
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        auto *d = w ? dynamic_cast<TImageDialog *>(TControl::FromWidget(w)) : nullptr;
        // A dialog that already has a result is about to close; without this test the next tick
        // could count it twice.
        if (!d || d->ModalResult() != 0)
            return;
        ++opened;
        EXPECT_EQ(d->Frame()->Stream(), qobject_cast<TBlobField *>(Pic())->AsBytes());
        d->SetModalResult(mrCancel);
    });
    closer.start();
    for (Qt::KeyboardModifier mod : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        QTest::keyClick(im, Qt::Key_F4, mod);
    // A key click returns after any modal loop it started has ended, so the count is final at this
    // point.
    EXPECT_EQ(opened, 0);
    QTest::keyClick(im, Qt::Key_F4);
    EXPECT_EQ(opened, 1);
    // Running the action directly opens the editor just as the key does.
    im->EditAction()->Execute();
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(db->DataSet->State(), dsBrowse);
    // The dialog is freed after each edit.
    EXPECT_EQ(im->FindComponent(QStringLiteral("ImageDialog")), nullptr);
}
