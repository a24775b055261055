/*
 * Checks how a URL label turns its type and text into a target and what a click does with it, and
 * that a cancelled folder dialog keeps its directory. Clicks are mouse events on a shown form,
 * while UrlCatcher takes the addresses bound for the desktop and NotifyCapture the messages shown
 * instead. Both have to be in place before the first click.
 */
#include "components/UrlLabel.h"
#include "NotifyCapture.h"
#include "platform/ui/Forms.h"

#include "tests/common/UrlCatcher.h"
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;

TEST(UrlLabel, TargetsAndWhatIsHandedToTheDesktop)
{
    TForm form(nullptr);
    auto *l = new TURLLabel(&form);
    l->SetParent(&form);
    l->SetCaption(QStringLiteral("Сайт"));
    l->SetBounds(0, 0, 80, 20);
    form.Show();
    kvtest::UrlCatcher urls;
    QList<QUrl> &opened = urls.Opened;
    test::NotifyCapture cap;
    struct Case { TURLLabel::TURLType type; QString url; QString target; bool opens; };
    // The type alone decides the prefix: under urlHTTP a text that already has a scheme gets a
    // second one in front and still opens, while urlNone leaves the text as it is.
    const std::vector<Case> cases{
        {TURLLabel::urlHTTP, QStringLiteral("example.org"), QStringLiteral("http://example.org"), true},
        {TURLLabel::urlMail, QStringLiteral("a@b.org"), QStringLiteral("mailto:a@b.org"), true},
        {TURLLabel::urlNone, QStringLiteral("https://x.org/p"), QStringLiteral("https://x.org/p"), true},
        {TURLLabel::urlHTTP, QStringLiteral("https://x.org"), QStringLiteral("http://https://x.org"), true},
        {TURLLabel::urlNone, QStringLiteral("/usr/bin/xterm"), QStringLiteral("/usr/bin/xterm"), false},
        {TURLLabel::urlNone, QStringLiteral("file:///etc/passwd"), QStringLiteral("file:///etc/passwd"), false},
    };
    for (const Case &c : cases) {
        opened.clear();
        cap.Texts.clear();
        l->SetURLType(c.type);
        l->SetURL(c.url);
        EXPECT_EQ(l->Target(), c.target);
        QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.target.toStdString();
        EXPECT_EQ(cap.Texts.size(), c.opens ? 0 : 1) << c.target.toStdString();
    }
    int own = 0;
    l->OnLinkClick = [&](QObject *) { ++own; };
    opened.clear();
    QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(own, 1);
    EXPECT_TRUE(opened.isEmpty());
}

TEST(UrlLabel, LeavingRestoresTheFontItHadBeforeEntering)
{
    TURLLabel l(nullptr);
    l.Font()->SetColor(clGreen);
    l.MouseEnter();
    EXPECT_EQ(l.Font()->Color(), clRed);
    l.MouseLeave();
    EXPECT_EQ(l.Font()->Color(), clGreen);
}

TEST(FolderDialog, CancelKeepsDirectoryAndStillFiresClose)
{
    TMFolderDialog d;
    d.Directory = QStringLiteral("/tmp");
    int shows = 0, closes = 0;
    d.OnShow = [&](QObject *) { ++shows; };
    d.OnClose = [&](QObject *) { ++closes; };
    // Execute blocks until the dialog closes, so the timer that rejects the browser has to be
    // armed before it.
    QTimer::singleShot(50, [&d] {
        if (auto *w = qobject_cast<QDialog *>(d.Browser()))
            w->reject();
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(d.Directory, QStringLiteral("/tmp"));
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(closes, 1);
}
