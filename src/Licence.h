#pragma once

// The copyright and licence notice that kartoteka and kartoteka-db print after their version
// (--version). The full licence is in COPYING; the package installs it with its copyright file.
#define KARTOTEKA_LICENCE_NOTICE                                                                                        \
    "Copyright (C) 2026-2027 разработчики kartoteka\n"                                                      \
    "Лицензия GPLv3+: GNU GPL версии 3 или любой более поздней версии\n"        \
    "<https://www.gnu.org/licenses/gpl-3.0.html>.\n"                                                                    \
    "Это свободная программа: её можно изменять и распространять.\n" \
    "Нет НИКАКИХ ГАРАНТИЙ в той мере, в какой это допускается законом.\n"
