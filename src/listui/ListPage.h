#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

#include "ColumnSpec.h"
#include "Connection.h"
#include "Dataset.h"
#include "PanelWidgets.h"
#include "Pictures.h"
#include "Reopen.h"

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;

namespace store {
class Connection;
}

namespace listui {

class FloatingPanel;
class ListFrame;
class RecordGrid;

// One command of a list window: its toolbar button (SpeedButton<place>) and
// its context-menu item, both calling the same slot. A row without captions
// is a separator in the menu and takes no place in the toolbar.
template <class Window>
struct Command {
    const char* toolCaption = nullptr;
    const char* menuCaption = nullptr;
    Pictures::Tool picture{};
    const char* actionName = nullptr;  // N1, N2, ...
    void (Window::*slot)() = nullptr;
};

// True when a command came from the context menu rather than the toolbar:
// two commands word or scope their work by where they were given.
bool fromContextMenu(const QObject* sender);

// One search field: where it sits and the column it searches.
struct SearchRow {
    const char* name;  // Edit13, ...
    const char* caption;
    QString column;
    int left, top, width;
};

// Where a search panel sits and what it is called.
struct SearchPanelPlace {
    const char* name;  // Panel5, ...
    QPoint opening;
    QSize size;
    QPoint closeAt;
    const char* closeName;  // its close picture
    FieldFace face;
    const char* buttonName;  // the 查询 button
    QPoint buttonAt;
};

// A search panel over a list: its fields, the 查询 button that runs the
// search over the list's table, and the close picture.
class SearchPanel : public QObject {
    Q_OBJECT
public:
    SearchPanel(QWidget* window, ListFrame* frame, store::Dataset& list, QString table,
                const SearchPanelPlace& place, std::initializer_list<SearchRow> rows);

    FloatingPanel* panel() const { return m_panel; }
    // Empties the fields and opens the panel.
    void open();
    void hide();

private:
    void search();

    QWidget* m_window;
    store::Dataset& m_list;
    QString m_table;
    FloatingPanel* m_panel;
    QList<QLineEdit*> m_fields;
    QStringList m_columns;
};

// What a list window is made of besides its own panels: the frame, the grid
// over the list, the toolbar and context menu, the search panel and the list
// of datasets reloaded when the window becomes active. A part of the window
// (the main window is a QMainWindow, the others dialogs), not a base class.
class ListPage : public QObject {
    Q_OBJECT
public:
    ListPage(QWidget* window, ListFrame* frame, store::Connection& connection);

    ListFrame* frame() const { return m_frame; }
    RecordGrid* grid() const { return m_grid; }
    SearchPanel* searchPanel() const { return m_search; }

    // The grid (DBGridEh1) over `list`, filling the list area.
    RecordGrid* showList(store::Dataset& list, const QList<ColumnSpec>& columns,
                         const QString& toolTip = QString());

    // The toolbar from `firstLeft` on and the grid's context menu (PopupMenu1).
    template <class Window>
    void addCommands(Window* window, int firstLeft, std::initializer_list<Command<Window>> rows) {
        std::vector<Row> plain;
        for (const Command<Window>& c : rows) {
            Row r{c.toolCaption, c.menuCaption, c.picture, c.actionName, {}};
            if (c.slot) r.slot = [window, slot = c.slot] { (window->*slot)(); };
            plain.push_back(std::move(r));
        }
        addCommandRows(window, firstLeft, plain);
    }

    SearchPanel* addSearchPanel(const QString& table, const SearchPanelPlace& place,
                                std::initializer_list<SearchRow> rows);

    // The datasets the reopen cycle sets and opens again.
    void setReloads(std::initializer_list<store::Reload> reloads) { m_reloads = reloads; }
    // The first reading of the datasets, on the connection as it is set.
    void open();
    // The reopen cycle. When nothing in the file changed since the datasets
    // were read (no commit by another connection, no write of this one, the
    // same file, the same statements), they show what reading them again
    // would show without the reading.
    void reload();
    // The dataset that holds the whole of `table`, when it shows the file as
    // it is now (the test of reload()) and no row is in edit; none otherwise.
    // A report can print from it instead of reading the table again.
    const store::Dataset* unchangedWholeTable(const QString& table) const;
    // True when the last reload() read no row.
    bool lastReloadSkipped() const { return m_skipped; }
    // reload() as a command: a store error ends it with the error report,
    // and `then` runs only after a reload that worked.
    void reloadCommand(const std::function<void()>& then = {});

    // Registers the window with the activation tracker; `onBecomingActive`
    // runs each time it becomes active.
    void trackActivation(std::function<void()> onBecomingActive);

private:
    struct Row {
        const char* toolCaption;
        const char* menuCaption;
        Pictures::Tool picture;
        const char* actionName;
        std::function<void()> slot;
    };
    void addCommandRows(QWidget* window, int firstLeft, const std::vector<Row>& rows);

    QWidget* m_window;
    ListFrame* m_frame;
    store::Connection& m_connection;
    RecordGrid* m_grid = nullptr;
    SearchPanel* m_search = nullptr;
    QMenu* m_menu = nullptr;
    bool unchanged() const;
    // Reads the rows, under the wait cursor when the last reading was slow.
    template <class Read>
    void readRows(Read&& read);

    std::vector<store::Reload> m_reloads;
    bool m_loaded = false;           // the datasets hold what m_mark saw
    store::Connection::Mark m_mark;  // the connection before the last reading
    bool m_skipped = false;
    double m_lastReadSeconds = -1;  // -1 before the first
};

}  // namespace listui
