/*
 * Checks that the image control follows the blob field of the current record, without needing a
 * database. The fixture opens a plain data set with the single field PIC, the tests append rows of
 * PNG bytes, and MakeImage links a control to them through the shared data source. Moving to
 * another record or changing the field then has to change the picture. Pictures are told apart by
 * their size alone, so a width of 7 or 3 says which bytes are on screen.
 */
#include "components/DBImage.h"
#include "components/ToolBar.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace kv;

namespace {

QByteArray Png(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so it is filled before being encoded.
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

class DBImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 400, 300);
        blob = new TBlobField(&ds);
        blob->SetFieldName(QStringLiteral("PIC"));
        blob->SetDataSet(&ds);
        src.SetDataSet(&ds);
        ds.Open();
    }
    // The form owns the controls made by the tests, so freeing it here removes them while the data
    // source and data set still exist.
    void TearDown() override { Free(form); }
    // Leaves the data set on the row just added, so a test that wants an earlier row has to call
    // First.
    void AddRow(const QByteArray &bytes)
    {
        ds.Append();
        blob->SetAsBytes(bytes);
        ds.Post();
    }
    TMDBImage *MakeImage()
    {
        auto *im = new TMDBImage(form);
        im->SetDataSource(&src);
        im->SetDataField(QStringLiteral("PIC"));
        im->SetParent(form);
        return im;
    }
    TForm *form = nullptr;
    TDataSet ds;
    TBlobField *blob = nullptr;
    TDataSource src;
};

} // namespace

TEST_F(DBImageTest, PartsAreBuiltOnFirstParenting)
{
    auto *im = new TMDBImage(form);
    EXPECT_EQ(im->Width(), 250);
    EXPECT_EQ(im->Height(), 200);
    EXPECT_EQ(im->Image(), nullptr);
    // Both settings are made while the image and the bar do not exist yet, so the control has to
    // keep them and apply them when parenting builds the parts.
    im->SetEditPanel(false);
    im->SetStretch(true);
    im->SetParent(form);
    ASSERT_NE(im->Image(), nullptr);
    ASSERT_NE(im->ToolBar(), nullptr);
    EXPECT_EQ(im->Image()->Name(), QStringLiteral("Image"));
    EXPECT_EQ(im->ToolBar()->Name(), QStringLiteral("ToolBar"));
    EXPECT_TRUE(im->Image()->Stretch());
    EXPECT_TRUE(im->Image()->Proportional());
    EXPECT_TRUE(im->Image()->Center());
    // Switched off before parenting: the bar is built but not shown.
    EXPECT_EQ(im->ToolBar()->Parent(), nullptr);
    im->SetEditPanel(true);
    EXPECT_EQ(im->ToolBar()->Parent(), im);
    EXPECT_EQ(im->ToolBar()->Width(), 15);
    EXPECT_EQ(im->EditAction()->Hint(), QStringLiteral("Редактор (F4)"));
    // No data source or field: nothing shown, no error.
    EXPECT_TRUE(im->Image()->Picture()->Empty());
}

TEST_F(DBImageTest, ShowsThePictureOfTheCurrentRecordAndClears)
{
    AddRow(Png(7, 5));
    AddRow(QByteArray());
    auto *im = MakeImage();
    ds.First();
    ASSERT_FALSE(im->Image()->Picture()->Empty());
    EXPECT_EQ(im->Image()->Picture()->Width(), 7);
    EXPECT_EQ(im->Image()->Picture()->Height(), 5);
    ds.Next();
    EXPECT_TRUE(im->Image()->Picture()->Empty());

    // Changing the field's bytes in the record shows the new picture.
    ds.Edit();
    blob->SetAsBytes(Png(3, 4));
    EXPECT_EQ(im->Image()->Picture()->Width(), 3);
    blob->Clear();
    EXPECT_TRUE(im->Image()->Picture()->Empty());
    ds.Cancel();
}

TEST_F(DBImageTest, ReadOnlyFieldIsShownAndLeftUnchanged)
{
    const QByteArray png = Png(6, 6);
    AddRow(png);
    // Set only after AddRow, which itself writes to this field.
    blob->SetReadOnly(true);
    auto *im = MakeImage();
    ds.First();
    EXPECT_EQ(im->Image()->Picture()->Width(), 6);
    EXPECT_FALSE(im->DataLink()->CanModify());
    EXPECT_EQ(blob->AsBytes(), png);
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DBImageTest, DamagedPictureRaisesAClearErrorAndShowsNothing)
{
    AddRow(Png(4, 4));
    QByteArray damaged = Png(4, 4);
    // Twenty bytes keep the PNG signature but end inside the header chunk, so the data starts like
    // a PNG and cannot be decoded.
    damaged.truncate(20);
    AddRow(damaged);
    // The data set still stands on the damaged row, so it goes back first. Otherwise the control
    // would meet the bad bytes as soon as it is linked, and not in the Next call under test.
    ds.First();
    auto *im = MakeImage();
    ASSERT_FALSE(im->Image()->Picture()->Empty());
    EXPECT_THROW(ds.Next(), EInvalidGraphic);
    // The previous record's picture is not left on screen.
    EXPECT_TRUE(im->Image()->Picture()->Empty());
    // Grabbing forces a paint, which has to work after the failed load.
    im->grab();
}

TEST_F(DBImageTest, FreedDataSourceIsLetGo)
{
    auto *own = new TDataSource(nullptr);
    auto *im = new TMDBImage(form);
    im->SetDataSource(own);
    EXPECT_EQ(im->DataSource(), own);
    delete own;
    EXPECT_EQ(im->DataSource(), nullptr);
}
