/*
 * Builds the whole box in code: the constructor creates and places the controls and fills them
 * from the version block and the web address in the settings. Execute picks the short or the tall
 * layout, sets the icon and runs the box modally. The OK button's enabled state is the one flag
 * for whether the box may close: SetCloseEnabled writes it and CloseQuery reads it.
 */
#include "app/About.h"

#include "components/ControlBuilders.h"
#include "components/UrlLabel.h"
#include "foundation/Save.h"
#include "foundation/Versions.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"

#include <QApplication>

namespace kv {

// Trimmed, so a setting of blanks only counts as no address and the constructor hides the link.
QString ProgramWebSite()
{
    TSave save(nullptr, stRegistry, QStringLiteral("Update"));
    return save.ReadString(QStringLiteral("WebSite"), QString()).trimmed();
}

TAbout::TAbout(TComponent *owner) : TMForm(owner)
{
    SetName(QStringLiteral("About"));
    SetBorderStyle(bsToolWindow);
    SetPosition(poScreenCenter);
    SetClientWidth(470);
    SetClientHeight(115);
    Bevel2 = SetupControl(new TBevel(this), QStringLiteral("Bevel2"), this, alNone);
    Bevel2->SetBounds(62, 8, 400, 50);
    AboutImage = SetupControl(new TImage(this), QStringLiteral("AboutImage"), this, alNone);
    AboutImage->SetBounds(6, 6, 55, 55);
    AboutImage->SetCenter(true);
    AboutImage->SetTransparent(true);
    ProductName = SetupControl(new TLabel(this), QStringLiteral("ProductName"), this, alNone);
    ProductName->SetAutoSize(false);
    ProductName->SetBounds(64, 12, 400, 22);
    ProductName->SetAlignment(taCenter);
    ProductName->SetTransparent(true);
    ProductName->Font()->SetColor(clBlue);
    ProductName->Font()->SetSize(10);
    ProductName->Font()->SetStyle(TFontStyles(fsBold));
    Copyright = SetupControl(new TLabel(this), QStringLiteral("Copyright"), this, alNone);
    Copyright->SetAutoSize(false);
    Copyright->SetBounds(64, 35, 400, 15);
    Copyright->SetAlignment(taCenter);
    Copyright->SetTransparent(true);
    Copyright->Font()->SetColor(clBlue);
    Copyright->Font()->SetStyle(TFontStyles(fsBold));
    TMVersions versions;
    if (versions.Load()) {
        ProductName->SetCaption(QStringLiteral("%1 [Версия: %2]").arg(versions.ProductName, versions.FileVersion));
        Copyright->SetCaption(versions.LegalCopyright);
    }
    URLLabel = SetupControl(new TURLLabel(this), QStringLiteral("URLLabel"), this, alNone);
    URLLabel->SetBounds(7, 95, 120, 13);
    URLLabel->SetAlignment(taCenter);
    URLLabel->SetTransparent(true);
    const QString site = ProgramWebSite();
    URLLabel->SetURLType(TURLLabel::urlHTTP);
    URLLabel->SetURL(site);
    URLLabel->SetCaption(site.isEmpty() ? QString() : QStringLiteral("http://%1").arg(site));
    URLLabel->SetVisible(!site.isEmpty());
    OKButton = SetupControl(new TButton(this), QStringLiteral("OKButton"), this, alNone);
    OKButton->SetBounds(391, 85, 75, 26);
    OKButton->SetCaption(QStringLiteral("OK"));
    OKButton->Font()->SetStyle(TFontStyles(fsBold));
    OKButton->SetDefault(true);
    OKButton->SetCancel(true);
    OKButton->SetModalResult(mrOk);
}

void TAbout::MakeUpdateArea()
{
    // Adds 75 to the height (115 to 190) and moves the link (95 to 170) and the button (85 to 160)
    // by the same 75. The positions are absolute, so a second call from Execute changes nothing.
    SetClientHeight(190);
    URLLabel->SetTop(170);
    OKButton->SetTop(160);
}

int TAbout::Execute(bool withUpdateArea)
{
    if (withUpdateArea)
        MakeUpdateArea();
    SetCaption(QString());
    // Without an application icon the image is null and the picture stays as it was.
    QImage icon = QApplication::windowIcon().pixmap(48, 48).toImage();
    if (!icon.isNull())
        AboutImage->Picture()->SetImage(icon);
    return ShowModal();
}

void TAbout::SetCloseEnabled(bool enabled)
{
    if (OKButton->Enabled() != enabled)
        OKButton->SetEnabled(enabled);
}

bool TAbout::CloseQuery() { return OKButton->Enabled() && TMForm::CloseQuery(); }

} // namespace kv
