#pragma once
// The tab look a task's page control stores: enumerations with the tab pack's value names, and its
// two colour records. What Qt's tab widget can show of them the page control applies (TaskActions.h).
#include "platform/core/Colors.h"
#include "platform/core/Persistent.h"

#include <functional>

namespace kv {
namespace rz {
Q_NAMESPACE

enum TRzTabOrientation { toTop, toBottom, toLeft, toRight };
Q_ENUM_NS(TRzTabOrientation)
enum TRzTabStyle { tsSingleSlant, tsDoubleSlant, tsCutCorner, tsRoundCorners, tsSquareCorners, tsBackSlant };
Q_ENUM_NS(TRzTabStyle)
enum TRzTabSequence { tsStandard, tsReverse };
Q_ENUM_NS(TRzTabSequence)
enum TRzHotTrackStyle { htsTab, htsText, htsTabBar };
Q_ENUM_NS(TRzHotTrackStyle)
enum TRzHotTrackColorType { htctComplement, htctActual };
Q_ENUM_NS(TRzHotTrackColorType)
enum TRzHotTrackColorSource { htcsTabColor, htcsHotTrackColorProp };
Q_ENUM_NS(TRzHotTrackColorSource)
enum TRzImagePosition { ipBack, ipBottom, ipLeft, ipRight, ipStretch, ipTop };
Q_ENUM_NS(TRzImagePosition)
enum TVerticalAlignment { taAlignTop, taAlignBottom, taVerticalCenter };
Q_ENUM_NS(TVerticalAlignment)
enum TOrientation { orHorizontal, orVertical };
Q_ENUM_NS(TOrientation)

} // namespace rz

// A colour record that tells its owner of every change (the page control repaints).
class TRzNotifyingColors : public TPersistent {
    Q_OBJECT
public:
    using TPersistent::TPersistent;
    std::function<void()> OnChange;

protected:
    void Set(TColor &field, TColor v)
    {
        field = v;
        if (OnChange)
            OnChange();
    }
};

// Colours of the tabs: the bar over the active tab and the two ends of the tab gradient.
class TRzTabColors : public TRzNotifyingColors {
    Q_OBJECT
    Q_PROPERTY(kv::TColor HighlightBar READ HighlightBar WRITE SetHighlightBar)
    Q_PROPERTY(kv::TColor Shadow READ Shadow WRITE SetShadow)
    Q_PROPERTY(kv::TColor Unselected READ Unselected WRITE SetUnselected)
public:
    static constexpr TColor DefaultHighlightBar = TColor(0x3CC7FF);
    explicit TRzTabColors(QObject *parent = nullptr) : TRzNotifyingColors(parent) {}
    TColor HighlightBar() const { return m_highlightBar; }
    void SetHighlightBar(TColor v) { Set(m_highlightBar, v); }
    TColor Shadow() const { return m_shadow; }
    void SetShadow(TColor v) { Set(m_shadow, v); }
    TColor Unselected() const { return m_unselected; }
    void SetUnselected(TColor v) { Set(m_unselected, v); }
    Q_INVOKABLE bool IsHighlightBarStored() const { return m_highlightBar != DefaultHighlightBar; }
    Q_INVOKABLE bool IsShadowStored() const { return m_shadow != clBtnShadow; }
    Q_INVOKABLE bool IsUnselectedStored() const { return m_unselected != clBtnFace; }

private:
    TColor m_highlightBar = DefaultHighlightBar;
    TColor m_shadow = clBtnShadow;
    TColor m_unselected = clBtnFace;
};

// Colours of the tab captions.
class TRzTextColors : public TRzNotifyingColors {
    Q_OBJECT
    Q_PROPERTY(kv::TColor Disabled READ Disabled WRITE SetDisabled)
    Q_PROPERTY(kv::TColor Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(kv::TColor Unselected READ Unselected WRITE SetUnselected)
public:
    explicit TRzTextColors(QObject *parent = nullptr) : TRzNotifyingColors(parent) {}
    TColor Disabled() const { return m_disabled; }
    void SetDisabled(TColor v) { Set(m_disabled, v); }
    TColor Selected() const { return m_selected; }
    void SetSelected(TColor v) { Set(m_selected, v); }
    TColor Unselected() const { return m_unselected; }
    void SetUnselected(TColor v) { Set(m_unselected, v); }
    Q_INVOKABLE bool IsDisabledStored() const { return m_disabled != clGrayText; }
    Q_INVOKABLE bool IsSelectedStored() const { return m_selected != clBtnText; }
    Q_INVOKABLE bool IsUnselectedStored() const { return m_unselected != clBtnText; }

private:
    TColor m_disabled = clGrayText;
    TColor m_selected = clBtnText;
    TColor m_unselected = clBtnText;
};

} // namespace kv
