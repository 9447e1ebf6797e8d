#pragma once

#include <QIcon>
#include <QString>

namespace controls
{

// The pictures on the program's buttons. Each is the user's icon theme's standard icon for
// the command where the theme has a fitting one, otherwise the program's own drawing; the
// style derives the disabled look from either.
enum class Picture {
    // the main window's tool bar
    AddCard,
    EditCard,
    DeleteCard,
    Exit,
    Education,
    Institution,
    Nationality,
    Post,
    Qualification,
    Speciality,
    Enterprise,
    Search,
    PrintSetup,
    Print,
    // the card dialog's buttons
    Edit,
    Cancel,
    Add,
    Close,
    OpenFile,
    // the reference editors' and history windows' buttons
    Undo,
    Ok,
    // the buttons of the platform's All kind
    CheckMarks,
    // the data navigator's buttons
    FirstRecord,
    PriorRecord,
    NextRecord,
    LastRecord,
};

QIcon picture(Picture which);

// The standard icon name the theme is asked for; empty where no standard icon fits.
QString pictureThemeName(Picture which);
// The program's own drawing (the source of the pictures drawn when the program is built), a
// resource path.
QString pictureFile(Picture which);

// The program's icon, as the desktop entry names it, with the program's own as the fallback.
QIcon programIcon();
QString programIconName();

} // namespace controls
