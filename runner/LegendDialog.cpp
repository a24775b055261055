/*
 * Explains row colourings and icons in a two-column grouped list. Prepare first gathers everything
 * to show in m_legends, the fixed entries ahead of the commented ones it is given, then counts
 * them and builds the list rows from that collection alone. The counts stay in m_groups and
 * m_rows, and DoShow turns them into a window height, so Prepare has to run before the dialog is
 * shown; Execute keeps that order.
 */
#include "runner/LegendDialog.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "platform/core/Colors.h"
#include "platform/ui/ImgList.h"
#include "taskmodel/Legends.h"

#include <QFont>

namespace kv {

namespace {

// The two numbers tie rows to headings: AddGroup registers a group under one, and SetGroupID must
// give the row the same one.
constexpr int GroupColors = 0;
constexpr int GroupIcons = 1;

void AddFixed(TTaskLegends *legends, const QString &comment, TColor font, TColor brush)
{
    TTaskLegend *l = legends->Add();
    l->SetType(ltColor);
    l->SetComment(comment);
    l->ColorOptions()->SetFont(font);
    l->ColorOptions()->SetBrush(brush);
}

} // namespace

TLegendDialog::TLegendDialog(TComponent *owner) : TMDialog(owner), m_legends(new TTaskLegends(this))
{
    SetCaption(QStringLiteral("Расшифровка легенды"));
    SetBounds(Left(), Top(), 380, 200);
    CancelButton->SetVisible(false);
    TMListView *list = CreateListView(this, QStringLiteral("LegendListView"), false);
    list->SetSaveIni(false);
    list->SetGroupView(true);
    list->SetShowColumnHeaders(false);
    list->SetSmallImages(GetImageList(16));
    list->AddColumn(QString(), 50);
    list->AddColumn(QString(), 300);
    LegendListView = list;
}

void TLegendDialog::Prepare(const TTaskLegends *legends)
{
    // The argument is read after this call, so it must be a different collection from m_legends.
    m_legends->Clear();
    LegendListView->ClearItems();
    LegendListView->ClearGroups();
    AddFixed(m_legends, QStringLiteral("Служебные поля"), TColor(0x00FFFF), TColor(0x000000));
    AddFixed(m_legends, QStringLiteral("Поля только для чтения"), TColor(0x000000), TColor(0xC0C0C0));
    for (int i = 0; legends && i < legends->Count(); ++i) {
        const TTaskLegend *source = legends->GetItem(i);
        // With no comment there would be no text to explain the colour or icon, so such a legend
        // is neither copied nor counted.
        if (source->Comment().isEmpty())
            continue;
        TTaskLegend *l = m_legends->Add();
        l->SetType(source->Type());
        l->SetComment(source->Comment());
        l->SetFontStyle(source->FontStyle());
        l->SetImageIndex(source->ImageIndex());
        l->ColorOptions()->SetFont(source->ColorOptions()->Font());
        l->ColorOptions()->SetBrush(source->ColorOptions()->Brush());
    }
    // Whatever is not ltIcon counts as a colour, the same split the row passes below use. The
    // fixed entries make colors at least 2.
    int colors = 0, icons = 0;
    for (int i = 0; i < m_legends->Count(); ++i)
        (m_legends->GetItem(i)->Type() == ltIcon ? icons : colors)++;
    // Each comparison adds 0 or 1. With three colours and three icons this gives 2 groups and 6
    // rows.
    m_groups = (colors > 0) + (icons > 0);
    m_rows = colors + icons;
    if (colors)
        LegendListView->AddGroup(GroupColors, QStringLiteral("Ракраска"));
    if (icons)
        LegendListView->AddGroup(GroupIcons, QStringLiteral("Иконки"));
    TCustomImageList *images = GetImageList(16);
    // Two passes put the colour rows ahead of the icon rows and keep the collection's order within
    // each.
    for (const bool iconPass : {false, true})
        for (int i = 0; i < m_legends->Count(); ++i) {
            TTaskLegend *l = m_legends->GetItem(i);
            if ((l->Type() == ltIcon) != iconPass)
                continue;
            TListItem *item = LegendListView->AddItem(iconPass ? QString() : QStringLiteral("текст"));
            item->AddSubItem(l->Comment().isEmpty() ? QStringLiteral("(None)") : l->Comment());
            item->SetGroupID(iconPass ? GroupIcons : GroupColors);
            item->setBackground(1, QColor(Qt::white));
            if (iconPass) {
                if (images)
                    item->setIcon(0, images->GetIcon(l->ImageIndex()));
                continue;
            }
            // clNone means the legend sets no such colour, so the cell keeps the list's own.
            if (l->ColorOptions()->Brush() != clNone)
                item->setBackground(0, ColorToQColor(l->ColorOptions()->Brush()));
            if (l->ColorOptions()->Font() != clNone)
                item->setForeground(0, ColorToQColor(l->ColorOptions()->Font()));
            // Starting from the cell's current font keeps its family and size; just the four style
            // flags come from the legend.
            QFont font = item->font(0);
            font.setBold(l->FontStyle().testFlag(TaskEnums::fsBold));
            font.setItalic(l->FontStyle().testFlag(TaskEnums::fsItalic));
            font.setUnderline(l->FontStyle().testFlag(TaskEnums::fsUnderline));
            font.setStrikeOut(l->FontStyle().testFlag(TaskEnums::fsStrikeOut));
            item->setFont(0, font);
        }
}

void TLegendDialog::Execute(const TTaskLegends *legends)
{
    Prepare(legends);
    ShowModal();
}

void TLegendDialog::DoShow()
{
    TMDialog::DoShow();
    // Two groups and six rows want 25*2 + 24*6 + 40 = 234, more than the constructor's 200, so the
    // window grows. The fixed entries alone want 113 and leave it as it is.
    const int wanted = ListHeight(m_groups, m_rows);
    if (wanted > Height())
        SetHeight(wanted);
}

} // namespace kv
