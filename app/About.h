#pragma once
// The about box: product, version and copyright from the program's version block and a link to
// the program's web page. For administrators the main window puts its update group into the
// extra area, and the box then cannot be closed while a download runs.
#include "components/BaseForms.h"

namespace kv {

class TBevel;
class TButton;
class TImage;
class TLabel;
class TURLLabel;

class TAbout : public TMForm {
    Q_OBJECT
public:
    explicit TAbout(TComponent *owner = nullptr);

    TBevel *Bevel2 = nullptr;
    TImage *AboutImage = nullptr;
    TLabel *ProductName = nullptr;
    TLabel *Copyright = nullptr;
    TURLLabel *URLLabel = nullptr;
    TButton *OKButton = nullptr;

    // Grows for the update area when asked, then shows the box modally.
    int Execute(bool withUpdateArea);
    // Lays the box out for the update area (Execute does it; the main window builds the group
    // into the area first).
    void MakeUpdateArea();
    void SetCloseEnabled(bool enabled);
    bool CloseQuery() override;
};

// The program's web address ("Update\WebSite" of the settings; none: no link).
QString ProgramWebSite();

} // namespace kv
