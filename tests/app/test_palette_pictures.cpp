// The designer's palette shows a theme picture of its own meaning for every class on it: each class
// the registry places on a palette page names a position of the program's 16-pixel list that holds a
// picture of the icon theme (no drawn stand-in), and its palette button shows that picture.
#include "MainWinTestEnv.h"

#include "designer/Palette.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/ImgList.h"
#include "taskmodel/ObjectTypes.h"

namespace {

class PalettePictures : public kvtest::MainWinTest {};

TEST_F(PalettePictures, EveryPaletteClassShowsARealPicture)
{
    CreateModules();
    kv::RegisterPaletteClasses();
    std::unique_ptr<kv::TForm> form(kv::Create<kv::TForm>(nullptr));
    auto *palette = kv::SetupControl(new kv::TPaletteTab(form.get()), QStringLiteral("Palette"), form.get(), kv::alTop);
    int onPalette = 0;
    QSet<QString> pages;
    for (const kv::TRegisteredClass &c : kv::RegisteredClasses()) {
        if (c.PalettePage.isEmpty())
            continue;
        ++onPalette;
        pages << c.PalettePage;
        const std::string name = c.Name.toStdString();
        ASSERT_TRUE(Dm->IList->HasImage(c.ImageIndex)) << name;
        EXPECT_FALSE(Dm->IList->IsDrawn(c.ImageIndex)) << name << " " << c.ImageIndex;
        EXPECT_FALSE(Dm->IList->GetPixmap(c.ImageIndex).toImage().isNull()) << name;
        const int type = kv::PaletteTypeOfClass(c.Name);
        ASSERT_NE(type, 0) << name;
        kv::TToolButton *button = palette->ButtonOf(type);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->ImageIndex(), c.ImageIndex) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
    EXPECT_EQ(onPalette, 56);
    EXPECT_EQ(pages.size(), 5);
    form.reset();
    FreeModules();
}

} // namespace
