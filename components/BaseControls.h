#pragma once
// Small controls that windows and task objects build in code: the word-wrap aware label, the font
// stored only where it differs from the program's default, the edit that filters keys by an input
// type, and moving tree nodes among their siblings.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace kv {

class TBaseLabel : public TLabel {
    Q_OBJECT
public:
    explicit TBaseLabel(TComponent *owner = nullptr) : TLabel(owner) {}
    // Auto-sized, word-wrapped and parented: the height follows the caption at the new width.
    bool CanResize(int &newWidth, int &newHeight) override;
};

class TBaseFont : public TFont {
    Q_OBJECT
public:
    explicit TBaseFont(QObject *parent = nullptr) : TFont(parent) {}
    Q_INVOKABLE bool IsCharsetStored() const { return Charset() != 1; }
    Q_INVOKABLE bool IsColorStored() const { return Color() != clWindowText; }
    Q_INVOKABLE bool IsHeightStored() const { return Height() != 11; }
    Q_INVOKABLE bool IsNameStored() const { return Name() != QLatin1String("MS Sans Serif"); }
    Q_INVOKABLE bool IsStyleStored() const { return Style() != TFontStyles(); }
};

class TBaseEdit : public TEdit {
    Q_OBJECT
public:
    enum TInputType { intUnsigned, intInt, intFloat, intDouble, intString, intText };
    Q_ENUM(TInputType)

private:
    Q_PROPERTY(TInputType Type READ Type WRITE SetType)

public:
    explicit TBaseEdit(TComponent *owner = nullptr) : TEdit(owner) {}
    TInputType Type() const { return m_type; }
    void SetType(TInputType t) { m_type = t; }
    // Whether the typed character is accepted with the current text and selection.
    bool Accepts(QChar key) const;
    void KeyPress(QChar &key) override;

private:
    TInputType m_type = intText;
};

// The selected node moves in front of its previous sibling; nothing without one.
void MoveTreeNodeUp(TTreeView *tree);
// The next sibling of the selected node moves in front of it; nothing without one.
void MoveTreeNodeDown(TTreeView *tree);

} // namespace kv
