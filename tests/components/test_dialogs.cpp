#include "components/SmallPieces.h"
#include "NotifyCapture.h"
#include "Sandbox.h"

#include <QTest>
#include <QTimer>

using namespace kv;

namespace {
class DialogsTest : public test::SettingsSandbox {};
} // namespace

TEST_F(DialogsTest, CreateDialogRefusesAnEmptyNameAndRemembersNamesPerDialog)
{
    test::NotifyCapture cap;
    {
        auto *d = new TCreateDialog(nullptr, QStringLiteral("Новая папка"), QStringLiteral("NewFolderDialog"));
        QTimer::singleShot(0, [d] {
            d->OKButton->Click(); // empty: refused, stays open
            QTimer::singleShot(0, [d] {
                d->Edit->SetText(QStringLiteral("Отчёты"));
                d->OKButton->Click();
            });
        });
        EXPECT_TRUE(d->Execute(false));
        EXPECT_EQ(d->Edit->Width(), 357);
        EXPECT_FALSE(d->CheckBox->Visible());
        Free(d);
    }
    EXPECT_EQ(cap.Texts, QStringList({QStringLiteral("Введите данные")}));
    {
        auto *d = new TCreateDialog(nullptr, QString(), QStringLiteral("NewFolderDialog"));
        QTimer::singleShot(0, [d] { d->CancelButton->Click(); });
        EXPECT_FALSE(d->Execute(true));
        EXPECT_EQ(d->MRUList(), QStringList({QStringLiteral("Отчёты")}));
        EXPECT_EQ(d->Edit->Width(), 240);
        Free(d);
    }
    auto *other = new TCreateDialog(nullptr, QString(), QStringLiteral("OtherDialog"));
    QTimer::singleShot(0, [other] { other->CancelButton->Click(); });
    other->Execute(true);
    EXPECT_TRUE(other->MRUList().isEmpty());
    Free(other);
}

TEST_F(DialogsTest, CheckBoxDialogAndSmallPieces)
{
    auto *d = Create<TCheckBoxDialog>(nullptr);
    EXPECT_EQ(d->CheckBox->Width(), 200);
    QTimer::singleShot(0, [d] {
        d->CheckBox->SetChecked(false);
        d->OKButton->Click();
    });
    EXPECT_TRUE(d->Execute(true));
    EXPECT_FALSE(d->CheckBox->Checked());
    Free(d);

    TSListUnique u;
    for (const char *s : {"b", "a", "b"})
        u.List->Add(QString::fromLatin1(s));
    EXPECT_EQ(u.List->ToStringList(), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    TFlatPanel p;
    EXPECT_FALSE(p.ShowCaption());
    EXPECT_EQ(p.BevelOuter(), bvNone);
}
