#pragma once

#include <QString>

class QWidget;

namespace listui {

// The standard file dialog as the export, backup and restore commands use
// it: no file-type filter, no default suffix, the system's own title, no
// overwrite question, and a typed name of a file that does not exist is
// taken too. It offers the name chosen last time again. The working
// directory stays as it is, so data.mdb is still found where it was.
class FileChoice {
public:
    enum class Mode { Save, Open };

    // `objectName` names the dialog for tests and scripts ("SaveDialog1").
    FileChoice(Mode mode, const QString& objectName);

    // Shows the dialog over `parent`: the chosen name, or empty when the
    // user cancelled.
    QString choose(QWidget* parent);
    const QString& lastName() const { return m_last; }

private:
    Mode m_mode;
    QString m_objectName;
    QString m_last;
};

}  // namespace listui
