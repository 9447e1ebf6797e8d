#pragma once

#include <QIcon>

namespace card
{

// Pictures of the card dialog's small command buttons, drawn so that they read at 16 pixels;
// the style derives their disabled look.
QIcon editPicture();   // a pencil
QIcon cancelPicture(); // a red cross
QIcon addPicture();    // a green plus

} // namespace card
