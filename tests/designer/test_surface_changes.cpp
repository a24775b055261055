// What the design surface counts as changed, by the user's hands, both engines: a panel that centres its labels
// moves them when the surface shows it, which is no change; dragging one of them moves the block the panel centres
// at the next load, so the block's labels are written where they stand and the panel's own row stays.
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

namespace kvtest {

using namespace kv;

namespace {

class SurfaceChanges : public TaskDesignerTest {
protected:
    static QString Row(int id, int fk, const char *type, const QString &xml, const QString &caption)
    {
        return QStringLiteral("[ROW]\nID[%1]ID\nFK_ID[%2]FK_ID\nXML[%3]XML\nTYPE[%4]TYPE\nCAPTION[%5]CAPTION\n")
            .arg(id)
            .arg(fk)
            .arg(xml, QString::fromLatin1(type), caption);
    }
    // A form whose panel centres three labels that stand at its left edge in the stored text.
    QString CentringTask()
    {
        QString text = QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n");
        text += Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n\t<Width>900</Width>\n</TTaskRoot>"), QStringLiteral("Главная форма"));
        text += Row(2, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>"), QStringLiteral("Данные"));
        text += Row(3, 1, "obtPanel",
                    QStringLiteral("<TTaskPanel>\n\t<Align>alClient</Align>\n\t<MovingTypes>cmtHorz,cmtVert</MovingTypes>\n</TTaskPanel>"),
                    QStringLiteral("Центр"));
        for (int i = 0; i < 3; ++i)
            text += Row(4 + i, 3, "obtLabel",
                        QStringLiteral("<TTaskLabel>\n\t<Left>%1</Left>\n\t<Top>10</Top>\n\t<Caption>Надпись %2</Caption>\n</TTaskLabel>")
                            .arg(10 + i * 90)
                            .arg(i + 1),
                        QStringLiteral("Надпись %1").arg(i + 1));
        return text;
    }
};

} // namespace

TEST_P(SurfaceChanges, ShowingIsNoChangeAndDraggingOneCentredLabelWritesItsBlockAsShown)
{
    const QString id = InsertTreeNode(QStringLiteral("Центр"), 3, DomainID, Admin.get(), 0, 20001, true);
    InsertTaskScript(id, CentringTask(), Admin.get());
    Admin->Commit();
    TTaskDesignerDialog *d = Designer(id);
    d->SetWidth(1400);
    d->Show();
    QApplication::processEvents();
    ClickNode(d->TreeView(), NodeOf(d, 1));
    ASSERT_NE(d->Surface(), nullptr);
    QApplication::processEvents();
    QWidget *dragged = OnSurface(d, 5), *other = OnSurface(d, 4);
    ASSERT_TRUE(dragged && other);
    // shown, the panel has centred its labels: they no longer stand where the text puts them
    ASSERT_GT(other->x(), 10) << "the panel centred the labels when shown";
    const QString panelText = RowOf(d, 3)->XML();
    EXPECT_EQ(d->Task()->GetChangeCount(), 0) << d->Task()->GetChangesText().toStdString();

    QWidget *overlay = d->Surface()->Designer->Overlay();
    const QPoint start = overlay->mapFrom(d, RectIn(dragged, d).center());
    ClickAt(overlay, start);
    ASSERT_TRUE(WaitFor([&] { return d->Surface()->Designer->GetSelCount() == 1; }));
    const QRect before = RectIn(dragged, d);
    DragTo(overlay, start, overlay, start + QPoint(0, 60));
    ASSERT_TRUE(WaitFor([&] { return RectIn(dragged, d) != before; }));
    QApplication::processEvents();

    std::vector<int> changed;
    for (const auto &[row, info] : d->Task()->Objects()->Changes())
        changed.push_back(row);
    EXPECT_EQ(changed, (std::vector<int>{4, 5, 6})) << d->Task()->GetChangesText().toStdString();
    for (int id : {4, 5, 6}) {
        QWidget *label = OnSurface(d, id);
        ASSERT_NE(label, nullptr);
        EXPECT_NE(RowOf(d, id)->XML().indexOf(QStringLiteral("<Top>%1</Top>").arg(label->y())), -1) << RowOf(d, id)->XML().toStdString();
    }
    EXPECT_EQ(RowOf(d, 3)->XML(), panelText);
}

KV_DB_TEST_ENGINES(SurfaceChanges);

} // namespace kvtest
