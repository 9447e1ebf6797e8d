#pragma once

#include "PictureLoader.h"

#include <QByteArray>
#include <QStringList>

namespace controls
{

// How long a metafile may take to draw before its helper is stopped.
constexpr int metafileSecondsAllowed = 5;

// Draws a metafile's bytes in a kartoteka-wmf process of its own, so that a metafile that
// crashes or stalls the renderer costs an error message and nothing else. While it waits, the
// windows repaint under a wait cursor; input is held back until it is done. Needs the
// application object.
LoadedPicture renderMetafile(const QByteArray& data);

// Where the helper is looked for, in order: beside the program, then in the installation's
// libexec/kartoteka.
QStringList metafileHelperCandidates();

} // namespace controls
