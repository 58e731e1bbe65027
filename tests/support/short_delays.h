#pragma once

#include "ihm.h"

// The panel's waits for the tests that drive its window: the identification
// request 20 ms after a connection, and 2 ms after each command of a
// sequence. Those that time the panel's own waits build it with the defaults.
inline const DelaisPanneau shortDelays{20, 2};
// The data file of the window icon that the panel starts with.
inline const QString startIcon = QStringLiteral("app_icon_kvr30.ico");
