/*
 * Smoke tests for the control gallery window: one looks up its controls by name and opens its
 * dialogs one after another, the other renders the window to a picture file. Both build the
 * gallery, show it and free it at the end.
 */
#include "gallery/Gallery.h"

#include "components/MonthYearBox.h"
#include "components/SqlMemo.h"
#include "Sandbox.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QSet>
#include <QTimer>

using namespace kv;

namespace {
class GalleryTest : public test::SettingsSandbox {};
} // namespace

TEST_F(GalleryTest, EveryControlIsThereAndEveryDialogOpens)
{
    auto *g = new TGallery(nullptr);
    g->Show();
    for (const char *name : {"ToolBar", "LeftPanel", "BottomPanel", "MonthYear", "SpeedButton1", "CheckGroup", "SQLMemo", "Link", "Title3D", "DBImage", "DBWebBrowser"})
        EXPECT_NE(g->FindComponent(QString::fromLatin1(name)), nullptr) << name;
    for (const QString &d : TGallery::DialogNames()) {
        // Close whatever modal window opens as soon as it is shown.
        QTimer::singleShot(50, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        // Blocks while a modal dialog is up, which is why the closing timer is armed first.
        g->OpenDialog(d);
    }
    Free(g);
}

TEST_F(GalleryTest, ScreenshotIsNotBlank)
{
    auto *g = new TGallery(nullptr);
    g->Show();
    QCoreApplication::processEvents();
    const QImage shot = g->Widget()->grab().toImage();
    const QString file = Dir() + QStringLiteral("/gallery.png");
    ASSERT_TRUE(shot.save(file));
    // Read back from disk, so the size and colour checks cover the saved file too.
    QImage back(file);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(900, 600));
    QSet<QRgb> colours;
    // Sampling each third pixel both ways gives 300 by 200 points.
    for (int y = 0; y < back.height(); y += 3)
        for (int x = 0; x < back.width(); x += 3)
            colours.insert(back.pixel(x, y));
    EXPECT_GT(colours.size(), 20) << "the gallery rendered nearly blank";
    Free(g);
}
