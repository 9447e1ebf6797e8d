#include "ReferenceMembers.h"

namespace reference
{

namespace
{

using enum Command;
using enum ButtonFace;
using controls::TitleBar;

// The usual tool bar: Add, Clear, Undo, Exit from left to right.
constexpr std::array<ButtonRole, 4> toolBar(const char* clearName, Command undoRole,
                                            const char* exitName)
{
    return {{{"AddBtn", AddPicture, Add},
             {clearName, ClearPicture, Clear},
             {"RefreshBtn", UndoPicture, undoRole},
             {exitName, ExitPicture, Exit}}};
}

// One row per editor, in the order of Member.
constexpr std::array<ReferenceMember, 10> members{{
    // Military rank: the grid's double-click undoes the last addition.
    {"ZVANIE.DB", "ZvanTable1", "ZVAN", "TextEdit",
     toolBar("CancelBtn", UndoLastAddition, "CloseBtn"), UndoLastAddition, true, false,
     TitleBar::MinimizeOnly},
    // Fitness for military service: no double-click command.
    {"GODNOST.DB", "GodnTable1", "GODNOST", "TextEdit",
     toolBar("CancelBtn", UndoLastAddition, "CloseBtn"), None, true, false,
     TitleBar::SystemMenuAndMinimize},
    // Kind of leave: captioned stock buttons, a Delete button, and an Exit that leaves VID.DB
    // open with its column settings.
    {"VID.DB",
     "Table1",
     "VID",
     "TextEdit",
     {{{"AddBtn", OkKind, Add},
       {"DelBtn", AbortKind, DeleteCurrentRow},
       {"CloseBtn", CloseKind, CloseWindow},
       {"RefreshBtn", RetryKind, UndoLastAddition}}},
     DeleteCurrentRow,
     true,
     false,
     TitleBar::SystemMenuAndMinimize},
    // Speciality by diploma: two plain buttons, no Clear, no Undo and no LastNum.
    {"SPETIAL.DB",
     "SpetialTable",
     "Spetial",
     "SpetialEdit",
     {{{"AddButton", Plain, Add}, {"CloseButton", Plain, Exit}, {}, {}}},
     DeleteCurrentRow,
     false,
     false,
     TitleBar::SystemMenuAndMinimize},
    // Qualification by diploma: the roles are crossed, the Undo button deletes the highlighted
    // row and the double-click undoes the last addition.
    {"QUALIF.DB", "QualifTable", "QUALIFICATE", "QualifEdit",
     toolBar("CancelBtn", DeleteCurrentRow, "CloseBtn"), UndoLastAddition, true, true,
     TitleBar::SystemMenuAndMinimize},
    {"PREDPR.DB", "PredprTable", "FACTORY", "PredprEdit",
     toolBar("CanselBtn", UndoLastAddition, "CloseBtn"), DeleteCurrentRow, true, false,
     TitleBar::SystemMenuAndMinimize},
    {"POST.DB", "PostTable", "POST", "PostEdit", toolBar("CancelBtn", UndoLastAddition, "CloseBtn"),
     DeleteCurrentRow, true, false, TitleBar::SystemMenuAndMinimize},
    {"NATION.DB", "NationTable", "Nation", "NationEdit",
     toolBar("CanselBtn", UndoLastAddition, "CloseBtn"), DeleteCurrentRow, true, false,
     TitleBar::SystemMenuAndMinimize},
    {"NAME_ED.DB", "NameEdTable", "Name", "NameEdit",
     toolBar("CancelBtn", UndoLastAddition, "EndBtn"), DeleteCurrentRow, true, true,
     TitleBar::SystemMenuAndMinimize},
    {"EDUCATE.DB", "EducatTable1", "EDUCAT", "TextEdit",
     toolBar("CancelBtn", UndoLastAddition, "CloseBtn"), DeleteCurrentRow, true, true,
     TitleBar::SystemMenuAndMinimize},
}};

} // namespace

const ReferenceMember& member(Member which)
{
    return members[static_cast<std::size_t>(which)];
}

} // namespace reference
