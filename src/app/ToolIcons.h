#pragma once

#include <QIcon>

// The pictures of the main window's tool-bar buttons, drawn by the program itself in one
// flat style. Each icon has a normal and a greyed disabled image.
enum class ToolPicture {
    Add,
    Edit,
    Delete,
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
};

// The side of the square the pictures are drawn for, in device-independent pixels.
inline constexpr int toolIconSide = 24;

QIcon toolIcon(ToolPicture picture);
