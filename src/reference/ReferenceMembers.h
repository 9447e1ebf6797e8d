#pragma once

#include "controls/WindowBehaviour.h"

#include <array>

namespace reference
{

// What pressing one of an editor's controls does.
enum class Command {
    None,
    Add,              // a number and a text, refused when the number is in the table already
    Clear,            // empties both inputs
    UndoLastAddition, // deletes, after confirmation, the row of the number last added
    DeleteCurrentRow, // deletes, after confirmation, the row highlighted in the grid
    Exit,             // closes the table, then hides the window
    CloseWindow,      // a close-kind button: hides the window and leaves the table open
};

// How a button looks: a tool-bar picture for its place on the tool bar, a plain captioned
// button, or a stock kind with its stock picture (an OK-kind button is the default button).
enum class ButtonFace {
    AddPicture,
    ClearPicture,
    UndoPicture,
    ExitPicture,
    Plain,
    OkKind,
    RetryKind,
    AbortKind,
    CloseKind,
};

struct ButtonRole {
    const char* name = nullptr; // object name, whose handler is the name and Click; null: unused
    ButtonFace face = ButtonFace::Plain;
    Command command = Command::None;
};

// One editor of the family: everything in which it differs from the others. Its captions,
// labels, hints and layout are in its .ui file.
struct ReferenceMember {
    const char* table;      // "POST.DB"
    const char* cursorName; // object name of its cursor, "PostTable"
    const char* textField;  // the table's text field
    const char* textEdit;   // object name of the text input; the number's is always NumEdit
    std::array<ButtonRole, 4> buttons;
    Command gridDoubleClick;
    bool keepsLastNum; // false: Add does not remember the number, and nothing undoes it
    bool showsHints;
    controls::TitleBar titleBar;
};

enum class Member { Voin, Godn, Vid, Spetial, Qualif, Predpr, Post, Nation, NameEd, Ed };

const ReferenceMember& member(Member which);

} // namespace reference
