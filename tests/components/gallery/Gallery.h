#pragma once
// A small window that shows each control of the component library and opens each of its dialogs.
#include "components/BaseForms.h"

namespace kv {

class TGallery : public TForm {
    Q_OBJECT
public:
    explicit TGallery(TComponent *owner = nullptr);
    // Opens the dialog of that name ("BaseDialog", "FindDialog"); modal, returns its result.
    int OpenDialog(const QString &name);
    // Names of the dialogs the gallery opens.
    static QStringList DialogNames();
};

} // namespace kv
