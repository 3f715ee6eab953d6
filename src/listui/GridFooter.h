#pragma once

#include <QWidget>
#include <vector>

namespace listui {

class DatasetModel;
class TwoLevelHeader;

// The footer row under the grid's rows: aqua, "合计" in bold under its
// column and the sums centred under theirs; a sum too wide for its column
// is shown cut with a visible "…", never silently. It reads the column positions
// from the title header, so it follows resizing and horizontal scrolling.
// The grid places it; it has no data of its own.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(const TwoLevelHeader& header, const DatasetModel& model, QWidget* parent = nullptr);

    // Width of the blank cell under the indicator column.
    void setIndicatorWidth(int width);
    int indicatorWidth() const { return m_indicatorWidth; }

    // A column's footer cell in this widget's coordinates.
    QRect cellRect(int logical) const;
    QString text(int logical) const;
    // The text as the cell shows it: whole, or ending in "…" when the column
    // is too narrow for it (the whole text is then the cell's tooltip).
    QString shownText(int logical) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Repaints the cells whose texts changed, or all of them when the sums
    // are not at hand (they are added up when painted, not before).
    void followSums();
    void forgetTexts();
    // The footer texts as painted, by logical column.
    const QString& paintedText(int logical);
    QString shownText(int logical, const QString& text) const;
    QRect textRect(int logical) const;
    QFont fontOf(int logical) const;

    const TwoLevelHeader& m_header;
    const DatasetModel& m_model;
    int m_indicatorWidth = 0;
    std::vector<QString> m_texts;  // empty: to be read from the model when painted
};

}  // namespace listui
