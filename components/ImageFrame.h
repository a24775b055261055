#pragma once
// A frame that shows the picture of a blob field and loads, saves or clears it, and the modal
// picture editor of the data-aware image built on it.
#include "components/BaseForms.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/ui/ExtCtrls.h"

#include <QByteArray>
#include <QPointer>

namespace kv {

class TAction;
class TActionList;
class TMToolBar;

// The file chosen in the open or save dialog with that filter, starting in the current folder;
// empty when cancelled. filterIndex presets the filter and takes back the one chosen.
QString AskFileName(bool save, const QString &filter, int *filterIndex = nullptr);
// Whole files as bytes; EFileError when they cannot be read or written.
QByteArray ReadFileBytes(const QString &fileName);
void WriteFileBytes(const QString &fileName, const QByteArray &bytes);

class TImageFrame : public TMFrame {
    Q_OBJECT
    Q_PROPERTY(kv::TImage *Image READ Image)
public:
    explicit TImageFrame(TComponent *owner = nullptr);
    ~TImageFrame() override;

    TAction *LoadAction = nullptr;
    TAction *SaveAction = nullptr;
    TAction *DeleteAction = nullptr;
    TImage *Image() const { return m_image; }
    TMToolBar *ToolBar() const { return m_toolBar; }
    TField *Field() const { return m_field; }
    // The picture's bytes as they will be written to the field.
    const QByteArray &Stream() const { return m_stream; }

    // Binds the field and shows its picture (a null field keeps what is shown).
    void SetField(TField *field);
    // Writes the bytes into the bound field; the data set must be editing.
    bool SaveToField();
    // The file commands (Load, Save, Delete).
    void LoadFromFile();
    void SaveToFile();
    void Clear();
    void ActionsUpdate();

    // Save-dialog filter index that suits the bytes: 1 JPEG, 2 bitmap, 0 neither.
    static int FilterIndexOf(const QByteArray &bytes);

private:
    TActionList *m_actions = nullptr;
    TImage *m_image = nullptr;
    TMToolBar *m_toolBar = nullptr;
    QPointer<TField> m_field;
    QByteArray m_stream;
};

class TImageDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TImageDialog(TComponent *owner = nullptr);
    // Edits the picture of the field; true when the user saved it (the record is posted).
    bool EditField(TField *field);
    // The frame while EditField runs, else null.
    TImageFrame *Frame() const { return m_frame; }

private:
    TImageFrame *m_frame = nullptr;
};

} // namespace kv
